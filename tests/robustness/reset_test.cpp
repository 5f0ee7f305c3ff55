// SPDX-License-Identifier: BSD-2-Clause
// reset_audio_decoder in the middle of damaged input, wherever the decoder
// stands: holding input bytes, holding back PCM, skipping a PES header, in a
// free-format frame, after muted frames. Afterwards the decoder is in the
// state of one freshly started on the stream, and decodes the clean stream
// exactly as that one does.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "interface/audio_stream.h"
#include "support/damage.h"
#include "support/frame_walk.h"
#include "support/host_loop.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

// Decodes `bytes` through the entry points with pieces and capacities from the
// sources, passing the unconsumed rest again, until `stop` holds once
// `stop_at` bytes are consumed, or to the end and through the flushes.
std::vector<int16_t> decode_until(audio_stream* s, const std::vector<uint8_t>& bytes, size_t stop_at,
                                  size_source pieces, size_source capacities,
                                  std::function<bool()> stop = [] { return true; })
{
    std::vector<int16_t> pcm;
    std::vector<int16_t> buffer;
    size_t pos = 0;
    size_t available = 0;
    for (int calls = 0; calls < 200000; ++calls) {
        // Once the input is used up, each further call is a flush with null data and length 0. The
        // stop test is skipped from then on, so a condition that never holds ends in the flushes.
        const bool flush = pos >= bytes.size();
        if (!flush && pos >= stop_at && stop())
            return pcm;
        // The end of the offered bytes never moves back, so what was left unconsumed is offered
        // again with a new piece behind it. With pos 100, available 150 and a piece of 20, the
        // call gets bytes 100 to 169.
        available = std::min(bytes.size(), std::max(available, pos) + (flush ? 0 : pieces()));
        const uint32_t capacity = capacities();
        // The extra element keeps the buffer non-empty when the capacity drawn is 0 or 1. Capacity
        // and stored count bytes, hence the halving to samples.
        buffer.assign(capacity / 2 + 1, 0);
        uint32_t stored = capacity;
        const int32_t consumed = get_audio_samples(s, buffer.data(), &stored, flush ? nullptr : bytes.data() + pos,
                                                   flush ? 0 : static_cast<uint32_t>(available - pos));
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + stored / 2);
        if (flush) {
            // A capacity under 2 bytes cannot take a sample, so an empty result then says nothing
            // about PCM still held. Decoding is over when a flush had room and stored nothing.
            if (stored == 0 && capacity >= 2)
                return pcm;
        } else {
            pos += static_cast<size_t>(consumed);
        }
    }
    ADD_FAILURE() << "the decoder makes no progress";
    return pcm;
}

// What a reset clears, compared with a freshly started decoder.
void expect_reset_state_equal(const audio_stream& a, const audio_stream& b)
{
    EXPECT_EQ(a.bytes_wanted, b.bytes_wanted);
    EXPECT_EQ(a.stage_window.count, b.stage_window.count);
    EXPECT_EQ(a.stage_window.data, b.stage_window.data);
    EXPECT_EQ(a.held_pcm.overflow_pending, b.held_pcm.overflow_pending);
    // The write position points into each decoder's own buffer, so offsets are compared and not
    // addresses.
    EXPECT_EQ(a.held_pcm.overflow_write_pos - a.held_pcm.overflow_buffer, b.held_pcm.overflow_write_pos - b.held_pcm.overflow_buffer);
    EXPECT_EQ(0, std::memcmp(a.synthesis_history, b.synthesis_history, sizeof a.synthesis_history));
    EXPECT_EQ(a.audio_header.synthesis_offset, b.audio_header.synthesis_offset);
    EXPECT_EQ(a.pes_skip, b.pes_skip);
    EXPECT_EQ(a.pes_in_packet, b.pes_in_packet);
    EXPECT_EQ(a.pes_header_size, b.pes_header_size);
    EXPECT_EQ(a.bit_reader.start, b.bit_reader.start);
    EXPECT_EQ(a.bit_reader.cur, b.bit_reader.cur);
    EXPECT_EQ(a.bit_reader.buffer, b.bit_reader.buffer);
    EXPECT_EQ(a.bit_reader.bit_count, b.bit_reader.bit_count);
    EXPECT_EQ(a.bit_reader.exhausted, b.bit_reader.exhausted);
}

// One way to leave a decoder busy, used as a test parameter. A true holds_bytes or holds_pcm
// demands that state at the reset; false leaves it open and does not demand the opposite.
struct interruption {
    const char* name;
    stream_source source;
    // The damaged bytes, made from the clean stream and its walk.
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>&, const frame_walk&)> damage;
    uint32_t max_capacity;     // PCM capacities drawn from [max_capacity / 2, max_capacity]
    double stop_fraction;      // where in the damaged bytes to begin looking for a place to stop
    // What the decoder holds when it is reset.
    bool holds_bytes;
    bool holds_pcm;
};

// GoogleTest finds this overload when it prints a parameter; without it, messages would show the
// struct's raw bytes.
void PrintTo(const interruption& i, std::ostream* os)
{
    *os << i.name;
}

// The capacities steer what is held. A Layer II frame decodes to 1152 samples per channel, 2304
// bytes in mono, so draws of 500 to 1000 bytes cannot empty a frame in one call and PCM stays
// behind. Draws of 20000 to 40000 bytes have room for several frames, and those cases ask for held
// input only. The damage functions index frames[3] and frames[4], so the clean stream's walk must
// find at least five frames.
const interruption interruptions[] = {
    {"HoldingBytesAmidFlips", conformance_source("l2-fl16"),
     [](auto& s, auto&) { return flip_bits(s, 21, 300, 0, s.size()).bytes; }, 40000, 0.5, true, false},
    {"HoldingPcmAfterMutedFramesOfAnotherRate", encoder_source(short_encoding(44100, 's', 128)),
     [](auto& s, auto&) {
         return sandwich(s, encoder_stream(short_encoding(48000, 's', 128))).bytes;
     },
     1000, 0.7, false, true},
    {"HoldingBytesAndPcmInsideAFreeFormatFrame", encoder_source(short_encoding(32000, 'j', 333, false, true)),
     [](auto& s, auto& w) { return zero_run(s, w.frames[3].position + 9, 200).bytes; }, 6000, 0.4, true, true},
    {"HoldingBytesInRandomBytes", conformance_source("l1-fl6"),
     [](auto& s, auto& w) { return insert_run(s, w.frames[4].position, random_bytes(22, 9000)).bytes; },
     40000, 0.5, true, false},
};

class ResetMidStream : public ::testing::TestWithParam<interruption> {};

TEST_P(ResetMidStream, LeavesTheStateOfAFreshStartAndDecodesTheCleanStreamAlike)
{
    const interruption& in = GetParam();
    if (!in.source.available())
        GTEST_SKIP() << "needs the conformance streams (" << conformance_dir_tried() << ") or the encoder (twolame)";
    const std::vector<uint8_t> clean = in.source.bytes();
    const std::vector<uint8_t> damaged = in.damage(clean, walk_frames(clean));

    audio_stream* fresh = open_VADIdu_Audio_stream();
    ASSERT_EQ(init_audio_decoder(fresh, clean.data(), static_cast<uint32_t>(clean.size())), 0);
    audio_stream* used = open_VADIdu_Audio_stream();
    ASSERT_EQ(init_audio_decoder(used, damaged.data(), static_cast<uint32_t>(damaged.size())), 0);
    // Each demand is an implication: a case that does not ask for held bytes or held PCM passes
    // that half at once.
    auto holding = [used, &in] {
        return (!in.holds_bytes || used->stage_window.count > 0) && (!in.holds_pcm || used->held_pcm.overflow_pending > 0);
    };
    // From the stop fraction on, the state is tested before every call, so decoding halts at the
    // first moment that suits the case. It may also run through to the flushes without finding
    // one, which the assertion below catches.
    decode_until(used, damaged, static_cast<size_t>(in.stop_fraction * static_cast<double>(damaged.size())),
                 random_sizes(1, 1, 1500), random_sizes(2, in.max_capacity / 2, in.max_capacity), holding);
    ASSERT_TRUE(holding()) << "the decoder never got into the state to reset";

    EXPECT_EQ(reset_audio_decoder(used), 0);
    // The states must be compared before either decoder goes on, because decoding changes both.
    expect_reset_state_equal(*used, *fresh);

    // A stop position one past the end is out of reach, so the whole stream is decoded and
    // flushed. The two runs draw their sizes from different seeds, so equal PCM also shows that
    // the output does not depend on how input and room are split.
    const std::vector<int16_t> expected =
        decode_until(fresh, clean, clean.size() + 1, random_sizes(3, 1, 4000), random_sizes(4, 0, 10000));
    const std::vector<int16_t> after_reset =
        decode_until(used, clean, clean.size() + 1, random_sizes(5, 1, 4000), random_sizes(6, 0, 10000));
    EXPECT_TRUE(after_reset == expected);
    EXPECT_EQ(0, std::memcmp(&used->audio_header, &fresh->audio_header, sizeof(audio_header)));
    free_audio_decoder(used);
    free_audio_decoder(fresh);
}

// A plain test that runs once. The parameterised ones register under the prefix Interruptions/, so
// sharing the suite name causes no clash.
TEST(ResetMidStream, DropsAPesHeaderSkipInProgress)
{
    SKIP_WITHOUT_CONFORMANCE();
    const std::vector<uint8_t> clean = read_file(conformance_dir() + "/l2-fl15.bit");
    const std::vector<std::vector<uint8_t>> packets = wrap_in_pes(clean, fixed_size(1000));
    audio_stream* fresh = open_VADIdu_Audio_stream();
    ASSERT_EQ(init_audio_decoder(fresh, clean.data(), static_cast<uint32_t>(clean.size())), 0);
    audio_stream* used = open_VADIdu_Audio_stream();
    ASSERT_EQ(init_audio_decoder(used, clean.data(), static_cast<uint32_t>(clean.size())), 0);
    std::vector<int16_t> buffer(4096);
    for (size_t i = 0; i < packets.size() / 2; ++i) {
        for (size_t pos = 0; pos < packets[i].size();) {
            // This is the room in bytes on entry and the bytes written on return, so it is set
            // again for each call; 8192 bytes are the buffer's 4096 samples.
            uint32_t stored = 8192;
            pos += static_cast<size_t>(get_audio_samples(used, buffer.data(), &stored, packets[i].data() + pos,
                                                         static_cast<uint32_t>(packets[i].size() - pos)));
        }
    }
    uint32_t stored = 8192;
    // The packet's header is 11 + 3 = 14 bytes long. Cutting the input inside it leaves a skip of
    // 3 pending and yields no PCM, which is the state that the reset has to drop.
    EXPECT_EQ(get_audio_samples(used, buffer.data(), &stored, packets.back().data(), 11), 11);  // 3 bytes short
    EXPECT_EQ(stored, 0u);
    EXPECT_EQ(used->pes_skip, 3u);

    EXPECT_EQ(reset_audio_decoder(used), 0);
    expect_reset_state_equal(*used, *fresh);
    const std::vector<int16_t> expected =
        decode_until(fresh, clean, clean.size() + 1, random_sizes(7, 1, 4000), random_sizes(8, 0, 10000));
    EXPECT_TRUE(decode_until(used, clean, clean.size() + 1, random_sizes(9, 1, 4000), random_sizes(10, 0, 10000)) ==
                expected);
    free_audio_decoder(used);
    free_audio_decoder(fresh);
}

std::string case_name(const ::testing::TestParamInfo<interruption>& info)
{
    // GoogleTest accepts only letters, digits and underscores here, and the names must be unique,
    // which binds the names in the table above.
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Interruptions, ResetMidStream, ::testing::ValuesIn(interruptions), case_name);

}  // namespace

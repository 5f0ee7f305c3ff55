// SPDX-License-Identifier: BSD-2-Clause
// The frame decoder on written frames: check words, muting after a failed
// CRC or a refused header, Layer III, and a buffer that fills mid-frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "interface/frame_pipeline.h"
#include "support/audio_data_writer.h"
#include "support/decoder.h"
#include "synthesis/pcm_output.h"

using namespace testing_support;

namespace {

struct decoded_frame {
    int32_t result = 0;
    std::vector<int16_t> pcm;
    int64_t bits = 0;  // read after the header word
};

// One frame the way the decode stage takes it: header found and parsed in
// the follow-up mode, the reader primed, held-back PCM drained, the frame
// decoded. A refused header is muted, as the stage does.
decoded_frame decode_written(audio_stream* d, std::vector<uint8_t> bytes, uint32_t capacity = 16384)
{
    const uint32_t word = bind_frame(d, bytes);
    if (take_frame_header(d, word, 0) != 0) {
        d->mute_flag = 1;
        d->audio_header.frame_bytes = 4;
    }
    decoded_frame r;
    r.pcm.assign(capacity / 2, 0);
    drain_overflow(&d->held_pcm, &d->samples_written, r.pcm.data(), capacity);
    r.result = decode_frame(d, r.pcm.data(), capacity);
    r.pcm.resize(static_cast<size_t>(r.result / 2));
    r.bits = bits_read(d->bit_reader) - 32;
    return r;
}

audio_header with_protection(const audio_header& h)
{
    audio_header p = h;
    p.protection_bit = 0;
    p.header_word &= ~0x00010000u;
    return p;
}

std::vector<uint8_t> refused_frame(uint32_t word)
{
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                  static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    bytes.resize(800, 0xFF);  // ones would show if anything were read
    return bytes;
}

bool all_zero(const std::vector<int16_t>& pcm, size_t from = 0)
{
    return std::all_of(pcm.begin() + static_cast<std::ptrdiff_t>(std::min(from, pcm.size())), pcm.end(),
                       [](int16_t v) { return v == 0; });
}

struct stream_case {
    const char* name;
    uint32_t word;  // unprotected
    int samples;    // per channel and frame
};

void PrintTo(const stream_case& c, std::ostream* os)
{
    *os << c.name;
}

class FrameDecoder : public ::testing::TestWithParam<stream_case> {};

// The 16 bits of a check word are read before the allocation when the
// header says so, and only then; the PCM does not depend on it.
TEST_P(FrameDecoder, ProtectedAndUnprotectedFramesOfTheSameDataGiveTheSamePcm)
{
    const stream_case& c = GetParam();
    std::mt19937_64 rng(c.word);
    decoder_ptr plain = new_reset_decoder();
    decoder_ptr checked = new_reset_decoder();
    set_first_header(plain.get(), c.word);
    set_first_header(checked.get(), c.word);
    const audio_header h = plain->audio_header;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const audio_data a = fitting_audio_data(rng, h);
        const written_frame f = write_frame(h, a);
        const written_frame fc = write_frame(with_protection(h), a);
        const decoded_frame r = decode_written(plain.get(), f.bytes);
        const decoded_frame rc = decode_written(checked.get(), fc.bytes);
        EXPECT_EQ(r.result, 2 * c.samples * h.channels);
        EXPECT_EQ(r.bits, f.audio_bits);
        EXPECT_EQ(rc.bits, 16 + fc.audio_bits);
        EXPECT_TRUE(r.pcm == rc.pcm);
        EXPECT_FALSE(all_zero(r.pcm));
    }
    EXPECT_EQ(checked->crc_error_count, 0u);
    if (h.channels == 1) {
        EXPECT_TRUE(std::all_of(&plain->synthesis_history[1][0], &plain->synthesis_history[1][1024],
                                [](double v) { return v == 0.0; }))
            << "a single-channel stream never synthesises channel 1";
    }
}

// A failed check word mutes its own frame only: the PCM is that of a frame
// whose subband samples are all zero, the history running on through it,
// and the next frame decodes normally. The samples are not read.
TEST_P(FrameDecoder, FailedCheckWordMutesOnlyItsFrame)
{
    const stream_case& c = GetParam();
    std::mt19937_64 rng(c.word + 1);
    decoder_ptr failing = new_reset_decoder();
    decoder_ptr silent = new_reset_decoder();
    set_first_header(failing.get(), c.word);
    set_first_header(silent.get(), c.word);
    const audio_header h = failing->audio_header;
    const written_frame before = write_frame(h, fitting_audio_data(rng, h));
    const written_frame bad = write_frame(with_protection(h), fitting_audio_data(rng, h), true);
    const written_frame zeros = write_frame(h, silent_audio_data());
    const written_frame after = write_frame(h, fitting_audio_data(rng, h));

    const decoded_frame f1 = decode_written(failing.get(), before.bytes);
    const decoded_frame f2 = decode_written(failing.get(), bad.bytes);
    EXPECT_EQ(failing->crc_error_count, 1u);
    EXPECT_EQ(failing->mute_flag, 1u);
    EXPECT_EQ(f2.bits, 16 + bad.side_bits) << "after a failed check only the side information is read";
    const decoded_frame f3 = decode_written(failing.get(), after.bytes);
    EXPECT_EQ(failing->crc_error_count, 1u);
    EXPECT_EQ(failing->mute_flag, 0u);
    EXPECT_EQ(f3.bits, after.audio_bits);

    const decoded_frame s1 = decode_written(silent.get(), before.bytes);
    const decoded_frame s2 = decode_written(silent.get(), zeros.bytes);
    const decoded_frame s3 = decode_written(silent.get(), after.bytes);
    EXPECT_EQ(f2.result, 2 * c.samples * h.channels);
    EXPECT_TRUE(f1.pcm == s1.pcm);
    EXPECT_TRUE(f2.pcm == s2.pcm) << "a muted frame is the synthesis of zeros";
    EXPECT_TRUE(f3.pcm == s3.pcm);
    EXPECT_FALSE(all_zero(f2.pcm)) << "the tail of the frame before";
    EXPECT_TRUE(all_zero(f2.pcm, static_cast<size_t>(15 * 32 * h.channels))) << "silent from the 16th step on";
}

INSTANTIATE_TEST_SUITE_P(Streams, FrameDecoder,
                         ::testing::Values(stream_case{"l1_stereo", 0xFFFF9000u, 384},
                                           stream_case{"l1_single_channel", 0xFFFF90C0u, 384},
                                           stream_case{"l2_stereo", 0xFFFDA400u, 1152},
                                           stream_case{"l2_joint_bound_8", 0xFFFDA450u, 1152},
                                           stream_case{"l2_single_channel", 0xFFFD80C0u, 1152}),
                         [](const ::testing::TestParamInfo<stream_case>& info) { return std::string(info.param.name); });

// A refused follow-up header: one frame of silence with the layer and
// channels of the last accepted header, and nothing read.
TEST(FrameDecoder, RefusedHeaderGivesAFrameOfSilenceAndReadsNothing)
{
    const struct {
        const char* name;
        uint32_t first;
        uint32_t refused;
        int samples;
    } cases[] = {
        {"layer I word in a Layer II stream", 0xFFFDA400u, 0xFFFF9000u, 1152},
        {"other sampling rate", 0xFFFDA400u, 0xFFFDA800u, 1152},
        {"ID 0 in a single-channel Layer I stream", 0xFFFF90C0u, 0xFFF590C0u, 384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 rng(c.first);
        decoder_ptr refusing = new_reset_decoder();
        decoder_ptr silent = new_reset_decoder();
        set_first_header(refusing.get(), c.first);
        set_first_header(silent.get(), c.first);
        const audio_header h = refusing->audio_header;
        const written_frame before = write_frame(h, fitting_audio_data(rng, h));
        const written_frame zeros = write_frame(h, silent_audio_data());

        decode_written(refusing.get(), before.bytes);
        const decoded_frame r = decode_written(refusing.get(), refused_frame(c.refused));
        decode_written(silent.get(), before.bytes);
        const decoded_frame s = decode_written(silent.get(), zeros.bytes);
        EXPECT_EQ(r.bits, 0);
        EXPECT_EQ(r.result, 2 * c.samples * h.channels);
        EXPECT_TRUE(r.pcm == s.pcm);
        EXPECT_EQ(refusing->crc_error_count, 0u);
    }
}

// Layer III is recognised but not decoded: a full frame of silence, 1152
// samples per channel, and nothing read, not even a check word.
TEST(FrameDecoder, LayerThreeFrameIsSilenceOfFullLength)
{
    for (uint32_t word : {0xFFFB9000u, 0xFFFA90C0u}) {
        SCOPED_TRACE(word);
        decoder_ptr d = new_reset_decoder();
        set_first_header(d.get(), word);
        const decoded_frame r = decode_written(d.get(), refused_frame(word));
        EXPECT_EQ(r.result, 2 * 1152 * d->audio_header.channels);
        EXPECT_TRUE(all_zero(r.pcm));
        EXPECT_EQ(r.bits, 0);
        EXPECT_EQ(d->crc_error_count, 0u);
    }
}

// A buffer that fills mid-frame: the frame is still decoded whole, the rest
// held back, and the result is the capacity rounded down to whole samples.
TEST(FrameDecoder, BufferFillingMidFrameHoldsBackTheRest)
{
    std::mt19937_64 rng(9);
    decoder_ptr small = new_reset_decoder();
    decoder_ptr large = new_reset_decoder();
    set_first_header(small.get(), 0xFFFDA400u);
    set_first_header(large.get(), 0xFFFDA400u);
    const written_frame f = write_frame(small->audio_header, fitting_audio_data(rng, small->audio_header));

    const decoded_frame whole = decode_written(large.get(), f.bytes);
    ASSERT_EQ(whole.pcm.size(), 2304u);
    decoded_frame part = decode_written(small.get(), f.bytes, 1001);
    EXPECT_EQ(part.result, 1000);
    EXPECT_EQ(part.bits, f.audio_bits);
    EXPECT_EQ(small->held_pcm.overflow_pending, 2304u - 500u);
    std::vector<int16_t> rest(2000, 0);
    EXPECT_EQ(drain_overflow(&small->held_pcm, &small->samples_written, rest.data(), 4000), 2u * 1804u);
    part.pcm.insert(part.pcm.end(), rest.begin(), rest.begin() + 1804);
    EXPECT_TRUE(part.pcm == whole.pcm);
}

}  // namespace

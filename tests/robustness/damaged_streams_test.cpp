// SPDX-License-Identifier: BSD-2-Clause
// Damaged streams through the entry points: bit flips, truncation, zeroed and
// inserted runs, false sync words, changes of layer and sampling frequency,
// free-format frames and random bytes. For each one the host gets every frame
// that the decoder accepts or mutes as a whole frame of samples, counted as
// the walk predicts, the same PCM and counts whatever the sizes of its input
// pieces and buffers, and, where the original
// stream goes on intact after the damage, the PCM of that intact part alone
// once the decoder is back in step and its synthesis history has settled.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/damage.h"
#include "support/frame_walk.h"
#include "support/host_loop.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

const stream_source layer1_protected = conformance_source("l1-fl1");    // 32 kHz, stereo and joint
const stream_source layer1_plain = conformance_source("l1-fl8");        // 44.1 kHz, stereo
const stream_source layer1_mono = conformance_source("l1-fl4");         // 32 kHz, 32 kbit/s
const stream_source layer2_protected = conformance_source("l2-fl12");   // 48 kHz, stereo and joint
const stream_source layer2_mono = conformance_source("l2-fl13");        // 32 kHz, 32 kbit/s
const stream_source encoded_protected = encoder_source(short_encoding(44100, 'j', 192, true));
const stream_source encoded_plain = encoder_source(short_encoding(44100, 's', 192));
const stream_source encoded_small_table = encoder_source(short_encoding(48000, 'j', 64, true));
const stream_source free_format_odd = encoder_source(short_encoding(44100, 's', 200, false, true));
const stream_source free_format_32k = encoder_source(short_encoding(32000, 'j', 333, false, true));
const stream_source free_format_mono = encoder_source(short_encoding(48000, 'm', 97, false, true));

// Header words of foreign or false frames.
const std::vector<uint8_t> sixteen_ones = bytes_of({0xFF, 0xFF});
const std::vector<uint8_t> layer1_header = bytes_of({0xFF, 0xFE, 0x90, 0x04});

// (the clean stream, its walk, the second stream or nothing)
using damage_function = std::function<damaged_stream(const std::vector<uint8_t>&, const frame_walk&,
                                                     const std::vector<uint8_t>&)>;

struct damage_case {
    const char* name;
    stream_source source;
    damage_function damage;
    const stream_source* other = nullptr;  // a second stream the damage is made of
};

void PrintTo(const damage_case& c, std::ostream* os)
{
    *os << c.name;
}

size_t frame_start(const frame_walk& w, size_t k)
{
    return w.frames.at(k).position;
}

size_t frame_length(const frame_walk& w, size_t k)
{
    return w.frames.at(k + 1).position - w.frames.at(k).position;
}

// The header word of frame k with another bitrate index, for a false frame
// that the stream accepts but whose length is wrong.
std::vector<uint8_t> header_with_bitrate(const std::vector<uint8_t>& s, const frame_walk& w, size_t k, int index)
{
    const size_t p = frame_start(w, k);
    return bytes_of({s[p], s[p + 1], (s[p + 2] & 0x0F) | (index << 4), s[p + 3]});
}

damaged_stream identity(const std::vector<uint8_t>& s)
{
    return damaged_stream{s, 0, 0};
}

const damage_case damage_cases[] = {
    // Bit flips in the first half; the second half is left intact.
    {"FlipsInProtectedLayerI", layer1_protected,
     [](auto& s, auto&, auto&) { return flip_bits(s, 1, 60, 0, s.size() / 2); }},
    {"FlipsInProtectedLayerII", layer2_protected,
     [](auto& s, auto&, auto&) { return flip_bits(s, 2, 60, 0, s.size() / 2); }},
    {"FlipsInProtectedEncoderStream", encoded_protected,
     [](auto& s, auto&, auto&) { return flip_bits(s, 3, 60, 0, s.size() / 2); }},
    {"FlipsInProtectedSmallTable", encoded_small_table,
     [](auto& s, auto&, auto&) { return flip_bits(s, 4, 40, 0, s.size() / 2); }},
    {"DenseFlipsInProtectedLayerII", layer2_protected,
     [](auto& s, auto&, auto&) { return flip_bits(s, 5, s.size() / 40, 0, 2 * s.size() / 3); }},
    {"FlipsInUnprotectedLayerI", layer1_plain,
     [](auto& s, auto&, auto&) { return flip_bits(s, 6, 40, 0, s.size() / 2); }},
    {"FlipsInUnprotectedMonoLayerI", layer1_mono,
     [](auto& s, auto&, auto&) { return flip_bits(s, 7, 20, 0, s.size() / 2); }},
    {"FlipsInUnprotectedLayerII", encoded_plain,
     [](auto& s, auto&, auto&) { return flip_bits(s, 8, 40, 0, s.size() / 2); }},
    {"FlipsInUnprotectedMonoLayerII", layer2_mono,
     [](auto& s, auto&, auto&) { return flip_bits(s, 9, 20, 0, s.size() / 2); }},
    {"FlipsInFreeFormat", free_format_odd,
     [](auto& s, auto&, auto&) { return flip_bits(s, 10, 40, 0, s.size() / 2); }},

    // A broadcast joined late: the stream begins inside a frame.
    {"JoinedLateLayerI", layer1_protected,
     [](auto& s, auto& w, auto&) { return cut_start(s, frame_start(w, 3) + 37); }},
    {"JoinedLateLayerII", layer2_protected,
     [](auto& s, auto& w, auto&) { return cut_start(s, frame_start(w, 2) + 100); }},
    {"JoinedLateInsideHeader", encoded_plain,
     [](auto& s, auto& w, auto&) { return cut_start(s, frame_start(w, 2) + 2); }},
    {"JoinedLateFreeFormat", free_format_32k,
     [](auto& s, auto& w, auto&) { return cut_start(s, frame_start(w, 2) + 501); }},

    // Zeroed runs.
    {"ZeroedHeader", layer2_protected,
     [](auto& s, auto& w, auto&) { return zero_run(s, frame_start(w, 5), 4); }},
    {"ZeroedAcrossFrameBoundary", encoded_plain,
     [](auto& s, auto& w, auto&) { return zero_run(s, frame_start(w, 5) - 50, 100); }},
    {"ZeroedThreeFrames", layer1_plain,
     [](auto& s, auto& w, auto&) { return zero_run(s, frame_start(w, 4) + 10, 3 * frame_length(w, 4)); }},
    {"ZeroedSideInformation", layer1_protected,
     [](auto& s, auto& w, auto&) { return zero_run(s, frame_start(w, 4) + 6, 20); }},
    {"ZeroedInFreeFormatFrame", free_format_odd,
     [](auto& s, auto& w, auto&) { return zero_run(s, frame_start(w, 4) + 40, 300); }},

    // Inserted runs.
    {"InsertedZerosAtFrameBoundary", layer2_protected,
     [](auto& s, auto& w, auto&) { return insert_run(s, frame_start(w, 6), std::vector<uint8_t>(100, 0)); }},
    {"InsertedOnesInsideFrame", encoded_plain,
     [](auto& s, auto& w, auto&) { return insert_run(s, frame_start(w, 6) + 200, std::vector<uint8_t>(100, 0xFF)); }},
    {"InsertedSevenOnesAtFrameBoundary", layer1_plain,
     [](auto& s, auto& w, auto&) { return insert_run(s, frame_start(w, 6), std::vector<uint8_t>(7, 0xFF)); }},
    {"InsertedRandomBytesAtFrameBoundary", layer1_protected,
     [](auto& s, auto& w, auto&) { return insert_run(s, frame_start(w, 6), random_bytes(11, 333)); }},
    {"InsertedRandomBytesInsideFrame", encoded_protected,
     [](auto& s, auto& w, auto&) { return insert_run(s, frame_start(w, 6) + 123, random_bytes(12, 2000)); }},
    {"InsertedRandomBytesIntoFreeFormat", free_format_mono,
     [](auto& s, auto& w, auto&) { return insert_run(s, frame_start(w, 6) + 50, random_bytes(13, 700)); }},

    // False sync words.
    {"SixteenOnesBeforeHeader", layer2_protected,
     [](auto& s, auto& w, auto&) { return insert_run(s, frame_start(w, 3), sixteen_ones); }},
    {"LayerIHeaderInLayerIIStream", layer2_protected,
     [](auto& s, auto& w, auto&) { return insert_run(s, frame_start(w, 3), layer1_header); }},
    {"HeaderClaimingALongFrame", encoded_plain,
     [](auto& s, auto& w, auto&) { return insert_run(s, frame_start(w, 3), header_with_bitrate(s, w, 3, 14)); }},
    {"HeaderClaimingAShortFrame", layer1_protected,
     [](auto& s, auto& w, auto&) { return insert_run(s, frame_start(w, 3), header_with_bitrate(s, w, 3, 1)); }},
    {"FreeFormatHeaderInFixedRateStream", layer2_protected,
     [](auto& s, auto& w, auto&) { return insert_run(s, frame_start(w, 3), header_with_bitrate(s, w, 3, 0)); }},
    {"ForbiddenBitrateIndex", encoded_plain,
     [](auto& s, auto& w, auto&) { return overwrite(s, frame_start(w, 3), header_with_bitrate(s, w, 3, 15)); }},
    {"SameStreamHeaderAtFreeFormatFrameEnd", free_format_odd,
     [](auto& s, auto& w, auto&) { return overwrite(s, frame_start(w, 5) - 4, header_with_bitrate(s, w, 5, 0)); }},

    // Streams of another layer or sampling frequency in between.
    {"SampleRateChangesAndReturns", encoded_plain,
     [](auto& s, auto&, auto& other) { return sandwich(s, other); }, &layer2_protected},
    {"LayerIIInsideLayerI", layer1_plain,
     [](auto& s, auto&, auto& other) { return sandwich(s, other); }, &encoded_plain},
    {"LayerIInsideLayerII", encoded_plain,
     [](auto& s, auto&, auto& other) { return sandwich(s, other); }, &layer1_plain},
    {"FreeFormatInsideFixedRate", layer2_mono,
     [](auto& s, auto&, auto& other) { return sandwich(s, other); }, &free_format_32k},

    // Random bytes between two copies of a stream, and nothing but random bytes.
    {"RandomBytesBetweenStreams", layer1_mono,
     [](auto& s, auto&, auto&) { return sandwich(s, random_bytes(14, 20000)); }},
    {"OnlyRandomBytes", layer1_mono,
     [](auto&, auto&, auto&) { return damaged_stream{random_bytes(18, 200000)}; }},

    // Undamaged free-format streams with frames of odd lengths.
    {"FreeFormatOddLengths", free_format_odd, [](auto& s, auto&, auto&) { return identity(s); }},
    {"FreeFormatAt32kHz", free_format_32k, [](auto& s, auto&, auto&) { return identity(s); }},
    {"FreeFormatMono", free_format_mono, [](auto& s, auto&, auto&) { return identity(s); }},
};

bool needs_skip(const damage_case& c)
{
    return !c.source.available() || (c.other && !c.other->available());
}

// Frames of a stream's start whose synthesis still carries history from before.
size_t settling_frames(int layer)
{
    return layer == 1 ? 2 : 1;
}

class DamagedStream : public ::testing::TestWithParam<damage_case> {};

TEST_P(DamagedStream, EveryFrameIsWholeAndTheIntactTailDecodesAsAlone)
{
    const damage_case& c = GetParam();
    if (needs_skip(c))
        GTEST_SKIP() << "needs the conformance streams (" << conformance_dir_tried() << ") and the encoder (twolame)";
    const std::vector<uint8_t> original = c.source.bytes();
    const std::vector<uint8_t> other = c.other ? c.other->bytes() : std::vector<uint8_t>();
    const frame_walk clean = walk_frames(original);
    ASSERT_TRUE(clean.started);
    ASSERT_FALSE(clean.overran);

    const damaged_stream d = c.damage(original, clean, other);
    const frame_walk walk = walk_frames(d.bytes);
    ASSERT_TRUE(walk.started);
    ASSERT_LE(walk.layer, 2) << "decoding a stream that starts as Layer III is not supported";
    ASSERT_FALSE(walk.reached_end) << "the walk cannot predict this stream's end";

    const host_result whole = decode_in_one_piece(d.bytes, walk);
    ASSERT_TRUE(whole.started);
    EXPECT_EQ(whole.pcm.size(), walk.total_samples) << walk.frames.size() << " frames";
    EXPECT_EQ(counts_of(whole.statistics), counts_of(walked_statistics(walk))) << "frames output, muted and why";

    // Where no frame's audio data runs past its end, the decoder never reads
    // beyond what it holds, and the sizes of the pieces cannot matter.
    if (!walk.overran) {
        for (uint32_t trial = 1; trial <= 2; ++trial) {
            const host_result pieces =
                decode_with_host_loop(d.bytes, random_sizes(trial, 1, 3000), random_sizes(trial + 50, 0, 12000));
            EXPECT_TRUE(pieces.pcm == whole.pcm) << "trial " << trial;
            EXPECT_EQ(counts_of(pieces.statistics), counts_of(whole.statistics)) << "trial " << trial;
        }
    }

    if (d.intact_from == no_intact_tail)
        return;
    size_t k0 = 0;
    while (k0 < clean.frames.size() && clean.frames[k0].position < d.original_from)
        ++k0;
    ASSERT_LT(k0 + 4, clean.frames.size()) << "the damage leaves too short an intact tail";
    long j = -1;
    size_t k = k0;
    for (; k < clean.frames.size() && j < 0; ++k)
        j = walk.frame_at(clean.frames[k].position - d.original_from + d.intact_from);
    --k;
    ASSERT_GE(j, 0) << "the decoder never gets back in step with the intact tail";
    EXPECT_LE(k - k0, 2u) << "intact frames lost before the decoder is back in step";

    const std::vector<uint8_t> tail(original.begin() + static_cast<std::ptrdiff_t>(clean.frames[k0].position),
                                    original.end());
    const host_result alone = decode_in_one_piece(tail, walk_frames(tail));
    const size_t settle = settling_frames(walk.layer);
    const size_t in_step = static_cast<size_t>(j) + settle;
    ASSERT_LT(in_step, walk.frames.size());
    const size_t from_damaged = walk.frames[in_step].pcm_offset;
    const size_t from_alone = clean.frames[k + settle].pcm_offset - clean.frames[k0].pcm_offset;
    ASSERT_LE(from_damaged, whole.pcm.size());
    ASSERT_LE(from_alone, alone.pcm.size());
    EXPECT_EQ(whole.pcm.size() - from_damaged, alone.pcm.size() - from_alone);
    EXPECT_TRUE(std::equal(whole.pcm.begin() + static_cast<std::ptrdiff_t>(from_damaged), whole.pcm.end(),
                           alone.pcm.begin() + static_cast<std::ptrdiff_t>(from_alone), alone.pcm.end()))
        << "the intact tail decodes differently from frame " << k + settle << " of the original on";
}

std::string case_name(const ::testing::TestParamInfo<damage_case>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedStream, ::testing::ValuesIn(damage_cases), case_name);

}  // namespace

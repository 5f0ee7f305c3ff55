// SPDX-License-Identifier: BSD-2-Clause
// Streams cut off at every kind of place inside a frame: in its header word,
// in its check word, in its side information, in its samples and right at
// its end. The frames before the cut come out exactly as from the whole
// stream, and the flush turns the cut frame into one whole frame (or drops it
// when too little of its header is left to be a header).
#include <gtest/gtest.h>

#include <algorithm>

#include "support/damage.h"
#include "support/frame_walk.h"
#include "support/host_loop.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

struct cut_case {
    const char* name;
    stream_source source;
};

void PrintTo(const cut_case& c, std::ostream* os)
{
    *os << c.name;
}

const cut_case cut_cases[] = {
    {"ProtectedLayerIAt32kHz", conformance_source("l1-fl1")},
    {"UnprotectedLayerIAt44kHz", conformance_source("l1-fl8")},
    {"UnprotectedMonoLayerIAt32kHz", conformance_source("l1-fl4")},
    {"ProtectedLayerIIAt48kHz", conformance_source("l2-fl12")},
    {"UnprotectedMonoLayerIIAt32kHz", conformance_source("l2-fl13")},
    {"UnprotectedLayerIIAt44kHz", encoder_source(short_encoding(44100, 's', 192))},
    {"FreeFormatLayerII", encoder_source(short_encoding(44100, 'j', 200, false, true))},
};

class TruncatedStream : public ::testing::TestWithParam<cut_case> {};

TEST_P(TruncatedStream, FramesBeforeTheCutAreKeptAndTheCutFrameComesOutWhole)
{
    const cut_case& c = GetParam();
    if (!c.source.available())
        GTEST_SKIP() << "needs the conformance streams (" << conformance_dir_tried() << ") or the encoder (twolame)";
    const std::vector<uint8_t> original = c.source.bytes();
    const frame_walk clean = walk_frames(original);
    ASSERT_GT(clean.frames.size(), 8u);
    const host_result full = decode_in_one_piece(original, clean);

    const size_t k = 5;
    const size_t start = clean.frames[k].position;
    const size_t length = clean.frames[k + 1].position - start;
    const size_t kept = clean.frames[k].pcm_offset;
    // Into the header word, into the check word or the side information,
    // into the samples, and at the frame's last byte and its end.
    for (size_t into : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{6}, size_t{12}, length / 2,
                        length - 1, length}) {
        SCOPED_TRACE("cut " + std::to_string(into) + " bytes into a frame of " + std::to_string(length));
        const std::vector<uint8_t> cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(start + into));
        const frame_walk walk = walk_frames(cut);
        ASSERT_FALSE(walk.reached_end);
        EXPECT_GE(walk.frames.size(), k);
        EXPECT_LE(walk.frames.size(), k + 1);

        const host_result whole = decode_in_one_piece(cut, walk);
        EXPECT_EQ(whole.pcm.size(), walk.total_samples);
        ASSERT_GE(whole.pcm.size(), kept);
        EXPECT_TRUE(std::equal(full.pcm.begin(), full.pcm.begin() + static_cast<std::ptrdiff_t>(kept),
                               whole.pcm.begin()))
            << "the frames before the cut changed";
        if (into == length) {
            EXPECT_TRUE(std::equal(full.pcm.begin(), full.pcm.begin() + static_cast<std::ptrdiff_t>(whole.pcm.size()),
                                   whole.pcm.begin()))
                << "a cut at a frame's end keeps that frame";
        }
        if (!walk.overran) {
            const host_result pieces = decode_with_host_loop(cut, random_sizes(static_cast<uint32_t>(into), 1, 900),
                                                             random_sizes(static_cast<uint32_t>(into) + 9, 0, 5000));
            EXPECT_TRUE(pieces.pcm == whole.pcm);
        }
    }
}

// A free-format frame is staged with the length of the largest frame (2250
// bytes at 32 kHz), however short it really is. Here the held bytes that the
// flushes decode end in a free-format frame cut short, whose header lies so
// late among them that its staged length would run past the staging area:
// the flush after the one that decodes the frames before it must still find
// room for it, or a host that flushes until no PCM comes loses it.
TEST(TruncatedStream, AFreeFormatFrameCutLateInTheHeldBytesStillComesOut)
{
    SKIP_WITHOUT_CONFORMANCE();
    const std::vector<uint8_t> fixed = read_file(conformance_dir() + "/l2-fl13.bit");  // 144-byte frames
    const std::vector<uint8_t> free_format_header = bytes_of({0xFF, 0xFD, 0x08, 0xC4});
    std::vector<uint8_t> s = free_format_header;  // a frame of silence, its audio data a few bytes
    s.resize(24, 0);
    s.insert(s.end(), fixed.begin(), fixed.begin() + 13 * 144);
    s.insert(s.end(), free_format_header.begin(), free_format_header.end());
    s.resize(s.size() + 100, 0);
    const frame_walk walk = walk_frames(s);
    ASSERT_EQ(walk.frames.size(), 15u);
    EXPECT_EQ(decode_in_one_piece(s, walk).pcm.size(), walk.total_samples);
    // With room for one frame per call, a flush fills the buffer just before
    // the late frame, and the next flush has to find room for it.
    const host_result frame_by_frame = decode_with_host_loop(s, fixed_size(static_cast<uint32_t>(s.size()) + 1),
                                                             fixed_size(2 * 1152));
    EXPECT_EQ(frame_by_frame.pcm.size(), walk.total_samples);
}

std::string case_name(const ::testing::TestParamInfo<cut_case>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cuts, TruncatedStream, ::testing::ValuesIn(cut_cases), case_name);

}  // namespace

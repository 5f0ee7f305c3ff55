// SPDX-License-Identifier: BSD-2-Clause
// The conformance streams through the frame pipeline alone, frame by frame: sync
// search, header parsing, priming, frame decoding and a skip to the frame's
// end, the last frame completed with zero bytes as a flush does.
#include <gtest/gtest.h>

#include "bitstream/bit_reader.h"
#include "interface/frame_pipeline.h"
#include "support/decoder.h"
#include "support/test_files.h"
#include "synthesis/pcm_output.h"

using namespace testing_support;

namespace {

struct engine_walk {
    bool started = false;
    int frames = 0;
    int refused = 0;
    std::vector<int16_t> pcm;
    audio_header header{};
    uint32_t crc_errors = 0;
};

engine_walk walk_frames(const std::vector<uint8_t>& stream)
{
    engine_walk walk;
    // Zero bytes after the end: the last frame has the four bytes after it
    // that decoding asks for, and no sync word follows.
    std::vector<uint8_t> bytes = stream;
    bytes.resize(stream.size() + 4096, 0);
    const uint8_t* const end = bytes.data() + bytes.size();

    decoder_ptr d = new_reset_decoder();
    bit_reader* br = &d->bit_reader;

    // The first header fixes the stream; decoding then starts afresh from
    // the first byte, every header parsed in the follow-up mode.
    bit_reader_init(br, bytes.data(), static_cast<int32_t>(bytes.size()));
    const uint32_t first = find_sync(br, 0xFFF00000u, 0xFFF00000u);
    if (take_frame_header(d.get(), first, 1) != 0 || take_output_format(d.get()) != 0)
        return walk;
    reset_audio_decoder(d.get());
    walk.started = true;

    const uint32_t capacity = 2 * 1152 * 2;
    std::vector<int16_t> pcm(capacity / 2);
    const uint8_t* pos = bytes.data();
    for (;;) {
        bit_reader_init(br, pos, static_cast<int32_t>(end - pos));
        const uint32_t word = find_sync(br, 0xFFF00000u, 0xFFF00000u);
        if (word == 0)
            break;
        const uint8_t* const header = br->cur - 4;
        if (take_frame_header(d.get(), word, 0) != 0) {
            ++walk.refused;
            pos = header + 1;
            continue;
        }
        const int32_t frame_bytes = d->audio_header.frame_bytes;
        EXPECT_NE(d->audio_header.bitrate_index, 0) << "free format: no frame end to skip to";
        EXPECT_LE(frame_bytes + 4, end - header);
        prime_bits(br);
        EXPECT_EQ(drain_overflow(&d->held_pcm, &d->samples_written, pcm.data(), capacity), 0u);
        const int32_t stored = decode_frame(d.get(), pcm.data(), capacity);
        EXPECT_EQ(stored, 2 * d->audio_header.samples_per_frame * d->audio_header.channels);
        const int64_t frame_bits = 8 * static_cast<int64_t>(br->cur - header) - br->bit_count;
        EXPECT_LE(frame_bits, 8 * static_cast<int64_t>(frame_bytes)) << "audio data beyond frame " << walk.frames;
        walk.pcm.insert(walk.pcm.end(), pcm.begin(), pcm.begin() + stored / 2);
        ++walk.frames;
        pos = header + frame_bytes;
    }
    walk.header = d->audio_header;
    walk.crc_errors = d->crc_error_count;
    return walk;
}

class EngineConformance : public ::testing::TestWithParam<conformance_stream> {};

TEST_P(EngineConformance, FrameByFrameMeetsFullAccuracyWithTheExpectedFigures)
{
    SKIP_WITHOUT_CONFORMANCE();
    const conformance_stream& cs = GetParam();
    const engine_walk w = walk_frames(read_conformance_stream(cs));
    ASSERT_TRUE(w.started);
    EXPECT_EQ(w.header.layer, cs.layer);
    EXPECT_EQ(w.header.sample_rate, cs.sample_rate);
    EXPECT_EQ(w.header.channels, cs.channels);
    EXPECT_EQ(w.header.protection_bit == 0, cs.crc);
    EXPECT_EQ(w.frames, cs.frames);
    EXPECT_EQ(w.refused, 0);
    EXPECT_EQ(w.crc_errors, 0u);
    expect_conformance_figures(w.pcm, cs);
}

INSTANTIATE_TEST_SUITE_P(Streams, EngineConformance, ::testing::ValuesIn(conformance_streams()),
                         conformance_test_name);

}  // namespace

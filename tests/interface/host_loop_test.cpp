// SPDX-License-Identifier: BSD-2-Clause
// The conformance streams through host loops that feed the decoder in odd
// ways: byte by byte, in PES packets, through a counting host allocator, and
// with a reset and a jump to another position.
#include <gtest/gtest.h>

#include <algorithm>

#include "interface/frame_pipeline.h"
#include "interface_fixtures.h"
#include "support/frame_walk.h"
#include "support/host_allocator.h"
#include "support/host_loop.h"
#include "support/test_files.h"

using namespace interface_fixtures;
using namespace testing_support;

namespace {

class HostLoop : public ::testing::TestWithParam<conformance_stream> {};

TEST_P(HostLoop, OneBytePiecesIntoTwoByteBuffersGiveTheOneShotPcm)
{
    SKIP_WITHOUT_CONFORMANCE();
    const bytes stream = read_conformance_stream(GetParam());
    const host_result whole = decode_one_shot(stream);
    const host_result bytewise = decode_with_host_loop(stream, fixed_size(1), fixed_size(2));
    ASSERT_EQ(whole.pcm.size(), GetParam().samples);
    EXPECT_TRUE(bytewise.pcm == whole.pcm);
}

TEST_P(HostLoop, PesPacketsPushedFromTheirHeadersGiveTheOneShotPcm)
{
    SKIP_WITHOUT_CONFORMANCE();
    const bytes stream = read_conformance_stream(GetParam());
    const host_result whole = decode_one_shot(stream);
    for (uint32_t trial = 1; trial <= 2; ++trial) {
        const auto packets = wrap_in_pes(stream, random_sizes(trial, 300, 2048));
        const host_result pes = decode_pes_packets(packets, random_sizes(trial + 50, 0, 20000));
        EXPECT_TRUE(pes.started);
        EXPECT_TRUE(pes.pcm == whole.pcm) << "trial " << trial;
    }
}

// ---- The host's allocator ----

TEST_P(HostLoop, HostAllocatorSeesOneAllocationAtCreationAndOneReleaseAtTheEnd)
{
    SKIP_WITHOUT_CONFORMANCE();
    const bytes stream = read_conformance_stream(GetParam());
    host_allocator a;
    const host_result r = decode_with_host_loop(stream, random_sizes(7, 1, 5000), random_sizes(8, 0, 20000), [&a] {
        audio_stream* s = open_VADIdu_Audio_stream_ex(host_allocator_lookup, nullptr, nullptr);
        EXPECT_EQ(a.allocations, 1);
        EXPECT_EQ(a.releases, 0);
        return s;
    });
    EXPECT_EQ(r.pcm.size(), GetParam().samples) << "the whole stream decoded in between";
    EXPECT_EQ(a.allocations, 1);
    EXPECT_EQ(a.releases, 1);
    EXPECT_EQ(a.released, a.allocated);
}

// ---- Reset and a jump to another position ----

// A position inside the frame that begins at `starts[k]` from which on no
// byte-aligned sync pattern begins before the next frame.
size_t clean_position_inside(const bytes& stream, const std::vector<size_t>& starts, size_t k)
{
    const size_t end = starts[k + 1];
    for (size_t y = (starts[k] + end) / 2; y + 1 < end; ++y) {
        bool clean = true;
        for (size_t i = y; i + 1 < end && clean; ++i)
            clean = !(stream[i] == 0xFF && stream[i + 1] >= 0xF0);
        if (clean)
            return y;
    }
    return end - 1;
}

TEST_P(HostLoop, ResetThenBytesFromAnotherPositionResynchroniseAtTheNextFrame)
{
    SKIP_WITHOUT_CONFORMANCE();
    const bytes stream = read_conformance_stream(GetParam());
    const std::vector<size_t> starts = frame_positions(stream);
    ASSERT_GE(starts.size(), 10u);
    const size_t n = starts.size();

    // Stop in the middle of one frame, go on in the middle of another, once
    // forward and once back.
    for (const auto& jump : {std::pair<size_t, size_t>{n * 2 / 5, n * 7 / 10}, {n * 3 / 5, n / 10}}) {
        SCOPED_TRACE("frames " + std::to_string(jump.first) + " to " + std::to_string(jump.second));
        const size_t stop = starts[jump.first] + 37;
        const size_t resume = clean_position_inside(stream, starts, jump.second);

        decoder_ptr d = started_decoder(stream);
        audio_stream* s = d.get();
        std::vector<int16_t> before;
        // Small pieces and a small buffer, so that bytes and PCM are held.
        for (size_t pos = 0; pos < stop;) {
            const size_t piece = std::min<size_t>(700, stop - pos);
            const decode_call call = decode_into(s, before, 3000, stream.data() + pos, static_cast<uint32_t>(piece));
            pos += static_cast<size_t>(call.consumed);
            ASSERT_TRUE(call.consumed > 0 || call.stored > 0) << "no progress at byte " << pos;
        }
        ASSERT_EQ(reset_audio_decoder(s), 0);
        std::vector<int16_t> after;
        decode_whole(s, after, 3000, slice(stream, resume, stream.size() - resume));

        const size_t next = starts[jump.second + 1];
        EXPECT_TRUE(after == reference_pcm(slice(stream, next, stream.size() - next)));
    }
}

std::string stream_name(const ::testing::TestParamInfo<conformance_stream>& info)
{
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Streams, HostLoop, ::testing::ValuesIn(conformance_streams()), stream_name);

}  // namespace

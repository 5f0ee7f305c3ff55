// SPDX-License-Identifier: BSD-2-Clause
// PES packets with header data of many lengths, cut anywhere (inside the
// fixed header, inside the header data, inside the payload), lost, or mixed
// with packets of other streams, pushed one packet at a time as a host
// demultiplexing a program stream does. What reaches the decoder is the
// payload that was not lost, plus whatever the filter cannot recognise as a
// header; the PCM is that of decoding those bytes as one elementary stream.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/damage.h"
#include "support/frame_walk.h"
#include "ro3dizorev.h"
#include "support/host_loop.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

using packet = std::vector<uint8_t>;

packet pes_header(uint8_t stream_id, size_t payload, size_t data_length, keyed_draw& r)
{
    const size_t after_length = 3 + data_length + payload;
    packet p = {0x00, 0x00, 0x01, stream_id, static_cast<uint8_t>(after_length >> 8),
                static_cast<uint8_t>(after_length & 0xFF), 0x81, 0x80, static_cast<uint8_t>(data_length)};
    for (size_t i = 0; i < data_length; ++i)
        p.push_back(static_cast<uint8_t>(r.below(256)));  // time stamps, stuffing: anything
    return p;
}

struct pes_damage {
    const char* name;
    uint32_t cut_one_in;      // 0: no packet is cut
    uint32_t lose_one_in;     // 0: no packet is lost
    uint32_t foreign_one_in;  // 0: no packet of another stream
    bool end_inside_header;   // the last packet is cut inside its header
};

const pes_damage pes_damages[] = {
    {"WholePackets", 0, 0, 0, false},
    {"CutPackets", 3, 0, 0, false},
    {"CutAndLostPackets", 4, 5, 0, false},
    {"CutPacketsAmongOtherStreams", 3, 0, 4, false},
    {"LastPacketEndsInsideItsHeader", 3, 0, 0, true},
};

// Packets of the stream, damaged as `d` says.
std::vector<packet> packetise(const std::vector<uint8_t>& es, const pes_damage& d, uint32_t key)
{
    static const size_t data_lengths[] = {0, 5, 10, 255, 1, 31, 128};
    keyed_draw r(key);
    std::vector<packet> packets;
    size_t pos = 0;
    while (pos < es.size()) {
        if (d.foreign_one_in && r.below(d.foreign_one_in) == 0) {
            const std::vector<uint8_t> video = random_bytes(r.below(1000), 50 + r.below(500));
            packet p = pes_header(static_cast<uint8_t>(0xE0 + r.below(16)), video.size(), 5, r);
            p.insert(p.end(), video.begin(), video.end());
            packets.push_back(p);
        }
        const size_t n = std::min<size_t>(es.size() - pos, 1 + r.below(3000));
        packet p = pes_header(static_cast<uint8_t>(0xC0 + r.below(32)), n, data_lengths[r.below(7)], r);
        p.insert(p.end(), es.begin() + static_cast<std::ptrdiff_t>(pos),
                 es.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        if (d.lose_one_in && packets.size() > 2 && r.below(d.lose_one_in) == 0)
            continue;
        if (d.cut_one_in && packets.size() > 2 && r.below(d.cut_one_in) == 0)
            p.resize(1 + r.below(static_cast<uint32_t>(p.size() - 1)));
        packets.push_back(p);
    }
    if (d.end_inside_header) {
        packet& last = packets.back();
        last.resize(std::min<size_t>(last.size(), 9 + last[8] / 2));
    }
    return packets;
}

struct filtered {
    std::vector<uint8_t> bytes;  // what reaches the staging buffer
    bool flushed;                // no header bytes are still to be skipped at the end
};

// What the filter passes on when every packet is pushed from its start: a
// header is recognised only there, from nine bytes on, and skipped in full
// even where it runs into the next packet.
filtered filter_packets(const std::vector<packet>& packets)
{
    filtered f{{}, true};
    size_t skip = 0;
    for (const packet& p : packets) {
        if (skip >= p.size()) {
            skip -= p.size();
            continue;
        }
        const uint8_t* q = p.data() + skip;
        const size_t m = p.size() - skip;
        skip = 0;
        if (m >= 9 && q[0] == 0 && q[1] == 0 && q[2] == 1 && q[3] >= 0xC0 && q[3] <= 0xDF) {
            const size_t header = 9 + q[8];
            if (header >= m) {
                skip = header - m;
                continue;
            }
            q += header;
        }
        f.bytes.insert(f.bytes.end(), q, p.data() + p.size());
    }
    f.flushed = skip == 0;
    return f;
}

struct pes_case {
    const char* name;
    stream_source source;
};

void PrintTo(const pes_case& c, std::ostream* os)
{
    *os << c.name;
}

const pes_case pes_cases[] = {
    {"LayerII", conformance_source("l2-fl16")},
    {"LayerI", conformance_source("l1-fl7")},
    {"EncoderLayerII", encoder_source(short_encoding(44100, 'j', 160))},
    {"FreeFormat", encoder_source(short_encoding(32000, 's', 250, false, true))},
};

class PesPackets : public ::testing::TestWithParam<pes_case> {};

TEST_P(PesPackets, DecodeAsThePayloadThatReachesTheDecoder)
{
    if (!GetParam().source.available())
        GTEST_SKIP() << "needs the conformance streams (" << conformance_dir_tried() << ") or the encoder (twolame)";
    const std::vector<uint8_t> es = GetParam().source.bytes();
    for (const pes_damage& d : pes_damages) {
        for (uint32_t key = 1; key <= 3; ++key) {
            SCOPED_TRACE(std::string(d.name) + ", key " + std::to_string(key));
            const std::vector<packet> packets = packetise(es, d, key);
            const filtered f = filter_packets(packets);
            const frame_walk walk = walk_frames(f.bytes, f.flushed);
            ASSERT_TRUE(walk.started);
            ASSERT_FALSE(walk.reached_end);
            // A host that pushes one packet at a time and passes its
            // unconsumed rest again, then flushes until no PCM comes.
            const host_result decoded = decode_pes_packets(packets, random_sizes(key, 0, 9000), f.bytes);
            EXPECT_TRUE(decoded.started);
            const std::vector<int16_t>& pcm = decoded.pcm;
            EXPECT_EQ(pcm.size(), walk.total_samples);
            if (walk.overran)
                continue;
            // Without a flush the frames that wait for one are missing; the
            // rest is the decode of the passed bytes.
            std::vector<int16_t> expected = decode_in_one_piece(f.bytes, walk_frames(f.bytes)).pcm;
            expected.resize(std::min(expected.size(), walk.total_samples));
            EXPECT_TRUE(pcm == expected);
            if (d.cut_one_in == 0 && d.lose_one_in == 0 && d.foreign_one_in == 0) {
                EXPECT_TRUE(f.bytes == es) << "whole packets carry the stream unchanged";
            }
        }
    }
}

std::string case_name(const ::testing::TestParamInfo<pes_case>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Pes, PesPackets, ::testing::ValuesIn(pes_cases), case_name);

}  // namespace

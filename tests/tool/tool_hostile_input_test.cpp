// SPDX-License-Identifier: BSD-2-Clause
// Hostile input: whatever its length and structure, the tool's memory stays
// below a stated bound, and an endless input without audio ends. Each input
// is made on the fly and streamed through a pipe, a few hundred megabytes
// where the tool reads that far.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "support/damage.h"
#include "support/encoder_streams.h"
#include "support/host_loop.h"
#include "ffmpeg_fixtures.h"
#include "support/stream_muxers.h"
#include "tool_runner.h"

using namespace testing_support;
using namespace tool_testing;

namespace {

// The bound the README states for the tool's resident memory.
constexpr long memory_bound_kib = 64 * 1024;
const std::string nothing_found = "no MPEG audio frame found in the first 67108864 bytes";

// Sanitizers keep freed memory and shadow memory of their own: the bound is
// for the tool as users run it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool measured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool measured = false;
#else
constexpr bool measured = true;
#endif
#else
constexpr bool measured = true;
#endif

using producer = std::function<size_t(uint8_t*, size_t)>;

// `total` bytes made by `fill`, which is given the offset of each chunk.
producer sized(uint64_t total, std::function<void(uint8_t*, size_t, uint64_t)> fill)
{
    auto done = std::make_shared<uint64_t>(0);
    return [=](uint8_t* b, size_t cap) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(cap, total - *done));
        fill(b, n, *done);
        *done += n;
        return n;
    };
}

// A byte pattern that repeats, from a given start, as a stream of `total` bytes.
producer repeating(const bytes& head, const bytes& body, uint64_t total)
{
    return sized(total, [=](uint8_t* b, size_t n, uint64_t at) {
        for (size_t i = 0; i < n; ++i, ++at)
            b[i] = at < head.size() ? head[at] : body[(at - head.size()) % body.size()];
    });
}

// 188-byte transport packets of one PID whose payload comes from `payload`:
// the first packet starts a unit.
struct transport_packetizer {
    int pid;
    int counter = 0;

    void packet(uint8_t* out, const uint8_t* payload, bool unit_start)
    {
        out[0] = 0x47;
        out[1] = static_cast<uint8_t>((unit_start ? 0x40 : 0) | (pid >> 8));
        out[2] = static_cast<uint8_t>(pid & 0xFF);
        out[3] = static_cast<uint8_t>(0x10 | (counter++ & 0x0F));
        std::memcpy(out + 4, payload, 184);
    }
};

// One audio PES packet without a length (0: unbounded), whose payload is
// `es` over and over: one unit start and then nothing but its payload.
producer endless_audio_pes(const bytes& es, uint64_t total)
{
    auto ts = std::make_shared<transport_packetizer>(transport_packetizer{0x101});
    auto pos = std::make_shared<uint64_t>(0);
    auto first = std::make_shared<bool>(true);
    return [=](uint8_t* b, size_t cap) {
        size_t n = 0;
        for (; n + 188 <= cap && *pos < total; n += 188) {
            uint8_t payload[184];
            size_t k = 0;
            if (*first) {
                const uint8_t header[] = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x80, 0x00, 0x00};
                std::memcpy(payload, header, sizeof header);
                k = sizeof header;
            }
            for (; k < 184; ++k, ++*pos)
                payload[k] = es[*pos % es.size()];
            ts->packet(b + n, payload, *first);
            *first = false;
        }
        return n;
    };
}

// Audio PES packets of many PIDs in turn, each PID's packets without a
// length, their payloads taken from `payload(pid, offset)`.
producer many_audio_pids(int first_pid, int last_pid, uint64_t per_pid, std::function<uint8_t(int, uint64_t)> payload)
{
    struct state {
        std::vector<transport_packetizer> pids;
        uint64_t at = 0;  // payload bytes of each PID so far
        size_t next = 0;
    };
    auto st = std::make_shared<state>();
    for (int pid = first_pid; pid <= last_pid; ++pid)
        st->pids.push_back({pid});
    return [=](uint8_t* b, size_t cap) {
        size_t n = 0;
        while (n + 188 <= cap && st->at < per_pid) {
            transport_packetizer& ts = st->pids[st->next];
            uint8_t p[184];
            size_t k = 0;
            const bool start = st->at == 0;
            if (start) {
                const uint8_t header[] = {0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x80, 0x00, 0x00};
                std::memcpy(p, header, sizeof header);
                k = sizeof header;
            }
            for (uint64_t o = st->at; k < 184; ++k, ++o)
                p[k] = payload(ts.pid, o);
            ts.packet(b + n, p, start);
            n += 188;
            if (++st->next == st->pids.size()) {
                st->next = 0;
                st->at += start ? 175 : 184;
            }
        }
        return n;
    };
}

encoder_options one_second()
{
    encoder_options o;
    o.sample_rate = 48000;
    o.bitrate = 192;
    return o;
}

struct hostile_case {
    const char* name;
    std::vector<std::string> args;
    std::function<producer()> input;
    int status;
    std::string message;  // the line on standard error without the program and file
    bool needs_encoder = false;
    bool needs_libavformat = false;  // read through libavformat, which a build without it refuses at once
};

void PrintTo(const hostile_case& c, std::ostream* os)
{
    *os << c.name;
}

const std::vector<std::string> decode_raw = {"decode", "-q", "-f", "raw", "-", "-o", "-"};
const std::vector<std::string> info_json = {"info", "--json", "-"};
constexpr uint64_t megabytes = 1u << 20;

const hostile_case hostile_cases[] = {
    {"EndlessZeros", decode_raw, [] { return repeating({}, {0x00}, 200 * megabytes); }, 1, nothing_found},
    {"EndlessLookalikeWords", info_json,
     [] { return repeating({}, {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFE, 0x90, 0x04, 0x12}, 200 * megabytes); }, 1,
     nothing_found},
    {"ProgramStreamOfEmptyAudioPackets", decode_raw,
     [] {
         return repeating({0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8},
                          {0x00, 0x00, 0x01, 0xC0, 0x00, 0x03, 0x80, 0x00, 0x00}, 200 * megabytes);
     },
     1, nothing_found},
    {"TransportSyncThenGarbage", info_json,
     [] {
         bytes head;
         for (int i = 0; i < 5; ++i) {
             const uint8_t null_packet[4] = {0x47, 0x1F, 0xFF, 0x10};
             head.insert(head.end(), null_packet, null_packet + 4);
             head.insert(head.end(), 184, 0xFF);
         }
         return repeating(head, random_bytes(51, 65521), 200 * megabytes);
     },
     1, nothing_found},
    {"EveryPidAnAudioStream", info_json,
     [] {
         const bytes es = encoder_stream(one_second());
         return many_audio_pids(0x20, 0x1FFE, 576, [es](int, uint64_t at) { return es[at % 576]; });
     },
     0, "", true},
    {"LyricsWithoutEndInManyStreams", info_json,
     [] {
         const std::string begin = "LYRICSBEGIN";
         return many_audio_pids(0x100, 0x140, 4 * megabytes, [begin](int, uint64_t at) {
             return at < begin.size() ? static_cast<uint8_t>(begin[at]) : static_cast<uint8_t>('x');
         });
     },
     1, nothing_found},
    {"Id3v2TagOfAQuarterGigabyte", decode_raw,
     [] { return repeating({'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, {0xFF, 0xFB, 0x90, 0x64}, 200 * megabytes); },
     1, nothing_found},
    {"LyricsWithoutEnd", decode_raw,
     [] {
         const std::string begin = "LYRICSBEGIN";
         return repeating(bytes(begin.begin(), begin.end()), {'L', 'Y', 'R', 0xFF, 0xFD}, 200 * megabytes);
     },
     1, nothing_found},
    {"AudioPesWithoutLength", info_json,
     [] { return endless_audio_pes(encoder_stream(one_second()), 96 * megabytes); }, 0, "", true},
    {"LongElementaryStream", info_json,
     [] {
         const bytes es = encoder_stream(one_second());
         return repeating({}, es, es.size() * 3000);
     },
     0, "", true},
    // The containers read through libavformat, with their own libraries of
    // some 28 MiB in memory: sizes written in the file are not memory
    // taken, and the search for audio ends as in every other container.
    {"MatroskaBlockOfAGigabyte", info_json,
     [] {
         bytes head = matroska_open_cluster("A_MPEG/L2");
         const bytes block = matroska_block_header(1, 1u << 30);
         head.insert(head.end(), block.begin(), block.end());
         return repeating(head, {0xFF, 0xFD, 0x90, 0x04}, 200 * megabytes);
     },
     1, nothing_found, false, true},
    {"MatroskaBlocksOfAnotherTrack", decode_raw,
     [] {
         bytes block = matroska_block_header(2, 60004);
         block.resize(block.size() + 60000, 0xFF);
         return repeating(matroska_open_cluster("A_MPEG/L2"), block, 200 * megabytes);
     },
     1, nothing_found, false, true},
    {"Mp4ListingSixtyMillionSamples", info_json,
     [] {
         bytes head = mp4_listing(100, 600000);
         const bytes media = iso_box("mdat", {});
         head.insert(head.end(), media.begin(), media.end() - 8);
         head.insert(head.end(), {0, 0, 0, 0, 'm', 'd', 'a', 't'});  // to the end
         return repeating(head, {0xFF, 0xFD, 0x90, 0x04}, 200 * megabytes);
     },
     1, "an MP4 file whose index lists 60000000 samples, more than libavformat may hold of an index here (28 MiB)",
     false, true},
    {"AviChunkOfTwoGigabytes", decode_raw,
     [] {
         bytes head = avi_open_movi(0x0050);
         head.insert(head.end(), {'0', '0', 'w', 'b', 0xF0, 0xFF, 0xFF, 0x7F});
         return repeating(head, {0xFF, 0xFD, 0x90, 0x04}, 200 * megabytes);
     },
     1, "an AVI file that libavformat cannot read: it would take a block of more than the 24 MiB that libavformat may "
        "allocate at once here",
     false, true},
    {"AviChunksOfAnotherStream", info_json,
     [] {
         bytes chunk = {'0', '1', 'd', 'c', 0x60, 0xEA, 0x00, 0x00};  // 60000 bytes
         chunk.resize(chunk.size() + 60000, 0xFF);
         return repeating(avi_open_movi(0x0050), chunk, 200 * megabytes);
     },
     1, nothing_found, false, true},
};

class HostileInput : public ::testing::TestWithParam<hostile_case> {};

TEST_P(HostileInput, MemoryStaysBoundedAndTheToolEnds)
{
    const hostile_case& c = GetParam();
    if (c.needs_encoder)
        SKIP_WITHOUT_ENCODER();
    if (c.needs_libavformat && !tool_reads_libavformat())
        GTEST_SKIP() << "the tool is built without libavformat";
    const tool_run r = run_tool_generated(c.args, c.input());
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.message.empty()) {
        EXPECT_EQ(r.err, "ro3dizorev: standard input: " + c.message + "\n");
    }
    if (measured) {
        EXPECT_LT(r.peak_kib, memory_bound_kib) << "resident set in KiB";
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostileInput, ::testing::ValuesIn(hostile_cases),
                         [](const ::testing::TestParamInfo<hostile_case>& info) { return std::string(info.param.name); });

}  // namespace

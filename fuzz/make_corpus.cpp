// SPDX-License-Identifier: BSD-2-Clause
// Writes the starting corpus of the fuzz targets:
//
//     make_corpus OUTDIR [STREAM...]
//
// into OUTDIR/entry_points, OUTDIR/bitstream, OUTDIR/pes and
// OUTDIR/containers (each stream in every container the tool reads, with
// tags); and, for the
// encoder that makes some of those streams, a test signal:
//
//     make_corpus --signal FILE RATE CHANNELS SECONDS
//
// (raw signed 16-bit little-endian samples, interleaved). The streams are
// a few frames of each layer and mode made here (stereo, joint stereo with
// every bound, dual and single channel, every Layer II table, protected and
// unprotected, padded, free format, and Layer III headers), plus the first
// bytes of every STREAM file given (encoder-made or conformance streams).
// Each stream is joined with a few schedules of its target.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "interface/frame_pipeline.h"
#include "fuzz_input.h"
#include "interface/audio_stream.h"
#include "layers/alloc_tables.h"
#include "support/bit_writer.h"
#include "support/stream_muxers.h"
#include "support/tag_builders.h"

using fuzzing::join_input;
using testing_support::bit_writer;

namespace {

struct draw {
    uint64_t state;

    uint32_t below(uint32_t n)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33) % n;
    }
};

struct stream_recipe {
    const char* name;
    int layer;             // 1, 2 or 3
    bool crc;
    int bitrate_index;     // 0: free format
    int sample_rate_index;
    int mode;              // 0 stereo, 1 joint, 2 dual, 3 single
    int free_length;       // bytes of a free-format frame
};

const stream_recipe recipes[] = {
    {"l1-44k-stereo-crc", 1, true, 12, 0, 0, 0},
    {"l1-48k-joint", 1, false, 6, 1, 1, 0},
    {"l1-32k-mono", 1, false, 2, 2, 3, 0},
    {"l1-44k-dual-crc", 1, true, 8, 0, 2, 0},
    {"l1-44k-free-crc", 1, true, 0, 0, 0, 400},
    {"l2-48k-stereo-table27", 2, false, 10, 1, 0, 0},
    {"l2-44k-mono-table27-crc", 2, true, 4, 0, 3, 0},
    {"l2-44k-stereo-table8", 2, false, 4, 0, 0, 0},
    {"l2-32k-stereo-table12-crc", 2, true, 4, 2, 0, 0},
    {"l2-44k-stereo-table30", 2, false, 12, 0, 0, 0},
    {"l2-48k-joint-crc", 2, true, 14, 1, 1, 0},
    {"l2-48k-joint-table8", 2, false, 3, 1, 1, 0},
    {"l2-32k-free", 2, false, 0, 2, 0, 1000},
    {"l3-48k-stereo", 3, false, 9, 1, 0, 0},
};

uint32_t header_word(const stream_recipe& r, int mode_extension, int padding)
{
    const uint32_t layer_code = static_cast<uint32_t>(4 - r.layer);
    return 0xFFF00000u | 1u << 19 | layer_code << 17 | (r.crc ? 0u : 1u) << 16 |
           static_cast<uint32_t>(r.bitrate_index) << 12 | static_cast<uint32_t>(r.sample_rate_index) << 10 |
           static_cast<uint32_t>(padding) << 9 | static_cast<uint32_t>(r.mode) << 6 |
           static_cast<uint32_t>(mode_extension) << 4 | 0x4u;
}

uint32_t crc16(const std::vector<uint8_t>& bytes, size_t from_bit, size_t to_bit, uint32_t header)
{
    uint32_t crc = 0xFFFF;
    auto feed = [&crc](uint32_t bit) {
        const uint32_t carry = (crc >> 15) & 1u;
        crc = (crc << 1) & 0xFFFFu;
        if (carry != bit)
            crc ^= 0x8005u;
    };
    for (int i = 15; i >= 0; --i)
        feed((header >> i) & 1u);
    for (size_t b = from_bit; b < to_bit; ++b)
        feed((bytes[b / 8] >> (7 - b % 8)) & 1u);
    return crc;
}

// Pads the frame to its length and, when it is protected, writes the check
// word over the protected bits: the header's last 16 and those from
// `side_from` to `side_to`.
std::vector<uint8_t> finish_frame(bit_writer& bw, size_t length, bool crc, uint32_t w, size_t side_from, size_t side_to)
{
    bw.pad_to(length);
    if (crc) {
        const uint32_t check = crc16(bw.bytes, side_from, side_to, w);
        bw.bytes[4] = static_cast<uint8_t>(check >> 8);
        bw.bytes[5] = static_cast<uint8_t>(check);
    }
    return bw.bytes;
}

// One frame with random side information and samples that fit its length.
std::vector<uint8_t> make_frame(audio_stream* scratch, const stream_recipe& r, uint32_t w, bool first, draw& d)
{
    const int32_t accepted = take_frame_header(scratch, w, first ? 1 : 0);
    (void)accepted;
    const audio_header& h = scratch->audio_header;
    const size_t length = r.bitrate_index == 0 ? static_cast<size_t>(r.free_length) : static_cast<size_t>(h.frame_bytes);
    bit_writer bw;
    bw.put(w, 32);
    if (r.crc)
        bw.put(0, 16);
    const size_t side_from = bw.bytes.size() * 8;
    long budget = static_cast<long>(8 * length) - static_cast<long>(side_from) - 64;
    int alloc[2][32] = {};
    const int channels = h.channels;

    if (r.layer == 1) {
        budget -= 4 * (32 + (h.jsbound < 32 ? h.jsbound : 32) * (channels - 1));
        for (int sb = 0; sb < 32; ++sb) {
            const int coded = sb < h.jsbound ? channels : 1;
            for (int ch = 0; ch < coded; ++ch) {
                const int a = static_cast<int>(d.below(5));
                const long cost = a ? 6L * (sb < h.jsbound ? 1 : channels) + 12L * (a + 1) : 0;
                if (a && cost <= budget) {
                    alloc[ch][sb] = a;
                    budget -= cost;
                }
            }
            if (coded < channels)
                alloc[1][sb] = alloc[0][sb];
        }
        for (int sb = 0; sb < 32; ++sb)
            for (int ch = 0; ch < (sb < h.jsbound ? channels : 1); ++ch)
                bw.put(static_cast<uint32_t>(alloc[ch][sb]), 4);
        const size_t side_to = bw.bytes.size() * 8 - static_cast<size_t>((8 - bw.used_bits) % 8);
        for (int sb = 0; sb < 32; ++sb)
            for (int ch = 0; ch < channels; ++ch)
                if (alloc[ch][sb])
                    bw.put(d.below(63), 6);
        for (int g = 0; g < 12; ++g)
            for (int sb = 0; sb < 32; ++sb)
                for (int ch = 0; ch < (sb < h.jsbound ? channels : 1); ++ch)
                    if (alloc[ch][sb])
                        bw.put(d.below((2u << alloc[ch][sb]) - 1), alloc[ch][sb] + 1);
        return finish_frame(bw, length, r.crc, w, side_from, side_to);
    }
    if (r.layer == 3) {
        bw.pad_to(length);
        return bw.bytes;
    }

    const alloc_row* table = alloc_table_of(&h);
    const int bound = h.jsbound < h.sblimit ? h.jsbound : h.sblimit;
    for (int sb = 0; sb < h.sblimit; ++sb)
        budget -= table[sb][0].bits * (sb < bound ? channels : 1);
    int scfsi[2][32] = {};
    for (int sb = 0; sb < h.sblimit; ++sb) {
        const int coded = sb < bound ? channels : 1;
        const int nbal = table[sb][0].bits;
        for (int ch = 0; ch < coded; ++ch) {
            const int a = static_cast<int>(d.below(nbal >= 2 ? 4u : 1u));
            if (!a)
                continue;
            const alloc_entry& e = table[sb][a];
            const int sharing = sb < bound ? 1 : channels;
            const long cost = sharing * (2L + 18) + 12L * (e.grouping == 3 ? 3 * e.bits : e.bits);
            if (cost <= budget) {
                alloc[ch][sb] = a;
                budget -= cost;
            }
        }
        if (coded < channels)
            alloc[1][sb] = alloc[0][sb];
    }
    for (int sb = 0; sb < h.sblimit; ++sb)
        for (int ch = 0; ch < (sb < bound ? channels : 1); ++ch)
            bw.put(static_cast<uint32_t>(alloc[ch][sb]), table[sb][0].bits);
    for (int sb = 0; sb < h.sblimit; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (alloc[ch][sb]) {
                scfsi[ch][sb] = static_cast<int>(d.below(4));
                bw.put(static_cast<uint32_t>(scfsi[ch][sb]), 2);
            }
    const size_t side_to = bw.bytes.size() * 8 - static_cast<size_t>((8 - bw.used_bits) % 8);
    for (int sb = 0; sb < h.sblimit; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (alloc[ch][sb]) {
                const int n = scfsi[ch][sb] == 0 ? 3 : scfsi[ch][sb] == 2 ? 1 : 2;
                for (int i = 0; i < n; ++i)
                    bw.put(d.below(63), 6);
            }
    for (int g = 0; g < 12; ++g) {
        for (int sb = 0; sb < h.sblimit; ++sb) {
            for (int ch = 0; ch < (sb < h.jsbound ? channels : 1); ++ch) {
                if (!alloc[ch][sb])
                    continue;
                const alloc_entry& e = table[sb][alloc[ch][sb]];
                const uint32_t steps = static_cast<uint32_t>(e.steps);
                if (e.grouping == 3)
                    for (int i = 0; i < 3; ++i)
                        bw.put(d.below(steps), e.bits);
                else
                    bw.put(d.below(steps * steps * steps), e.bits);
            }
        }
    }
    return finish_frame(bw, length, r.crc, w, side_from, side_to);
}

std::vector<uint8_t> make_stream(const stream_recipe& r, uint32_t key)
{
    audio_stream* scratch = open_VADIdu_Audio_stream();
    draw d{key};
    std::vector<uint8_t> s;
    for (int f = 0; f < 5; ++f) {
        // Joint stereo goes through every bound; every third frame is padded.
        const int padding = r.bitrate_index != 0 && f % 3 == 2 ? 1 : 0;
        const std::vector<uint8_t> frame = make_frame(scratch, r, header_word(r, f % 4, padding), f == 0, d);
        s.insert(s.end(), frame.begin(), frame.end());
    }
    free_audio_decoder(scratch);
    return s;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<uint8_t> read_start(const char* path, size_t most)
{
    std::vector<uint8_t> bytes(most);
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::perror(path);
        std::exit(1);
    }
    bytes.resize(std::fread(bytes.data(), 1, most, f));
    std::fclose(f);
    return bytes;
}

// Schedules of the entry-point target (see fuzz_entry_points.cpp): the first
// byte picks the allocator (bit 0) and the code path (the bits above), then
// come operations and their arguments.
const std::vector<std::vector<uint8_t>> entry_point_schedules = {
    {5, 1, 255, 1, 255, 4, 4},                                     // two large pieces, flushes
    {2, 2, 100, 0, 0, 40, 0, 200, 0, 90, 3, 0, 255, 5, 0, 30, 4},  // small pieces, 100-byte buffer, reset
    {1, 2, 0xA1, 0x0F, 1, 10, 0, 7, 3, 6, 1, 40, 2, 0, 0, 3, 4},   // odd capacity, start again, no room
};

// Programs of the bitstream target (see fuzz_bitstream.cpp): the size of the
// first range, then reader operations.
std::vector<uint8_t> bitstream_program(uint32_t first_range)
{
    std::vector<uint8_t> p = {static_cast<uint8_t>(first_range), static_cast<uint8_t>(first_range >> 8)};
    const std::vector<uint8_t> frame = {0x80, 0xE1, 0x61, 16, 4, 4, 4, 4, 6, 6, 6, 2, 5, 0x60, 0x80, 0xE0,
                                        0x61, 25, 25, 0x45, 0x60, 0xA3, 0x20, 0x80, 0xE0, 0x61, 32, 0x80};
    for (int i = 0; i < 6; ++i)
        p.insert(p.end(), frame.begin(), frame.end());
    return p;
}

// Controls of the PES target (see fuzz_pes.cpp): the code path, then one
// packet at a time: payload size, stream id, header data length, length
// field, fill, fate, capacity, split points.
std::vector<uint8_t> pes_control(uint32_t path, uint32_t payload, uint32_t data_length, uint32_t split)
{
    std::vector<uint8_t> c = {static_cast<uint8_t>(2 * path)};
    for (int i = 0; i < 12; ++i) {
        const uint8_t fate = i == 5 ? 8 : 200;  // one packet lost
        c.insert(c.end(), {static_cast<uint8_t>(payload), static_cast<uint8_t>(payload >> 8), static_cast<uint8_t>(i),
                           static_cast<uint8_t>(data_length + i), 0, 0, fate, 0, static_cast<uint8_t>(100), 1,
                           static_cast<uint8_t>(split), 0});
    }
    return c;
}

// Controls of the containers target (see fuzz_containers.cpp): the container
// found from the content, then the sizes of the pieces read.
std::vector<uint8_t> container_control(uint32_t piece)
{
    std::vector<uint8_t> c = {0x80};
    for (int i = 0; i < 40; ++i) {
        const uint32_t n = (piece * (i + 1)) % 2999;
        c.insert(c.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
    }
    return c;
}

// The stream in every container the tool reads.
std::vector<std::pair<std::string, std::vector<uint8_t>>> in_containers(const std::vector<uint8_t>& s)
{
    using namespace testing_support;
    std::vector<uint8_t> tagged = id3v2_tag(3, std::vector<uint8_t>(s.begin(), s.begin() + std::min<size_t>(s.size(), 500)));
    tagged.insert(tagged.end(), s.begin(), s.end());
    const std::vector<uint8_t> tail = id3v1_tag();
    tagged.insert(tagged.end(), tail.begin(), tail.end());
    return {
        {"tagged", tagged},
        {"program", program_stream({s}, 700)},
        {"system", system_stream({s}, 700)},
        {"transport", transport_stream({s})},
        {"m2ts", m2ts(transport_stream({s}))},
        {"wave", riff_file("WAVE", {{"fmt ", wave_format(0x0050, 2, 44100)}, {"bext", std::vector<uint8_t>(64, 0x20)},
                                    {"data", s}})},
        {"cdxa", video_cd_file(system_stream({s}, 700), 2)},
    };
}

}  // namespace

// Two tones per channel, slowly swept, and a little noise.
std::vector<uint8_t> test_signal(int rate, int channels, double seconds)
{
    const double pi = 3.14159265358979323846;
    draw d{12345};
    std::vector<uint8_t> raw;
    const long frames = static_cast<long>(seconds * rate);
    for (long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int ch = 0; ch < channels; ++ch) {
            const double f = ch == 0 ? 440.0 : 660.0;
            const double v = 8000.0 * std::sin(2 * pi * f * t) + 3000.0 * std::sin(2 * pi * (3000.0 + 2000.0 * t) * t) +
                             static_cast<double>(d.below(600)) - 300.0;
            const auto u = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
            raw.push_back(static_cast<uint8_t>(u & 0xFF));
            raw.push_back(static_cast<uint8_t>(u >> 8));
        }
    }
    return raw;
}

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--signal") {
        write_file(argv[2], test_signal(std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5])));
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [STREAM...]\n       %s --signal FILE RATE CHANNELS SECONDS\n",
                     argv[0], argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    for (const char* sub : {"", "/entry_points", "/bitstream", "/pes", "/containers"})
        mkdir((out + sub).c_str(), 0755);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> streams;
    uint32_t key = 1;
    for (const stream_recipe& r : recipes)
        streams.emplace_back(r.name, make_stream(r, key++));
    for (int i = 2; i < argc; ++i) {
        std::string name = argv[i];
        name = name.substr(name.find_last_of('/') + 1);
        streams.emplace_back(name, read_start(argv[i], 6000));
    }

    for (const auto& [name, stream] : streams) {
        for (size_t i = 0; i < entry_point_schedules.size(); ++i)
            write_file(out + "/entry_points/" + name + "-" + std::to_string(i), join_input(stream, entry_point_schedules[i]));
        write_file(out + "/bitstream/" + name, join_input(stream, bitstream_program(700)));
        write_file(out + "/pes/" + name + "-whole", join_input(stream, pes_control(2, 1500, 5, 0)));
        write_file(out + "/pes/" + name + "-split", join_input(stream, pes_control(1, 700, 0, 7)));
        write_file(out + "/containers/" + name, join_input(stream, container_control(997)));
        for (const auto& [container, bytes] : in_containers(stream))
            write_file(out + "/containers/" + name + "-" + container, join_input(bytes, container_control(331)));
    }
    std::printf("%zu streams written to %s\n", streams.size(), out.c_str());
    return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
// Writes the conformance streams in every container the tool reads, made by
// the tool tests' own muxers and tag builders, so that two builds of the tool
// can be given the same files and their output compared:
//   container_files CONFORMANCE_DIR OUT_DIR
// Each file is named STREAM.KIND.EXT; a file of two audio streams (KIND
// ending in "2") has the stream and the next one in the list after it.
// Files named refused-* are inputs the tool must refuse, for its error
// paths (Matroska, MP4 and AVI files among them, for a build without
// libavformat). Prints the names of the files written, one a line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "support/stream_muxers.h"
#include "support/tag_builders.h"

using namespace testing_support;

namespace {

const char* const streams[] = {"l1-fl1", "l1-fl2", "l1-fl3", "l1-fl4", "l1-fl5", "l1-fl6", "l1-fl7", "l1-fl8",
                               "l2-fl10", "l2-fl11", "l2-fl12", "l2-fl13", "l2-fl14", "l2-fl15", "l2-fl16"};

bool read_all(const std::string& path, bytes* b)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    b->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool write_all(const std::string& path, const bytes& b)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(f);
}

bytes join(std::initializer_list<bytes> parts)
{
    bytes all;
    for (const bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The stream's first frames, as a tag's picture might hold them.
bytes head_of(const bytes& es)
{
    return bytes(es.begin(), es.begin() + static_cast<std::ptrdiff_t>(es.size() < 3000 ? es.size() : 3000));
}

// The sampling rate and channels of the first header, for the WAVE fmt chunk.
void format_of(const bytes& es, int* rate, int* channels)
{
    static const int rates[] = {44100, 48000, 32000, 44100};
    *rate = rates[es.size() > 2 ? (es[2] >> 2) & 3 : 0];
    *channels = es.size() > 3 && (es[3] >> 6) == 3 ? 1 : 2;
}

// Ten frames of a header and zero bytes.
bytes frames_of(uint32_t header, size_t frame_bytes)
{
    bytes b;
    for (int i = 0; i < 10; ++i) {
        bytes f(frame_bytes, 0);
        for (int k = 0; k < 4; ++k)
            f[static_cast<size_t>(k)] = static_cast<uint8_t>(header >> (24 - 8 * k));
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: container_files CONFORMANCE_DIR OUT_DIR\n");
        return 2;
    }
    const std::string in = argv[1], out = std::string(argv[2]) + "/";
    std::vector<bytes> es;
    for (const char* s : streams) {
        bytes b;
        if (!read_all(in + "/" + s + ".bit", &b)) {
            std::fprintf(stderr, "container_files: %s/%s.bit cannot be read\n", in.c_str(), s);
            return 77;
        }
        es.push_back(b);
    }
    const size_t n = es.size();
    int failed = 0;
    auto put = [&](const std::string& name, const bytes& b) {
        if (!write_all(out + name, b)) {
            std::fprintf(stderr, "container_files: %s%s cannot be written\n", out.c_str(), name.c_str());
            failed = 1;
        }
        std::cout << name << "\n";
    };
    for (size_t i = 0; i < n; ++i) {
        const std::string s = streams[i];
        const bytes& a = es[i];
        const bytes& b = es[(i + 1) % n];
        int rate, channels;
        format_of(a, &rate, &channels);
        transport_options languages;
        languages.pids = {0x2B6, 0x44};
        languages.languages = {"deu", "eng"};
        transport_options no_tables;
        no_tables.tables = false;

        put(s + ".program.mpg", program_stream({a}));
        put(s + ".program2.mpg", program_stream({a, b}));
        put(s + ".system.mpg", system_stream({a}));
        put(s + ".transport.ts", transport_stream({a}));
        put(s + ".transport2.ts", transport_stream({a, b}, languages));
        put(s + ".notables.ts", transport_stream({a}, no_tables));
        put(s + ".bdav.m2ts", m2ts(transport_stream({a})));
        put(s + ".vcd1.dat", video_cd_file(system_stream({a}), 1));
        put(s + ".vcd2.dat", video_cd_file(system_stream({a}), 2));
        put(s + ".wave.wav", riff_file("WAVE", {{"fmt ", wave_format(0x0050, channels, rate)}, {"data", a}}));
        put(s + ".bwf.wav", riff_file("WAVE", {{"fmt ", wave_format(0x0050, channels, rate)},
                                               {"bext", bytes(602, 0x20)}, {"data", a}, {"LIST", head_of(a)}}));
        put(s + ".id3v2.mp2", join({id3v2_tag(3, head_of(a)), a}));
        put(s + ".id3v24.mp2", join({id3v2_tag(4, head_of(a), true), a, id3v1_tag()}));
        put(s + ".ape.mp2", join({apev2_tag(head_of(a), true), a, apev2_tag(head_of(a), false), id3v1_tag()}));
        put(s + ".lyrics.mp2", join({a, lyrics3_v1_tag("Good evening.\r\nHere is the news."), id3v1_tag()}));
        put(s + ".lyrics2.mp2", join({a, lyrics3_v2_tag(head_of(a)), id3v1_tag()}));
    }
    put("refused-text.mp2", bytes(5000, 'x'));
    put("refused-empty.mp2", {});
    put("refused-layer3.mp3", frames_of(0xFFFB9064u, 417));
    put("refused-lsf.mp3", frames_of(0xFFF38044u, 208));
    put("refused-mpeg25.mp3", frames_of(0xFFE348C0u, 288));
    put("refused-pcm.wav", riff_file("WAVE", {{"fmt ", wave_format(0x0001, 2, 44100)}, {"data", bytes(4000, 0)}}));
    put("refused-movie.avi", join({avi_open_movi(0x0050), frames_of(0xFFFDA400u, 576)}));
    put("refused-movie.mkv", join({ebml_head("matroska"), frames_of(0xFFFDA400u, 576)}));
    const std::string mp4_brand("isom\0\0\2\0isom", 12), quicktime_brand("qt  \0\0\2\0qt  ", 12);
    put("refused-movie.mp4", join({iso_box("ftyp", bytes(mp4_brand.begin(), mp4_brand.end())),
                                   iso_box("mdat", frames_of(0xFFFDA400u, 576))}));
    put("refused-movie.mov", join({iso_box("ftyp", bytes(quicktime_brand.begin(), quicktime_brand.end())),
                                   iso_box("mdat", frames_of(0xFFFDA400u, 576))}));
    return failed;
}

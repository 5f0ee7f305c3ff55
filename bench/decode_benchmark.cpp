// SPDX-License-Identifier: BSD-2-Clause
// ro3dizorev_bench: decoding speed through the public entry points.
//
//   ro3dizorev_bench [--runs N] [--piece BYTES] FILE...
//       decodes every file N times (after one run that is not counted), once
//       pushing the whole stream at once and once in pieces of BYTES (64 by
//       default), and prints per file the median speed as a multiple of real
//       time, nanoseconds per frame, the pieces/whole time ratio and a
//       checksum of the PCM.
//   ro3dizorev_path_bench [--runs N] [--piece BYTES] [--path NAME|all] FILE...
//       the same, with the library linked in, on the code path NAME (scalar,
//       sse2, avx2, avx512) or on every available one in turn (all, the
//       default); a path column is added.
//   ro3dizorev_bench signal RATE CHANNELS SECONDS OUT
//       writes the test signal the encoder-made material is made from, as
//       raw signed 16-bit little-endian PCM.
//   ro3dizorev_bench repeat IN SECONDS OUT
//       writes IN over and over until OUT holds at least SECONDS of audio.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_host.h"

#if defined(RO3DIZOREV_BENCH_CODE_PATHS)
#include "code_path/code_path.h"
#endif

namespace {

struct pcm_checksum {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a over the PCM bytes
};

void hash_pcm(void* context, const int16_t* pcm, uint32_t count)
{
    pcm_checksum* c = static_cast<pcm_checksum*>(context);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pcm);
    uint64_t h = c->hash;
    for (uint32_t i = 0; i < count; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    c->hash = h;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Seconds of one decode of the whole stream, PCM thrown away.
double time_decode(const std::vector<uint8_t>& stream, size_t piece, bench::decode_totals* totals)
{
    const auto t0 = std::chrono::steady_clock::now();
    *totals = bench::decode_stream(stream, piece, 1u << 16, nullptr, nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

std::string base_name(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Decodes the first readable file for a moment, so that the processor's
// clock has settled before the first measurement.
void warm_up(const std::vector<const char*>& files)
{
    for (const char* path : files) {
        bool ok = false;
        const std::vector<uint8_t> stream = bench::read_whole_file(path, &ok);
        if (!ok)
            continue;
        const auto t0 = std::chrono::steady_clock::now();
        bench::decode_totals ignored;
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() < 0.3)
            time_decode(stream, 0, &ignored);
        return;
    }
}

// `path_name` is printed first on every row when not null; the heading
// only when `heading` is set.
int run_benchmark(int runs, size_t piece, const std::vector<const char*>& files, const char* path_name, bool heading)
{
    warm_up(files);
    if (heading)
        std::printf("pieces/1: time pushing %zu-byte pieces over time pushing the whole stream at once\n", piece);
    if (heading && path_name)
        std::printf("%-7s ", "path");
    if (heading)
        std::printf("%-26s %5s %6s %2s %4s %7s %8s %10s %10s %8s  %s\n", "material", "layer", "Hz", "ch", "kbps",
                "frames", "audio s", "x realtime", "ns/frame", "pieces/1", "pcm checksum");
    int status = 0;
    for (const char* path : files) {
        bool ok = false;
        const std::vector<uint8_t> stream = bench::read_whole_file(path, &ok);
        if (!ok) {
            std::fprintf(stderr, "ro3dizorev_bench: %s: cannot read\n", path);
            status = 1;
            continue;
        }
        pcm_checksum whole_sum;
        const bench::decode_totals t = bench::decode_stream(stream, 0, 1u << 16, hash_pcm, &whole_sum);
        pcm_checksum piece_sum;
        bench::decode_stream(stream, piece, 1u << 16, hash_pcm, &piece_sum);
        if (!t.started || t.channels == 0) {
            std::fprintf(stderr, "ro3dizorev_bench: %s: no MPEG audio frame found\n", path);
            status = 1;
            continue;
        }
        if (piece_sum.hash != whole_sum.hash) {
            std::fprintf(stderr, "ro3dizorev_bench: %s: PCM differs between whole and %zu-byte pushes\n", path,
                         piece);
            status = 1;
        }

        std::vector<double> whole;
        std::vector<double> pieces;
        bench::decode_totals ignored;
        time_decode(stream, 0, &ignored);
        for (int i = 0; i < runs; ++i) {
            // Alternating keeps the ratio fair when the machine's speed drifts.
            whole.push_back(time_decode(stream, 0, &ignored));
            pieces.push_back(time_decode(stream, piece, &ignored));
        }
        const double per_channel = static_cast<double>(t.pcm_bytes) / 2.0 / t.channels;
        const double audio_seconds = per_channel / t.sample_rate;
        const double frames = per_channel / (t.layer == 1 ? 384.0 : 1152.0);
        const double w = median(whole);
        if (path_name)
            std::printf("%-7s ", path_name);
        std::printf("%-26s %5d %6d %2d %4d %7.0f %8.1f %10.1f %10.0f %8.3f  %016llx\n", base_name(path).c_str(),
                    t.layer, t.sample_rate, t.channels, t.bitrate, frames, audio_seconds, audio_seconds / w,
                    w / frames * 1e9, median(pieces) / w, static_cast<unsigned long long>(whole_sum.hash));
        std::fflush(stdout);
    }
    return status;
}

// Several harmonics under slow envelopes, a gliding tone and a little noise
// per channel: frequencies spread widely enough that the encoder allocates most
// subbands, as it would for music.
int write_signal(int rate, int channels, double seconds, const char* out_path)
{
    FILE* f = std::fopen(out_path, "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "ro3dizorev_bench: %s: cannot write\n", out_path);
        return 1;
    }
    const double pi = 3.14159265358979323846;
    const size_t frames = static_cast<size_t>(seconds * rate);
    uint32_t noise = 12345;
    double glide_phase[2] = {0.0, 0.0};
    std::vector<uint8_t> buffer;
    buffer.reserve(4096 * 4);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (int ch = 0; ch < channels; ++ch) {
            const double base = ch == 0 ? 220.0 : 277.18;
            double v = 0.0;
            for (int k = 1; k <= 12; ++k) {
                const double env = 0.5 + 0.5 * std::sin(2 * pi * (0.13 * k + 0.07 * ch) * t + k);
                v += 2400.0 / k * env * std::sin(2 * pi * base * k * t);
            }
            const double glide = 500.0 + 7000.0 * (0.5 + 0.5 * std::sin(2 * pi * 0.05 * t + ch));
            glide_phase[ch] += 2 * pi * glide / rate;
            v += 1500.0 * std::sin(glide_phase[ch]);
            noise = noise * 1664525u + 1013904223u;
            v += (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 800.0;
            const long s = std::lround(std::max(-32768.0, std::min(32767.0, v)));
            const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(s));
            buffer.push_back(static_cast<uint8_t>(u & 0xFF));
            buffer.push_back(static_cast<uint8_t>(u >> 8));
        }
        if (buffer.size() >= 4096 * 4 - 8) {
            std::fwrite(buffer.data(), 1, buffer.size(), f);
            buffer.clear();
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
}

int write_repeated(const char* in_path, double seconds, const char* out_path)
{
    bool ok = false;
    const std::vector<uint8_t> stream = bench::read_whole_file(in_path, &ok);
    if (!ok) {
        std::fprintf(stderr, "ro3dizorev_bench: %s: cannot read\n", in_path);
        return 1;
    }
    const bench::decode_totals t = bench::decode_stream(stream, 0, 1u << 16, nullptr, nullptr);
    if (!t.started || t.channels == 0 || t.pcm_bytes == 0) {
        std::fprintf(stderr, "ro3dizorev_bench: %s: no MPEG audio frame found\n", in_path);
        return 1;
    }
    const double once = static_cast<double>(t.pcm_bytes) / 2.0 / t.channels / t.sample_rate;
    const long copies = std::max(1L, static_cast<long>(std::ceil(seconds / once)));
    FILE* f = std::fopen(out_path, "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "ro3dizorev_bench: %s: cannot write\n", out_path);
        return 1;
    }
    for (long i = 0; i < copies; ++i)
        std::fwrite(stream.data(), 1, stream.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: ro3dizorev_bench [--runs N] [--piece BYTES] FILE...\n");
#if defined(RO3DIZOREV_BENCH_CODE_PATHS)
    std::fprintf(stderr, "       ro3dizorev_path_bench [--runs N] [--piece BYTES] [--path NAME|all] FILE...\n");
#endif
    std::fprintf(stderr,
                 "       ro3dizorev_bench signal RATE CHANNELS SECONDS OUT\n"
                 "       ro3dizorev_bench repeat IN SECONDS OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "signal") == 0) {
        if (argc != 6)
            return usage();
        const int channels = std::atoi(argv[3]);
        if (channels < 1 || channels > 2)
            return usage();
        return write_signal(std::atoi(argv[2]), channels, std::atof(argv[4]), argv[5]);
    }
    if (argc >= 2 && std::strcmp(argv[1], "repeat") == 0) {
        if (argc != 5)
            return usage();
        return write_repeated(argv[2], std::atof(argv[3]), argv[4]);
    }
    int runs = 7;
    size_t piece = 64;
    std::vector<const char*> files;
    const char* path_choice = "all";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--piece") == 0 && i + 1 < argc)
            piece = static_cast<size_t>(std::max(1, std::atoi(argv[++i])));
#if defined(RO3DIZOREV_BENCH_CODE_PATHS)
        else if (std::strcmp(argv[i], "--path") == 0 && i + 1 < argc)
            path_choice = argv[++i];
#endif
        else if (argv[i][0] == '-')
            return usage();
        else
            files.push_back(argv[i]);
    }
    if (files.empty())
        return usage();
#if defined(RO3DIZOREV_BENCH_CODE_PATHS)
    int status = 0;
    bool known = false;
    bool heading = true;
    for (int32_t p = code_path_scalar; p < code_path_count; ++p) {
        const code_path path = static_cast<code_path>(p);
        const bool all = std::strcmp(path_choice, "all") == 0;
        if (!all && std::strcmp(path_choice, code_path_name(path)) != 0)
            continue;
        known = true;
        if (!use_code_path(path)) {
            if (!all) {
                std::fprintf(stderr, "ro3dizorev_path_bench: %s: not available here\n", path_choice);
                return 1;
            }
            continue;
        }
        status |= run_benchmark(runs, piece, files, code_path_name(path), heading);
        heading = false;
    }
    return known ? status : usage();
#else
    static_cast<void>(path_choice);
    return run_benchmark(runs, piece, files, nullptr, true);
#endif
}

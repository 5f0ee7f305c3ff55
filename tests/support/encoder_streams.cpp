// SPDX-License-Identifier: BSD-2-Clause
#include "support/encoder_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "support/test_files.h"

namespace testing_support {

// Produces encoder streams by running twolame on a synthetic signal, and keeps each result in the
// work folder under a name built from its options. encoder_stream looks for that file first; only
// when it is missing or empty does it write the signal as raw samples, run the command and rename
// the output into place. An option that changes the command must therefore also change the name,
// or a cached stream of other settings would be returned. The channel count is left out of the
// name because encoder_stream derives it from the mode.
std::string encoder_stream_name(const encoder_options& o)
{
    std::string name = std::to_string(o.sample_rate) + "-" + o.mode + "-" +
                       (o.free_format ? std::string("free") + std::to_string(o.bitrate) : std::to_string(o.bitrate));
    if (o.crc)
        name += "-crc";
    if (o.padding)
        name += "-pad";
    name += "-" + std::to_string(static_cast<int>(o.seconds * 1000)) + "ms";
    return name;
}

bool have_encoder()
{
    const std::string path = RO3DIZOREV_TWOLAME;
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

std::vector<int16_t> test_signal(int sample_rate, int channels, double seconds)
{
    const size_t frames = static_cast<size_t>(seconds * sample_rate);
    std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
    // A fixed seed makes the signal the same on each call, which the cached streams depend on.
    uint32_t noise = 12345;
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        for (int ch = 0; ch < channels; ++ch) {
            noise = noise * 1664525u + 1013904223u;
            // The upper 16 bits scaled to noise from -300 to just under 300.
            const double n = (static_cast<double>(noise >> 16) / 65536.0 - 0.5) * 600.0;
            const double f1 = ch == 0 ? 440.0 : 554.37;
            const double f2 = ch == 0 ? 3520.0 : 6000.0;
            // The peaks add up to at most 9000 + 3000 + 300 = 12300, well inside 16 bits.
            const double v = 9000.0 * std::sin(2 * pi * f1 * t) + 3000.0 * std::sin(2 * pi * f2 * t) * std::sin(2 * pi * 0.7 * t) + n;
            pcm[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)] = static_cast<int16_t>(std::lround(v));
        }
    }
    return pcm;
}

std::vector<uint8_t> encoder_stream(const encoder_options& o)
{
    const std::string dir = test_work_dir();
    const std::string name = encoder_stream_name(o);
    const std::string out = dir + "/" + name + ".mp2";
    struct stat st;
    if (stat(out.c_str(), &st) != 0 || st.st_size == 0) {
        const int channels = o.mode == 'm' ? 1 : 2;
        // Unique names keep tests that run in parallel out of each other's way.
        const std::string tag = name + "." + std::to_string(getpid());
        const std::string raw = dir + "/" + tag + ".raw";
        const std::string tmp = dir + "/" + tag + ".mp2";
        const std::vector<int16_t> pcm = test_signal(o.sample_rate, channels, o.seconds);
        FILE* f = std::fopen(raw.c_str(), "wb");
        if (!f) {
            ADD_FAILURE() << "cannot write " << raw;
            return {};
        }
        for (int16_t v : pcm) {
            // Written low byte first whatever the host's byte order: -2 becomes 0xFFFE and is
            // stored as FE FF.
            const uint16_t u = static_cast<uint16_t>(v);
            std::fputc(u & 0xFF, f);
            std::fputc(u >> 8, f);
        }
        std::fclose(f);
        std::string cmd = std::string("'") + RO3DIZOREV_TWOLAME + "' --quiet -r -s " + std::to_string(o.sample_rate) +
                          " -N " + std::to_string(channels) + " -m " + o.mode + " -b " + std::to_string(o.bitrate);
        if (o.crc)
            cmd += " -p";
        if (o.padding)
            cmd += " -d";
        if (o.free_format)
            cmd += " --freeformat";
        cmd += " '" + raw + "' '" + tmp + "'";
        const int rc = std::system(cmd.c_str());
        std::remove(raw.c_str());
        if (rc != 0) {
            ADD_FAILURE() << "encoder failed: " << cmd;
            std::remove(tmp.c_str());
            return {};
        }
        // Renaming within one folder replaces the name in one step, so a parallel test finds
        // either no file or a complete one.
        std::rename(tmp.c_str(), out.c_str());
    }
    return read_file(out);
}

}  // namespace testing_support

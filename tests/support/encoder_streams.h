// SPDX-License-Identifier: BSD-2-Clause
// Layer II streams made at test time by the twolame encoder from a generated
// signal, cached in the test work folder.
#ifndef RO3DIZOREV_ENCODER_STREAMS_H
#define RO3DIZOREV_ENCODER_STREAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testing_support {

struct encoder_options {
    int sample_rate = 44100;
    int channels = 2;        // of the input signal; mode 'm' takes one
    char mode = 's';         // s stereo, j joint stereo, d dual channel, m single channel
    int bitrate = 192;       // kbit/s, total
    bool crc = false;
    bool padding = false;
    bool free_format = false;
    double seconds = 1.0;
};

// "44100-s-192-crc-pad" and so on: usable in file and test names.
std::string encoder_stream_name(const encoder_options& o);

bool have_encoder();

// The encoded stream; empty (and a test failure) if the encoder fails.
std::vector<uint8_t> encoder_stream(const encoder_options& o);

// A deterministic test signal: two tones per channel and a little noise,
// interleaved signed 16-bit.
std::vector<int16_t> test_signal(int sample_rate, int channels, double seconds);

}  // namespace testing_support

#define SKIP_WITHOUT_ENCODER()                                                                       \
    do {                                                                                             \
        if (!testing_support::have_encoder())                                                        \
            GTEST_SKIP() << "twolame not found; install the twolame package";                        \
    } while (0)

#endif

// SPDX-License-Identifier: BSD-2-Clause
// Access to the conformance streams and other files the tests read in place.
#ifndef RO3DIZOREV_TEST_FILES_H
#define RO3DIZOREV_TEST_FILES_H

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testing_support {

// One ISO/IEC 11172-4 stream with the figures a decoder following our
// arithmetic reaches against its reference output.
struct conformance_stream {
    const char* name;
    int layer;
    int sample_rate;
    int bitrate;
    int channels;
    bool crc;
    int frames;
    size_t samples;      // decoded length, all channels
    double rms;          // of decoded - reference, in LSB, to four decimals
    int max_abs;
    size_t differing;
};

const std::vector<conformance_stream>& conformance_streams();

// Test names and failure messages show a stream by its name.
inline void PrintTo(const conformance_stream& s, std::ostream* os)
{
    *os << s.name;
}

// The folder of the conformance streams; empty when it is not there.
std::string conformance_dir();
// Where they are looked for, for messages: RO3DIZOREV_CONFORMANCE_DIR, or
// the project's shared folder beside the checkout.
std::string conformance_dir_tried();
std::string window_table_path();

std::vector<uint8_t> read_file(const std::string& path);
std::vector<uint8_t> read_conformance_stream(const conformance_stream& s);
std::vector<int16_t> read_reference_pcm(const conformance_stream& s);

struct pcm_comparison {
    size_t compared = 0;
    double rms = 0.0;
    int max_abs = 0;
    size_t differing = 0;
};

// Compares the first `count` samples (missing samples of `decoded` count as 0).
pcm_comparison compare_pcm(const std::vector<int16_t>& decoded, const std::vector<int16_t>& reference,
                           size_t count);

// The stream's name as a test name ("l2_fl16").
std::string conformance_test_name(const ::testing::TestParamInfo<conformance_stream>& info);

// Expects `pcm` to have the stream's full decoded length, ISO/IEC 11172-4
// full accuracy against the reference output, and exactly the stream's
// figures (rms, largest difference, differing samples).
void expect_conformance_figures(const std::vector<int16_t>& pcm, const conformance_stream& s);

// A folder for files the tests make, created on first use.
std::string test_work_dir();

}  // namespace testing_support

#define SKIP_WITHOUT_CONFORMANCE()                                                                   \
    do {                                                                                             \
        if (testing_support::conformance_dir().empty())                                              \
            GTEST_SKIP() << "conformance streams not found in " << testing_support::conformance_dir_tried() \
                         << " (set RO3DIZOREV_CONFORMANCE_DIR)";                                     \
    } while (0)

#endif

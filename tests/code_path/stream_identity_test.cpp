// SPDX-License-Identifier: BSD-2-Clause
// Whole streams through the entry points on every code path: the PCM must
// be byte for byte that of the plain code, pushed at once or in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_path/code_path.h"
#include "code_path/code_path_choice.h"
#include "support/encoder_streams.h"
#include "support/host_loop.h"
#include "support/test_files.h"

namespace testing_support {

// Test names and failure messages show an encoder stream by its name.
inline void PrintTo(const encoder_options& o, std::ostream* os)
{
    *os << encoder_stream_name(o);
}

}  // namespace testing_support

using namespace testing_support;

namespace {

// Compares every available path with the plain code on one stream (MPEG-2
// at low sampling frequencies accepted too): at
// once, in 64-byte pieces, and in random pieces with random PCM capacities
// (small pieces end most frames near the end of the bytes, where the
// readers leave the fast window for get_bits).
void expect_every_path_gives_the_plain_pcm(const std::vector<uint8_t>& stream)
{
    ASSERT_FALSE(stream.empty());
    std::vector<int16_t> plain;
    {
        code_path_choice choice(code_path_scalar);
        ASSERT_TRUE(choice.chosen());
        const host_result r = decode_one_shot(stream, open_lsf_decoder);
        ASSERT_TRUE(r.started);
        plain = r.pcm;
    }
    ASSERT_FALSE(plain.empty());
    int paths = 0;
    for (code_path path : {code_path_sse2, code_path_avx2, code_path_avx512}) {
        if (!code_path_available(path))
            continue;
        ++paths;
        SCOPED_TRACE(code_path_name(path));
        code_path_choice choice(path);
        EXPECT_TRUE(decode_one_shot(stream, open_lsf_decoder).pcm == plain) << "whole stream at once";
        EXPECT_TRUE(decode_with_host_loop(stream, fixed_size(64), fixed_size(1 << 20), open_lsf_decoder).pcm == plain)
            << "64-byte pieces";
        EXPECT_TRUE(decode_with_host_loop(stream, random_sizes(31, 1, 700), random_sizes(32, 0, 9000), open_lsf_decoder)
                        .pcm == plain)
            << "random pieces and capacities";
    }
    if (paths == 0)
        GTEST_SKIP() << "no vector code path on this build or processor";
}

class ConformanceOnEveryPath : public ::testing::TestWithParam<conformance_stream> {};

TEST_P(ConformanceOnEveryPath, GivesThePlainPcm)
{
    SKIP_WITHOUT_CONFORMANCE();
    expect_every_path_gives_the_plain_pcm(read_conformance_stream(GetParam()));
}

std::string conformance_name(const ::testing::TestParamInfo<conformance_stream>& info)
{
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Streams, ConformanceOnEveryPath, ::testing::ValuesIn(conformance_streams()),
                         conformance_name);

class EncoderStreamOnEveryPath : public ::testing::TestWithParam<encoder_options> {};

TEST_P(EncoderStreamOnEveryPath, GivesThePlainPcm)
{
    SKIP_WITHOUT_ENCODER();
    expect_every_path_gives_the_plain_pcm(encoder_stream(GetParam()));
}

encoder_options stream(int rate, char mode, int bitrate, bool crc = false, bool padding = false,
                       bool free_format = false)
{
    encoder_options o;
    o.sample_rate = rate;
    o.mode = mode;
    o.channels = mode == 'm' ? 1 : 2;
    o.bitrate = bitrate;
    o.crc = crc;
    o.padding = padding;
    o.free_format = free_format;
    return o;
}

// The three rates, every mode, low and high bitrates (the four allocation
// tables and grouped and single codewords), check words, padding and free
// format.
INSTANTIATE_TEST_SUITE_P(Streams, EncoderStreamOnEveryPath,
                         ::testing::Values(stream(48000, 's', 384), stream(48000, 'j', 192, true),
                                           stream(44100, 's', 128, false, true), stream(44100, 'd', 256),
                                           stream(32000, 'm', 64), stream(32000, 'j', 64), stream(48000, 'm', 32),
                                           stream(44100, 'm', 192, true), stream(32000, 's', 384),
                                           stream(44100, 's', 160, false, false, true),
                                           // MPEG-2 at low sampling frequencies, Layer II.
                                           stream(24000, 's', 96), stream(22050, 'j', 64, true, true),
                                           stream(16000, 'm', 32), stream(24000, 'd', 160, true)),
                         [](const ::testing::TestParamInfo<encoder_options>& info) {
                             std::string name = encoder_stream_name(info.param);
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

}  // namespace

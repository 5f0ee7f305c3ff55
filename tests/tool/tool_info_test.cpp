// SPDX-License-Identifier: BSD-2-Clause
// 'ro3dizorev info' describes the streams and counts what a full decode
// gives: the frames the library outputs, muted ones included.
#include <gtest/gtest.h>

#include "support/encoder_streams.h"
#include "support/host_loop.h"
#include "support/test_files.h"
#include "tool_runner.h"

using namespace testing_support;
using namespace tool_testing;

namespace {

// The conformance streams cover Layer I, every mode and mode extension, and
// protected frames: not one CRC check may fail, and the frames and the PCM
// are the library's.
class ToolInfoConformance : public ::testing::TestWithParam<conformance_stream> {};

// Two runs of the tool on one file: the first checks the header fields and counters against the
// table entry, the second checks the samples against the library called directly in this process.
TEST_P(ToolInfoConformance, FramesAndPcmAreTheLibrarys)
{
    SKIP_WITHOUT_CONFORMANCE();
    const conformance_stream& cs = GetParam();
    const std::string input = conformance_dir() + "/" + cs.name + ".bit";
    const tool_run info = run_tool({"info", "--json", input});
    // An assertion, not an expectation: after a failed run there is no report to take fields from,
    // and each comparison below would only add noise.
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(json_field(info.out, "layer"), std::to_string(cs.layer));
    EXPECT_EQ(json_field(info.out, "sample_rate"), std::to_string(cs.sample_rate));
    EXPECT_EQ(json_field(info.out, "bitrate_kbps"), std::to_string(cs.bitrate));
    EXPECT_EQ(json_field(info.out, "channels"), std::to_string(cs.channels));
    // json_field gives the value as it is written in the JSON, so numbers and booleans are
    // compared as text.
    EXPECT_EQ(json_field(info.out, "crc_protected"), cs.crc ? "true" : "false");
    EXPECT_EQ(json_field(info.out, "frames"), std::to_string(cs.frames));
    EXPECT_EQ(json_field(info.out, "muted_frames"), "0");
    EXPECT_EQ(json_field(info.out, "crc_errors"), "0");

    // The stream's name goes into the folder name, so that no case reads an out.raw that another
    // one left.
    const std::string dir = fresh_dir(std::string("conformance-") + cs.name);
    const tool_run r = run_tool({"decode", input, "-o", dir + "/out.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> raw = read_file(dir + "/out.raw");
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole vectors of samples.
    EXPECT_TRUE(pcm_of(std::string(raw.begin(), raw.end())) == decode_one_shot(read_conformance_stream(cs)).pcm);
}

INSTANTIATE_TEST_SUITE_P(Streams, ToolInfoConformance, ::testing::ValuesIn(conformance_streams()),
                         [](const ::testing::TestParamInfo<conformance_stream>& info) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter name, and no name twice: two streams that differ only in
                             // '-' against '_' would clash here.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// The last two members are the text expected after the labels "mode" and "bitrate". The bitrate is
// text because a free format stream shows words there and no number.
struct info_case {
    const char* name;
    encoder_options options;
    std::string mode;
    std::string bitrate_line;
};

// Options not set here, such as the length, keep the defaults of encoder_options.
encoder_options make(int rate, char mode, int bitrate, bool crc, bool free_format)
{
    encoder_options o;
    o.sample_rate = rate;
    o.mode = mode;
    o.bitrate = bitrate;
    o.crc = crc;
    o.free_format = free_format;
    return o;
}

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of info_case.
void PrintTo(const info_case& c, std::ostream* os)
{
    *os << c.name;
}

class ToolInfoFields : public ::testing::TestWithParam<info_case> {};

TEST_P(ToolInfoFields, TextShowsTheFieldsAndTheFramesOfAFullDecode)
{
    SKIP_WITHOUT_ENCODER();
    const info_case& c = GetParam();
    // The same bytes go to the library in memory and to the tool as a file, so any difference
    // comes from the reading or the decoding.
    const std::vector<uint8_t> es = encoder_stream(c.options);
    const host_result library = decode_one_shot(es);
    const size_t channels = c.options.mode == 'm' ? 1 : 2;
    // A Layer II frame holds 1152 samples per channel and the PCM counts the values of all
    // channels: 23040 values in stereo are 23040 / 2304 = 10 frames.
    const size_t frames = library.pcm.size() / (1152 * channels);
    const std::string dir = fresh_dir(std::string("info-") + c.name);
    write_file(dir + "/in.mp2", es);

    const tool_run r = run_tool({"info", dir + "/in.mp2"});
    ASSERT_EQ(r.status, 0) << r.err;
    char duration[64];
    const double seconds = static_cast<double>(frames * 1152) / c.options.sample_rate;
    // The seconds are padded to six characters: 40 frames at 48000 Hz last 46080 / 48000 = 0.96 s,
    // shown as "0.960 s (0:00.960)". The minute is a literal 0, so the streams used here must stay
    // shorter than a minute.
    std::snprintf(duration, sizeof duration, "%.3f s (0:%06.3f)", seconds, seconds);
    // The whole report is compared as one string: a line added, reworded, indented differently or
    // moved in the tool's output has to change here too.
    const std::string expected = "input: " + dir + "/in.mp2\n"
                                 "container: elementary stream\n"
                                 "stream 0: elementary stream\n"
                                 "  starts at: byte 0\n"
                                 "  version: MPEG-1\n"
                                 "  layer: II\n"
                                 "  sampling rate: " + std::to_string(c.options.sample_rate) + " Hz\n"
                                 "  mode: " + c.mode + "\n"
                                 "  bitrate: " + c.bitrate_line + "\n"
                                 "  CRC protection: " + (c.options.crc ? "yes" : "no") + "\n"
                                 "  emphasis: none\n"
                                 "  copyright: no\n"
                                 "  original: yes\n"
                                 "  frames: " + std::to_string(frames) + "\n"
                                 "  duration: " + duration + "\n"
                                 "  frames muted: 0\n"
                                 "  CRC errors: 0\n";
    EXPECT_EQ(r.out, expected);

    // Free format: the tool finds each next frame where the library does.
    const tool_run d = run_tool({"decode", dir + "/in.mp2", "-o", dir + "/out.raw"});
    ASSERT_EQ(d.status, 0) << d.err;
    const std::vector<uint8_t> raw = read_file(dir + "/out.raw");
    EXPECT_TRUE(pcm_of(std::string(raw.begin(), raw.end())) == library.pcm);
}

// Between them the cases take all four channel modes and the three MPEG-1 sampling rates. The
// names also become folder names, so they must differ.
INSTANTIATE_TEST_SUITE_P(
    Streams, ToolInfoFields,
    ::testing::Values(info_case{"JointStereoCrc", make(44100, 'j', 192, true, false), "joint stereo", "192 kbit/s"},
                      info_case{"SingleChannel", make(48000, 'm', 64, false, false), "single channel", "64 kbit/s"},
                      info_case{"DualChannelCrc", make(32000, 'd', 128, true, false), "dual channel", "128 kbit/s"},
                      info_case{"FreeFormat", make(44100, 's', 160, false, true), "stereo", "free format"}),
    [](const ::testing::TestParamInfo<info_case>& info) { return std::string(info.param.name); });

}  // namespace

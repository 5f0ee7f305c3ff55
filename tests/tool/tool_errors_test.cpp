// SPDX-License-Identifier: BSD-2-Clause
// Every failure of the tool: its exit status, its one line on standard
// error naming the file and the reason, and no output file left behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/bit_writer.h"
#include "support/stream_muxers.h"
#include "tool_runner.h"

using namespace testing_support;
using namespace tool_testing;

namespace {

// Ten Layer III frames (128 kbit/s, 44100 Hz): recognised, not decoded.
bytes layer3_stream()
{
    // 144 x 128000 / 44100 = 417.96, cut to 417 bytes because the header asks for no padding. Each
    // header then lies where the one before it says, so the run can be recognised as Layer III
    // although it holds no audio.
    bytes b;
    for (int i = 0; i < 10; ++i) {
        testing_support::bit_writer w;
        w.put(0xFFFB9064u, 32);
        w.pad_to(417);
        b.insert(b.end(), w.bytes.begin(), w.bytes.end());
    }
    return b;
}

// Ten frames of a header word and zeros: MPEG-2 Layer III at 22050 Hz
// (64 kbit/s, 208 bytes) or MPEG 2.5 Layer III at 8000 Hz (32 kbit/s, 288 bytes).
bytes frames_of(uint32_t header, size_t frame_bytes)
{
    // A Layer III frame at these lower rates has 576 samples, which gives 72 x 64000 / 22050 =
    // 208.98, cut to 208 bytes, and 72 x 32000 / 8000 = 288 bytes. frame_bytes has to agree with
    // the header, or the next header is not where the first one puts it.
    bytes b;
    for (int i = 0; i < 10; ++i) {
        testing_support::bit_writer w;
        w.put(header, 32);
        w.pad_to(frame_bytes);
        b.insert(b.end(), w.bytes.begin(), w.bytes.end());
    }
    return b;
}

// Three Layer II frames of silence (192 kbit/s, 48000 Hz, stereo): all allocations 0.
bytes layer2_stream()
{
    // 144 x 192000 / 48000 = 576 bytes. An allocation of 0 gives a subband no samples, so a header
    // and zeros make a complete frame that decodes. Cases that use this stream therefore fail for
    // a reason other than its audio.
    bytes b;
    for (int i = 0; i < 3; ++i) {
        testing_support::bit_writer w;
        w.put(0xFFFDA400u, 32);
        w.pad_to(576);
        b.insert(b.end(), w.bytes.begin(), w.bytes.end());
    }
    return b;
}

// The cases are put together before a test has its folder, so paths are written with {dir} and
// filled in later by ToolErrors::expand.
struct error_case {
    const char* name;
    std::vector<std::string> args;  // {dir} stands for the test's folder
    // 1 when the input or output fails, 2 when the command line itself is refused. In the table,
    // the messages of status 2 also end with a pointer to the help, and those of status 1 do not.
    int status;
    std::string message;            // the whole line, {dir} as above
};

void PrintTo(const error_case& c, std::ostream* os)
{
    *os << c.name;
}

class ToolErrors : public ::testing::TestWithParam<error_case> {
protected:
    // Each case gets a folder named after it and the full set of inputs, whichever of them it
    // uses. Names of cases therefore have to differ.
    void SetUp() override
    {
        dir = fresh_dir(std::string("errors-") + GetParam().name);
        // These bytes contain no 0xFF, so no frame header can be found in them.
        write_file(dir + "/text.mp2", bytes(5000, 'x'));
        write_file(dir + "/empty.mp2", {});
        write_file(dir + "/song.mp3", layer3_stream());
        write_file(dir + "/ok.mp2", layer2_stream());
        // Layer II audio under the name .wav: the default output for this input would be ok.wav
        // again, which gives the case OutputIsTheInput its clash.
        write_file(dir + "/ok.wav", layer2_stream());
        write_file(dir + "/lsf.mp3", frames_of(0xFFF38044u, 208));
        write_file(dir + "/mpeg25.mp3", frames_of(0xFFE348C0u, 288));
        // Well-formed RIFF files without MPEG audio: a WAVE of PCM, and below it a form that is
        // not read. Each has to be refused with a message about its own kind, not with the general
        // one that no frame was found.
        write_file(dir + "/pcm.wav", riff_file("WAVE", {{"fmt ", wave_format(0x0001, 2, 44100)}, {"data", bytes(4000, 0)}}));
        write_file(dir + "/picture.webp", riff_file("WEBP", {{"VP8 ", bytes(100, 0)}}));
    }

    std::string expand(std::string s) const
    {
        // The search starts again from the front after each replacement, so a string may hold
        // several {dir}. It comes to an end because the folder's path does not itself contain
        // {dir}; 5 is the length of the placeholder.
        for (size_t at; (at = s.find("{dir}")) != std::string::npos;)
            s.replace(at, 5, dir);
        return s;
    }

    // Empty until SetUp has run, so expand gives usable paths only after that.
    std::string dir;
};

TEST_P(ToolErrors, FailureGivesItsStatusOneLineAndNoOutput)
{
    const error_case& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(expand(a));
    // Taken after SetUp has written the inputs, so whatever the run adds or removes shows in the
    // comparison at the end.
    const std::vector<std::string> before = files_in(dir);
    const tool_run r = run_tool(args);
    EXPECT_EQ(r.status, c.status);
    // All of standard error is compared, so an extra line before or after the message fails too.
    EXPECT_EQ(r.err, expand(c.message) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files_in(dir), before) << "no output file and no temporary file";
}

// Used when no command was recognised. Once decode or info is known, the hint names the help of
// that command instead.
const std::string usage_hint = " (see 'ro3dizorev --help')";
const std::string decode_hint = " (see 'ro3dizorev decode --help')";
const std::string info_hint = " (see 'ro3dizorev info --help')";

// Names without {dir}, such as a.mp2, are not created by the test: the command line is refused
// before a file is opened. The values of --stream sit at the limits. 2 is a valid number, but the
// input has only stream 0, so the status is 1; a number too large to hold is refused like a word,
// with status 2. pid:0x2000 is one past 0x1FFF, the largest PID that 13 bits can hold.
INSTANTIATE_TEST_SUITE_P(
    Failures, ToolErrors,
    ::testing::Values(
        error_case{"MissingInput", {"decode", "{dir}/none.mp2"}, 1,
                   "ro3dizorev: {dir}/none.mp2: cannot read: No such file or directory"},
        error_case{"InputIsAFolder", {"decode", "{dir}", "-o", "{dir}/x.wav"}, 1,
                   "ro3dizorev: {dir}: cannot read: it is a directory"},
        error_case{"NoFrame", {"decode", "{dir}/text.mp2"}, 1, "ro3dizorev: {dir}/text.mp2: no MPEG audio frame found"},
        error_case{"EmptyInput", {"decode", "{dir}/empty.mp2"}, 1,
                   "ro3dizorev: {dir}/empty.mp2: no MPEG audio frame found: the input is empty"},
        error_case{"LayerThree", {"decode", "{dir}/song.mp3"}, 1,
                   "ro3dizorev: {dir}/song.mp3: Layer III is recognised but not decoded"},
        error_case{"LowSamplingFrequencyLayerThree", {"decode", "{dir}/lsf.mp3"}, 1,
                   "ro3dizorev: {dir}/lsf.mp3: MPEG-2 low-sampling-frequency Layer III (22050 Hz) is recognised but not "
                   "decoded"},
        error_case{"Mpeg25", {"decode", "{dir}/mpeg25.mp3"}, 1,
                   "ro3dizorev: {dir}/mpeg25.mp3: MPEG 2.5 audio (8000 Hz) is recognised but not decoded"},
        error_case{"PcmWave", {"decode", "{dir}/pcm.wav", "-o", "{dir}/out.wav"}, 1,
                   "ro3dizorev: {dir}/pcm.wav: a WAV file of audio format 0x0001 (PCM), not MPEG audio"},
        error_case{"OtherRiffForm", {"info", "{dir}/picture.webp"}, 1,
                   "ro3dizorev: {dir}/picture.webp: a RIFF file of form 'WEBP', which is not read; only WAVE, CDXA "
                   "(Video CD) and AVI are"},
        error_case{"InfoNoFrame", {"info", "{dir}/text.mp2"}, 1, "ro3dizorev: {dir}/text.mp2: no MPEG audio frame found"},
        error_case{"OutputFolderMissing", {"decode", "{dir}/ok.mp2", "-o", "{dir}/missing/x.wav"}, 1,
                   "ro3dizorev: {dir}/missing/x.wav: cannot write: No such file or directory"},
        error_case{"OutputIsTheInput", {"decode", "{dir}/ok.wav"}, 1,
                   "ro3dizorev: {dir}/ok.wav: cannot write: it is the input file"},
        error_case{"NoSuchStream", {"decode", "--stream", "2", "{dir}/ok.mp2"}, 1,
                   "ro3dizorev: {dir}/ok.mp2: there is no audio stream 2 (the input has 1)"},
        error_case{"NoSuchPid", {"decode", "--stream", "pid:0x2b6", "{dir}/ok.mp2"}, 1,
                   "ro3dizorev: {dir}/ok.mp2: there is no audio stream with PID 0x02B6 (the input has: elementary "
                   "stream)"},
        error_case{"NoSuchLanguage", {"decode", "--stream=lang:FRA", "{dir}/ok.mp2"}, 1,
                   "ro3dizorev: {dir}/ok.mp2: there is no audio stream in language 'fra' (the input has: elementary "
                   "stream)"},
        error_case{"NoCommand", {}, 2, "ro3dizorev: no command; 'decode' or 'info'" + usage_hint},
        error_case{"UnknownCommand", {"play", "x"}, 2, "ro3dizorev: unknown command 'play'; 'decode' or 'info'" + usage_hint},
        error_case{"NoInput", {"decode", "-q"}, 2, "ro3dizorev: decode: no input file" + decode_hint},
        error_case{"TwoInputs", {"decode", "a.mp2", "b.mp2"}, 2,
                   "ro3dizorev: more than one input: 'a.mp2' and 'b.mp2'" + decode_hint},
        error_case{"UnknownOption", {"decode", "--loud", "{dir}/ok.mp2"}, 2,
                   "ro3dizorev: decode: unknown option '--loud'" + decode_hint},
        error_case{"UnknownFormat", {"decode", "--format=ogg", "{dir}/ok.mp2"}, 2,
                   "ro3dizorev: unknown format 'ogg'; wav, flac, aiff or raw" + decode_hint},
        error_case{"StreamNotANumber", {"decode", "-s", "two", "{dir}/ok.mp2"}, 2,
                   "ro3dizorev: --stream wants a number from 0 on, pid:PID or lang:CODE, not 'two'" + decode_hint},
        error_case{"StreamNumberOverflows", {"decode", "-s", "99999999999999999999999", "{dir}/ok.mp2"}, 2,
                   "ro3dizorev: --stream wants a number from 0 on, pid:PID or lang:CODE, not '99999999999999999999999'" +
                       decode_hint},
        error_case{"StreamNumberWithSpace", {"decode", "-s", " 1", "{dir}/ok.mp2"}, 2,
                   "ro3dizorev: --stream wants a number from 0 on, pid:PID or lang:CODE, not ' 1'" + decode_hint},
        error_case{"StreamNumberWithSign", {"decode", "--stream=+1", "{dir}/ok.mp2"}, 2,
                   "ro3dizorev: --stream wants a number from 0 on, pid:PID or lang:CODE, not '+1'" + decode_hint},
        error_case{"PidWithoutDigits", {"decode", "-s", "pid:0x", "{dir}/ok.mp2"}, 2,
                   "ro3dizorev: --stream wants a number from 0 on, pid:PID or lang:CODE, not 'pid:0x'" + decode_hint},
        error_case{"PidOutOfRange", {"decode", "-s", "pid:0x2000", "{dir}/ok.mp2"}, 2,
                   "ro3dizorev: --stream wants a number from 0 on, pid:PID or lang:CODE, not 'pid:0x2000'" + decode_hint},
        error_case{"LanguageNotThreeLetters", {"decode", "-s", "lang:de", "{dir}/ok.mp2"}, 2,
                   "ro3dizorev: --stream wants a number from 0 on, pid:PID or lang:CODE, not 'lang:de'" + decode_hint},
        error_case{"OptionWithoutValue", {"decode", "{dir}/ok.mp2", "-o"}, 2,
                   "ro3dizorev: option -o needs a value" + decode_hint},
        error_case{"InfoUnknownOption", {"info", "--xml", "{dir}/ok.mp2"}, 2,
                   "ro3dizorev: info: unknown option '--xml'" + info_hint},
        error_case{"OutputOfAnUnknownFormat", {"decode", "{dir}/ok.mp2", "-o", "{dir}/out.ogg"}, 2,
                   "ro3dizorev: cannot tell the format from the name '{dir}/out.ogg': wav, flac, aiff or raw (.wav, "
                   ".flac, .aif, .aiff, .raw, .pcm), or --format" +
                       decode_hint}),
    [](const ::testing::TestParamInfo<error_case>& info) { return std::string(info.param.name); });

// Decoding standard input with no output named would pour PCM onto the
// terminal: refused, as compressors do. The audio goes there when asked for
// by -o -.
TEST(ToolTerminal, StandardOutputIsNoPlaceForAudioUnasked)
{
    const std::string dir = fresh_dir("terminal");
    write_file(dir + "/ok.mp2", layer2_stream());
    tool_options o;
    // The input comes by standard input, so there is no file name from which a default output name
    // could be made.
    o.stdin_path = dir + "/ok.mp2";
    // The refusal depends on what standard output is, so the runner has to present a terminal to
    // the tool.
    o.stdout_terminal = true;
    const tool_run r = run_tool_with({"decode", "-"}, o);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ro3dizorev: decode: standard output is a terminal; give -o FILE, or -o - to write the audio "
                     "there" + decode_hint + "\n");
    // The options are the same, terminal included. Naming a file is enough to let the decode go
    // ahead, since no audio is then bound for the terminal.
    const tool_run to_file = run_tool_with({"decode", "-q", "-", "-o", dir + "/out.wav"}, o);
    EXPECT_EQ(to_file.status, 0) << to_file.err;
}

struct help_case {
    const char* name;
    std::vector<std::string> args;
    // Compared without its newline. The lines after it are left unchecked, so the rest of a help
    // text can change without touching this table.
    std::string first_line;
};

void PrintTo(const help_case& c, std::ostream* os)
{
    *os << c.name;
}

class ToolHelp : public ::testing::TestWithParam<help_case> {};

TEST_P(ToolHelp, PrintsOnStandardOutputAndSucceeds)
{
    const tool_run r = run_tool(GetParam().args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Without a newline in the output, find gives npos and substr takes the whole text, so a
    // single unfinished line is compared as well.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), GetParam().first_line);
}

// Help that was asked for is a success on standard output, unlike the usage errors above, which
// give status 2 on standard error. The version line is compared in full and has to change together
// with the tool's version number.
INSTANTIATE_TEST_SUITE_P(
    Help, ToolHelp,
    ::testing::Values(help_case{"Help", {"--help"}, "Usage: ro3dizorev decode [options] INPUT [-o OUTPUT]"},
                      help_case{"DecodeHelp", {"decode", "--help"}, "Usage: ro3dizorev decode [options] INPUT [-o OUTPUT]"},
                      help_case{"InfoHelp", {"info", "-h"}, "Usage: ro3dizorev info [--json] INPUT"},
                      help_case{"Version", {"--version"}, "ro3dizorev 1.0.0"}),
    [](const ::testing::TestParamInfo<help_case>& info) { return std::string(info.param.name); });

}  // namespace

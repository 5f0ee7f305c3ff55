// SPDX-License-Identifier: BSD-2-Clause
// The tool decodes what the library decodes: every container, files and
// pipes, every output format, damaged input and streams that change their
// channel count.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>

#include "support/damage.h"
#include "support/encoder_streams.h"
#include "support/frame_walk.h"
#include "support/host_loop.h"
#include "support/test_files.h"
#include "tool_runner.h"
#include "support/container_streams.h"

using namespace testing_support;
using namespace tool_testing;

namespace {

encoder_options joint_stereo_with_crc()
{
    encoder_options o;
    o.mode = 'j';
    o.bitrate = 192;
    o.crc = true;
    o.seconds = 2.0;
    return o;
}

// The bytes come back as a string so that a file the tool wrote goes through the same pcm_of as
// output caught in r.out.
std::string slurp_file(const std::string& path)
{
    const std::vector<uint8_t> b = read_file(path);
    return std::string(b.begin(), b.end());
}

struct container_case {
    container kind;
    bool pipes;  // standard input to standard output
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type; without it a failing case would be shown as raw bytes.
void PrintTo(const container_case& c, std::ostream* os)
{
    *os << container_label(c.kind) << (c.pipes ? " through pipes" : " files");
}

class ToolContainers : public ::testing::TestWithParam<container_case> {};

// The library decodes the bare stream and the tool the same stream inside a container, so equal
// samples show that unwrapping neither lost nor added audio data.
TEST_P(ToolContainers, DecodedPcmEqualsTheLibraryOnTheElementaryStream)
{
    SKIP_WITHOUT_ENCODER();
    const container_case& c = GetParam();
    const bytes es = encoder_stream(joint_stereo_with_crc());
    const std::vector<int16_t> reference = decode_one_shot(es).pcm;
    // With an empty reference, a run that gave no samples at all would pass the comparison below.
    ASSERT_FALSE(reference.empty());

    const std::string dir = fresh_dir("containers");
    const std::string input = dir + "/input";
    write_file(input, wrap(c.kind, {es}));
    std::vector<int16_t> pcm;
    if (c.pipes) {
        // A pipe has no file name to take the format from, so raw is asked for outright; the path
        // after the arguments becomes standard input.
        const tool_run r = run_tool({"decode", "--format", "raw", "-", "-o", "-"}, input);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        pcm = pcm_of(r.out);
    } else {
        // Here the ending .raw selects the format, and standard output has to stay empty because
        // the audio goes to the file.
        const tool_run r = run_tool({"decode", input, "-o", dir + "/out.raw"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        pcm = pcm_of(slurp_file(dir + "/out.raw"));
    }
    // EXPECT_TRUE with == makes a mismatch report the two sizes instead of the elements of both
    // vectors.
    EXPECT_TRUE(pcm == reference) << pcm.size() << " samples, the library gives " << reference.size();
    // Through pipes the folder holds the input alone, 1 file; otherwise the input and out.raw, 2
    // files.
    EXPECT_EQ(files_in(dir).size(), c.pipes ? 1u : 2u) << "no temporary file is left";
}

// GoogleTest wants unique names made of letters, digits and underscores. The suffix keeps the two
// runs of one container apart, and what container_label returns has to fit the same rule.
std::string container_case_name(const ::testing::TestParamInfo<container_case>& info)
{
    return std::string(container_label(info.param.kind)) + (info.param.pipes ? "_pipes" : "_files");
}

// The containers run both as files and through pipes, except elementary_with_tag, which runs as a
// file only.
INSTANTIATE_TEST_SUITE_P(Containers, ToolContainers,
                         ::testing::Values(container_case{container::elementary, false},
                                           container_case{container::elementary, true},
                                           container_case{container::elementary_with_tag, false},
                                           container_case{container::program, false},
                                           container_case{container::program, true},
                                           container_case{container::system, false},
                                           container_case{container::system, true},
                                           container_case{container::transport, false},
                                           container_case{container::transport, true},
                                           container_case{container::transport_without_tables, false},
                                           container_case{container::transport_without_tables, true}),
                         container_case_name);

// A second stream for the inputs of two audio streams.
encoder_options single_channel_48k()
{
    // One channel here against two in joint_stereo_with_crc: a decode of the wrong stream cannot
    // match the expected PCM by accident.
    encoder_options o;
    o.sample_rate = 48000;
    o.mode = 'm';
    o.bitrate = 96;
    return o;
}

// Two audio streams; --stream picks one by the number 'info' gives it.
class ToolStreamChoice : public ::testing::TestWithParam<container> {};

TEST_P(ToolStreamChoice, StreamNumberPicksTheStream)
{
    SKIP_WITHOUT_ENCODER();
    const bytes a = encoder_stream(joint_stereo_with_crc());
    const bytes b = encoder_stream(single_channel_48k());
    const std::string dir = fresh_dir("streams");
    const std::string input = dir + "/two.mpg";
    // The order in the list is the numbering expected below: a becomes stream 0 and b stream 1.
    write_file(input, wrap(GetParam(), {a, b}));

    for (int n = 0; n < 2; ++n) {
        const std::string out = dir + "/" + std::to_string(n) + ".raw";
        const tool_run r = run_tool({"decode", "--stream", std::to_string(n), input, "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(pcm_of(slurp_file(out)) == decode_one_shot(n == 0 ? a : b).pcm) << "stream " << n;
    }
    const tool_run info = run_tool({"info", input});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("stream 1: "), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("sampling rate: 48000 Hz"), std::string::npos) << info.out;
}

// The containers listed can hold two audio streams; a bare elementary stream would leave nothing
// to choose between.
INSTANTIATE_TEST_SUITE_P(Containers, ToolStreamChoice,
                         ::testing::Values(container::program, container::system, container::transport,
                                           container::transport_without_tables),
                         [](const ::testing::TestParamInfo<container>& info) {
                             return std::string(container_label(info.param));
                         });

// A plain TEST, as the map table belongs to transport streams alone. It can share its suite name
// with the parameterised test because GoogleTest registers that one under the prefix Containers/.
TEST(ToolStreamChoice, MapTableOrderNumbersTheTransportStreams)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options second;
    second.sample_rate = 32000;
    second.bitrate = 128;
    const bytes a = encoder_stream(joint_stereo_with_crc());
    const bytes b = encoder_stream(second);
    const std::string dir = fresh_dir("table-order");
    const std::string input = dir + "/two.ts";
    transport_options o;
    o.table_order = {1, 0};  // the map table lists the second PID first
    write_file(input, wrap(container::transport, {a, b}, o));

    // Without --stream the tool takes stream 0. With the order {1, 0} that is b, at PID 0x0102,
    // although a was put in first; numbering by rising PID would give a instead.
    const tool_run r = run_tool({"decode", input, "-o", dir + "/first.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(pcm_of(slurp_file(dir + "/first.raw")) == decode_one_shot(b).pcm);
    const tool_run info = run_tool({"info", input});
    EXPECT_NE(info.out.find("stream 0: PID 0x0102"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("stream 1: PID 0x0101"), std::string::npos) << info.out;
}

// A broadcast capture names its audio streams by PID, program and language;
// --stream picks one by any of them.
TEST(ToolStreamChoice, PidAndLanguageOfTheMapTablePickTheStream)
{
    SKIP_WITHOUT_ENCODER();
    const bytes a = encoder_stream(joint_stereo_with_crc());
    const bytes b = encoder_stream(single_channel_48k());
    const std::string dir = fresh_dir("languages");
    const std::string input = dir + "/dvb.ts";
    transport_options o;
    // In decimal these are 694 and 695, the form that the JSON report and the choice pid:694 below
    // use; the text report prints them in hexadecimal.
    o.pids = {0x2B6, 0x2B7};
    // One code is in capitals to check that case does not matter in either direction: ENG is
    // reported as eng and found by lang:eng, while lang:DEU finds deu.
    o.languages = {"deu", "ENG"};
    o.program = 28106;
    write_file(input, wrap(container::transport, {a, b}, o));

    const tool_run info = run_tool({"info", input});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("stream 0: PID 0x02B6, program 28106, language deu\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("stream 1: PID 0x02B7, program 28106, language eng\n"), std::string::npos) << info.out;
    const tool_run json = run_tool({"info", "--json", input});
    EXPECT_NE(json.out.find("\"pid\": 695, \"program\": 28106, \"language\": \"eng\""), std::string::npos)
        << json.out;

    // Pairs a value of --stream with the stream it has to pick. The pointer refers to a or b,
    // which outlive the loop.
    struct choice {
        std::string value;
        const bytes* stream;
    };
    for (const choice& c : {choice{"lang:eng", &b}, choice{"lang:DEU", &a}, choice{"pid:0x2b7", &b}, choice{"pid:694", &a}}) {
        // The first three letters name the output, so four choices write two files, lan.raw and
        // pid.raw, each twice. The two runs that share a file pick different streams, so the
        // second has to replace what the first wrote, and each result is read before the next run.
        const std::string out = dir + "/" + c.value.substr(0, 3) + ".raw";
        const tool_run r = run_tool({"decode", "--stream", c.value, input, "-o", out});
        ASSERT_EQ(r.status, 0) << c.value << ": " << r.err;
        EXPECT_TRUE(pcm_of(slurp_file(out)) == decode_one_shot(*c.stream).pcm) << c.value;
    }
    // A well-formed language that the input lacks fails with status 1, not with the 2 of a
    // malformed command line, and the message lists the streams that could be chosen. The code is
    // printed in small letters.
    const tool_run none = run_tool({"decode", "--stream", "lang:fra", input, "-o", dir + "/fra.raw"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "ro3dizorev: " + input +
                            ": there is no audio stream in language 'fra' (the input has: PID 0x02B6, program 28106, "
                            "language deu; PID 0x02B7, program 28106, language eng)\n");
}

// Each audio file format reads back through libsndfile with the stream's
// rate, channels, length and samples.
class ToolFormats : public ::testing::TestWithParam<const char*> {};

TEST_P(ToolFormats, FileReadsBackWithTheDecodedPcm)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options o;
    o.sample_rate = 48000;
    o.mode = 'd';
    o.bitrate = 256;
    const bytes es = encoder_stream(o);
    const std::vector<int16_t> reference = decode_one_shot(es).pcm;
    const std::string dir = fresh_dir(std::string("format-") + GetParam());
    const std::string input = dir + "/news.mp2";
    write_file(input, es);
    const std::string ext = GetParam();
    // Without -o the output is the input with the extension .wav.
    const std::string out = dir + "/news" + ext;
    // The .wav case names no output and so checks the default name as well: news.mp2 has to become
    // news.wav in the same folder. In the other cases the ending of the -o name selects the
    // format.
    const tool_run r = ext == ".wav" ? run_tool({"decode", input}) : run_tool({"decode", input, "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;

    // libsndfile wants the format field to be zero when a file is opened for reading, hence the
    // braces.
    SF_INFO info{};
    SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    // A libsndfile frame is one sample for each channel, while the reference is interleaved, so
    // two channels halve its size.
    EXPECT_EQ(static_cast<size_t>(info.frames), reference.size() / 2);
    // The 16 spare places let a file that is too long show itself: the read returns more than
    // reference.size() samples and the comparison fails. A buffer of the exact size would cut the
    // surplus off unseen.
    std::vector<int16_t> pcm(reference.size() + 16);
    // sf_read_short counts single samples, not frames, so n can be compared with the size of the
    // interleaved reference.
    const sf_count_t n = sf_read_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    sf_close(f);
    pcm.resize(static_cast<size_t>(n));
    EXPECT_TRUE(pcm == reference);
}

INSTANTIATE_TEST_SUITE_P(Formats, ToolFormats, ::testing::Values(".wav", ".flac", ".aiff"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Skips the dot, which a test name may not contain: ".flac" becomes
                             // "flac".
                             return std::string(info.param + 1);
                         });

// Damaged input decodes to the end with the library's muted frames, counted.
class ToolDamage : public ::testing::TestWithParam<container> {};

TEST_P(ToolDamage, MutedFramesAreCountedAndDecodedLikeTheLibrary)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options o;
    o.crc = true;
    o.seconds = 1.0;
    const bytes clean = encoder_stream(o);
    const std::vector<size_t> starts = frame_positions(clean);
    // Frames 3, 7 and 10 are touched below. With at least 13 frames, 11 and 12 still follow the
    // last damaged place and show that decoding goes on.
    ASSERT_GT(starts.size(), 12u);
    // The bits are flipped first and the four bytes inserted afterwards, so the positions in
    // starts still hold while they are used. From the old frame 10 on, everything then lies 4
    // bytes later.
    bytes damaged = clean;
    // A flipped allocation bit fails the CRC check of frames 3 and 7.
    damaged[starts[3] + 6] ^= 0x80;
    // Offset 6 passes the four header bytes and the two of the CRC word, which is there because
    // o.crc is set.
    damaged[starts[7] + 6] ^= 0x80;
    // A Layer I header word in this Layer II stream becomes one muted frame.
    const uint8_t foreign[4] = {0xFF, 0xFE, 0x90, 0x04};
    damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(starts[10]), foreign, foreign + 4);
    // The inserted word adds a frame of its own, while the frames with CRC errors are muted in
    // place and leave the count as it was.
    const size_t frames = starts.size() + 1;

    const std::vector<int16_t> reference = decode_one_shot(damaged).pcm;
    // 2304 is one Layer II frame: 1152 samples for each of two channels. This makes sure that the
    // library itself gives a frame for every header, the foreign one included, before the tool is
    // measured against it.
    ASSERT_EQ(reference.size(), frames * 2304);
    const std::string dir = fresh_dir("damage");
    const std::string input = dir + "/damaged";
    write_file(input, wrap(GetParam(), {damaged}));

    const tool_run r = run_tool({"decode", input, "-o", dir + "/out.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Muting is not a failure: the status is 0 and the damage is told in one line on standard
    // error, here 2 + 1 = 3 frames.
    EXPECT_EQ(r.err, "ro3dizorev: " + input + ": 3 of " + std::to_string(frames) +
                         " frames muted (CRC errors: 2, refused headers: 1)\n");
    EXPECT_TRUE(pcm_of(slurp_file(dir + "/out.raw")) == reference);

    // With -q the line about muted frames goes away, and the status stays 0.
    const tool_run quiet = run_tool({"decode", "-q", input, "-o", dir + "/quiet.raw"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");

    const tool_run info = run_tool({"info", "--json", input});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\"frames\": " + std::to_string(frames) + ","), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"muted_frames\": 3,"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"crc_errors\": 2}"), std::string::npos) << info.out;

    // Why frames were muted, and where the first of each cause lies in the file.
    const tool_run text = run_tool({"info", input});
    // A bare stream is the file itself, so the offsets can be foretold: starts[3] for the first
    // CRC error and starts[10] for the inserted word, which took that place. In a transport stream
    // packet headers lie in between, so there the text is compared only up to the number.
    if (GetParam() == container::elementary) {
        EXPECT_NE(text.out.find("  frames muted: 3\n    for CRC errors: 2, the first at byte " + std::to_string(starts[3]) +
                                "\n    for headers of another layer: 1, the first at byte " +
                                std::to_string(starts[10]) + "\n"),
                  std::string::npos)
            << text.out;
    } else {
        EXPECT_NE(text.out.find("    for CRC errors: 2, the first at byte "), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("    for headers of another layer: 1, the first at byte "), std::string::npos) << text.out;
    }
}

// A DVB capture's damage: frames whose allocations ask for more bits than
// they have, among intact ones. Each is one muted frame, counted as such,
// and the intact frame after it is decoded; info, a piped decode and eight
// threads agree with the library frame for frame.
TEST(ToolDamage, OverlongFramesAreMutedAndTheNextFramesKept)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options o;
    o.sample_rate = 48000;
    o.bitrate = 192;
    o.seconds = 0.5;
    const bytes clean = encoder_stream(o);
    // A frame of 1152 samples at 48000 Hz and 192 kbit/s takes 1152 / 48000 x 192000 / 8 = 576
    // bytes with no padding, so the division below gives the exact number of frames.
    ASSERT_EQ(clean.size() % 576, 0u);
    const size_t frames = clean.size() / 576;
    const raised_allocations d = raise_allocations(clean, 6);
    // d.frames holds the byte positions of the raised frames: its size is the number of muted
    // frames expected below, and its first entry is the offset that info has to report.
    ASSERT_GE(d.frames.size(), 3u);
    const std::vector<int16_t> reference = decode_one_shot(d.damaged.bytes).pcm;
    ASSERT_EQ(reference.size(), frames * 2304) << "one frame out per header";

    const std::string dir = fresh_dir("overlong");
    const std::string input = dir + "/capture.mp2";
    write_file(input, d.damaged.bytes);
    const std::string muted = std::to_string(d.frames.size());
    const tool_run r = run_tool({"decode", "-f", "raw", input, "-o", dir + "/out.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    // CRC errors and refused headers are listed even when they are 0. The overlong frames stand
    // between them here, but are left out of the line when there are none, as in the test above.
    EXPECT_EQ(r.err, "ro3dizorev: " + input + ": " + muted + " of " + std::to_string(frames) +
                         " frames muted (CRC errors: 0, audio data longer than the frame: " + muted +
                         ", refused headers: 0)\n");
    EXPECT_TRUE(pcm_of(slurp_file(dir + "/out.raw")) == reference);

    // The stream arrives in pieces sized by random_sizes, so frames of 576 bytes get split across
    // reads.
    const tool_run piped = run_tool_fed({"decode", "-q", "-f", "raw", "-", "-o", "-"}, d.damaged.bytes, random_sizes(5, 1, 700));
    EXPECT_TRUE(pcm_of(piped.out) == reference);
    // Part starts wherever one may be.
    setenv("RO3DIZOREV_PART_SAMPLES", "1", 1);
    const tool_run threads = run_tool({"decode", "-q", "--threads", "8", "-f", "raw", input, "-o", "-"});
    // The variable is unset before anything is checked: a failing ASSERT returns from the test at
    // once and would leave it set for later tests in this process.
    unsetenv("RO3DIZOREV_PART_SAMPLES");
    EXPECT_TRUE(pcm_of(threads.out) == reference);

    const tool_run text = run_tool({"info", input});
    EXPECT_NE(text.out.find("  frames: " + std::to_string(frames) + "\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  frames muted: " + muted + "\n    for audio data longer than the frame: " + muted +
                            ", the first at byte " + std::to_string(d.frames[0]) + "\n"),
              std::string::npos)
        << text.out;
    const tool_run json = run_tool({"info", "--json", input});
    EXPECT_NE(json.out.find("{\"cause\": \"audio data longer than the frame\", \"frames\": " + muted +
                            ", \"first_offset\": " + std::to_string(d.frames[0]) + "}"),
              std::string::npos)
        << json.out;
}

// 80 KB of refused header words (a Layer II word of another sampling
// frequency, FF FD 00 00) between two streams: the decoder mutes a frame for
// each, but the output of the stretch lasts what its bytes would play at
// the stream's 192 kbit/s, 139 frames, not 20000 (8 minutes); one thread or
// eight, and info agrees.
TEST(ToolDamage, RefusedWordsGiveTheSilenceTheirBytesWouldPlay)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options o;
    o.sample_rate = 48000;
    o.seconds = 0.5;
    const bytes clean = encoder_stream(o);
    const size_t frames = clean.size() / 576;
    bytes input = clean;
    for (int k = 0; k < 20000; ++k)
        input.insert(input.end(), {0xFF, 0xFD, 0x00, 0x00});
    input.insert(input.end(), clean.begin(), clean.end());
    const std::string dir = fresh_dir("refused-words");
    write_file(dir + "/in.mp2", input);

    const tool_run r = run_tool({"decode", "-f", "raw", dir + "/in.mp2", "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 20000 words of 4 bytes are 80000 bytes, and 80000 / 576 = 138.9 comes out as 139 frames. The
    // remaining 20000 - 139 = 19861 are the silence reported as left out.
    const size_t out_frames = 2 * frames + 139;
    // 4608 bytes are the 2304 samples of one frame at two bytes each.
    EXPECT_EQ(r.out.size(), out_frames * 4608);
    EXPECT_EQ(r.err, "ro3dizorev: " + dir + "/in.mp2: 139 of " + std::to_string(out_frames) +
                         " frames muted (CRC errors: 0, refused headers: 139); 19861 more frames of silence left out\n");
    // The frames of the two streams as the library gives them.
    const std::vector<int16_t> library = decode_one_shot(input).pcm;
    const std::vector<int16_t> pcm = pcm_of(r.out);
    // The library gives a frame for each of the 20000 words, so its output is longer in the middle
    // and the two can be compared only from their ends. The first silent frame counts with the
    // front part, since the synthesis filter still rings into it; plain zeros there would fail.
    const size_t head = frames * 2304 + 2304;  // the first stream and the tail of its synthesis
    ASSERT_GE(pcm.size(), head);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(head), library.begin()));
    // Counted back from both ends, because the second stream starts 19861 frames earlier in the
    // tool's output than in the library's.
    EXPECT_TRUE(std::equal(pcm.end() - static_cast<std::ptrdiff_t>(frames * 2304), pcm.end(),
                           library.end() - static_cast<std::ptrdiff_t>(frames * 2304)));

    setenv("RO3DIZOREV_PART_SAMPLES", "1", 1);
    const tool_run threads = run_tool({"decode", "-q", "--threads", "8", "-f", "raw", dir + "/in.mp2", "-o", "-"});
    unsetenv("RO3DIZOREV_PART_SAMPLES");
    // Compared with the run on one thread and not with the library, whose output is longer here.
    EXPECT_TRUE(threads.out == r.out);
    const tool_run info = run_tool({"info", dir + "/in.mp2"});
    EXPECT_NE(info.out.find("  frames: " + std::to_string(out_frames) + "\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("  silence left out: 19861 frames of refused header words, beyond what their bytes would "
                            "play\n"),
              std::string::npos)
        << info.out;
}

// A stream of a single frame whose audio data is longer than the frame is
// one muted frame, not a stream without frames.
TEST(ToolDamage, LoneOverlongFrameIsOneMutedFrame)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options o;
    o.sample_rate = 48000;
    o.seconds = 0.1;
    bytes frame = encoder_stream(o);
    // One frame of 576 bytes is kept, so no second header follows to confirm the first. The two
    // bytes changed next come right after the four-byte header.
    frame.resize(576);
    frame[4] = frame[5] = 0xEE;
    const std::string dir = fresh_dir("lone-overlong");
    write_file(dir + "/one.mp2", frame);
    const tool_run r = run_tool({"decode", "-q", "-f", "raw", dir + "/one.mp2", "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(pcm_of(r.out) == std::vector<int16_t>(2304, 0));
    const tool_run info = run_tool({"info", dir + "/one.mp2"});
    // The muted frame keeps its full length: 1152 / 48000 = 0.024 s.
    EXPECT_NE(info.out.find("  frames: 1\n  duration: 0.024 s (0:00.024)\n  frames muted: 1\n"), std::string::npos)
        << info.out;
}

// The parameter reaches the TEST_P of this suite alone; the plain TESTs that share its name run
// once each, on elementary streams.
INSTANTIATE_TEST_SUITE_P(Containers, ToolDamage, ::testing::Values(container::elementary, container::transport),
                         [](const ::testing::TestParamInfo<container>& info) {
                             return std::string(container_label(info.param));
                         });

// A stream whose mode switches between single channel and stereo keeps the
// channel count it started with: single-channel frames come out on both
// channels, stereo frames as the mean of their two.
struct channel_switch_case {
    // Becomes the name of the test, so it has to keep to letters, digits and underscores.
    const char* name;
    char first_mode;
    char second_mode;
};

void PrintTo(const channel_switch_case& c, std::ostream* os)
{
    *os << c.name;
}

class ToolChannelSwitch : public ::testing::TestWithParam<channel_switch_case> {};

TEST_P(ToolChannelSwitch, OutputKeepsTheStartingChannelCount)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options first;
    first.sample_rate = 48000;
    first.mode = GetParam().first_mode;
    first.bitrate = 128;
    // A copy, so that the two streams differ in nothing but the mode.
    encoder_options second = first;
    second.mode = GetParam().second_mode;
    const bytes a = encoder_stream(first);
    const bytes b = encoder_stream(second);
    bytes both = a;
    both.insert(both.end(), b.begin(), b.end());

    // The library passes the switch on: from split onwards its samples have the channel count of
    // the second stream. The code below converts them to the count of the first, which is what the
    // tool has to put out.
    const std::vector<int16_t> library = decode_one_shot(both).pcm;
    // Decoding a alone gives the number of samples before the switch, counted over all channels.
    const size_t split = decode_one_shot(a).pcm.size();
    // With nothing after the split, the conversion would go untested.
    ASSERT_LT(split, library.size());
    std::vector<int16_t> expected(library.begin(), library.begin() + static_cast<std::ptrdiff_t>(split));
    if (first.mode == 'm') {
        // The sum is formed in int, so two samples near 32767 do not overflow. The shift rounds
        // down, where a division would round towards zero: 5 and -8 give -3 >> 1 = -2, while -3 /
        // 2 is -1. The bound i + 1 keeps the second read inside the vector.
        for (size_t i = split; i + 1 < library.size(); i += 2)
            expected.push_back(static_cast<int16_t>((library[i] + library[i + 1]) >> 1));
    } else {
        // One channel becomes two by writing each sample twice: 7, 9 turns into 7, 7, 9, 9.
        for (size_t i = split; i < library.size(); ++i) {
            expected.push_back(library[i]);
            expected.push_back(library[i]);
        }
    }

    const std::string dir = fresh_dir("channel-switch");
    write_file(dir + "/both.mp2", both);
    const tool_run r = run_tool({"decode", dir + "/both.mp2", "-o", dir + "/out.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(pcm_of(slurp_file(dir + "/out.raw")) == expected);
}

INSTANTIATE_TEST_SUITE_P(Switches, ToolChannelSwitch,
                         ::testing::Values(channel_switch_case{"StereoThenSingle", 's', 'm'},
                                           channel_switch_case{"SingleThenStereo", 'm', 's'}),
                         [](const ::testing::TestParamInfo<channel_switch_case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

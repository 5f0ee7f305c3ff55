// SPDX-License-Identifier: BSD-2-Clause
// Matroska, MP4, QuickTime and AVI files, read through libavformat: the PCM
// of an MPEG audio track is that of the same frames as a plain stream, on
// any number of threads and from standard input where the file's index
// comes first; info names the container and the track and points at the
// bytes of the file; --stream picks a track by number and language; other
// tracks are passed over; a build without libavformat refuses each
// container by name. The files are made by ffmpeg copying encoder streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ffmpeg_fixtures.h"
#include "support/encoder_streams.h"
#include "support/test_files.h"
#include "tool_runner.h"

using namespace testing_support;
using namespace tool_testing;

namespace {

// 48 kHz stereo at 192 kbit/s with CRC: frames of 576 bytes, no padding.
encoder_options main_encoding()
{
    encoder_options o;
    o.sample_rate = 48000;
    o.mode = 's';
    o.bitrate = 192;
    // The damage test relies on this: with a CRC in the frame, one flipped allocation bit is
    // detected and the frame muted.
    o.crc = true;
    o.seconds = 1.0;
    return o;
}
// A Layer II frame holds 1152 samples, so 1152 * 192000 / 48000 / 8 = 576 bytes. Frame n of the
// plain stream therefore starts at n * 576, which the tests use to find and count frames. The
// header in silent_frames() has the same rate and sampling frequency and must change with it.
constexpr size_t frame_bytes = 576;

// The other track of a file of two: single channel at 64 kbit/s.
encoder_options second_encoding()
{
    // Channels, bit rate and length all differ from the main encoding, so the PCM of one track
    // cannot pass for that of the other.
    encoder_options o;
    o.sample_rate = 48000;
    o.channels = 1;
    o.mode = 'm';
    o.bitrate = 64;
    o.seconds = 0.7;
    return o;
}

// The name is derived from the options, so the files of the two encodings stay apart. Returns the
// path, not the bytes.
std::string stream_file(const encoder_options& o)
{
    return work_file(encoder_stream_name(o) + ".mp2", encoder_stream(o));
}

// Quiet mode keeps standard error free for comparison with an empty string, and raw PCM on
// standard output has no header, so outputs compare byte for byte.
const std::vector<std::string> decode_raw = {"decode", "-q", "-f", "raw", "-o", "-"};

// `more` goes between the common options and the path, which stays the last argument.
tool_run decode(const std::string& path, std::vector<std::string> more = {})
{
    std::vector<std::string> args = decode_raw;
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(path);
    return run_tool(args);
}

// The "-" makes the tool read standard input, and the second argument of run_tool names the file
// that supplies it.
tool_run decode_from_stdin(const std::string& path)
{
    std::vector<std::string> args = decode_raw;
    args.push_back("-");
    return run_tool(args, path);
}

// Where `part` first lies in `whole`; whole.size() where it does not.
size_t offset_of(const bytes& whole, const bytes& part)
{
    // std::search returns whole.end() when nothing matches, which becomes whole.size(). Callers
    // must check the result against the size before using it as an index. An empty `part` would be
    // found at 0.
    return static_cast<size_t>(std::search(whole.begin(), whole.end(), part.begin(), part.end()) - whole.begin());
}

// There is no bounds check: from + size must not exceed b.size(). The furthest use here ends at 10
// * 576 + 64 = 5824, within the 20 frames that SetUp demands.
bytes slice(const bytes& b, size_t from, size_t size)
{
    return bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + size));
}

// The article follows the spoken name, as in the tool's messages: "an MP4 file", "an AVI file",
// but "a Matroska file", "a WebM file", "a QuickTime file".
std::string a_file_of(const std::string& container)
{
    return (container == "MP4" || container == "AVI" ? "an " : "a ") + container + " file";
}

// One way of wrapping the main encoding. The same container may appear several times with other
// ffmpeg options, as MP4 does, so `name` and `file` tell the cases apart and must be unique.
struct container_case {
    const char* name;
    const char* file;                  // its extension chooses the container
    std::vector<std::string> options;  // ffmpeg's, for the output
    std::string container;             // as info names it
    bool index_first;                  // whether standard input can be read: the index does not follow the media data
};

void PrintTo(const container_case& c, std::ostream* os)
{
    *os << c.name;
}

// ffmpeg writes the moov atom of MP4 and QuickTime after the media data unless told otherwise,
// hence the two false entries. With +faststart it is moved to the front, and with empty_moov it
// comes first and describes no samples, the fragments of about 0.2 s (200000 microseconds)
// carrying their own tables. The refusal expected on standard input concerns the moov atom, which
// Matroska and AVI do not have.
const container_case container_cases[] = {
    {"Matroska", "one.mkv", {}, "Matroska", true},
    {"Mp4", "one.mp4", {}, "MP4", false},
    {"Mp4IndexFirst", "one-faststart.mp4", {"-movflags", "+faststart"}, "MP4", true},
    {"Mp4Fragments", "one-fragments.mp4", {"-movflags", "frag_keyframe+empty_moov", "-frag_duration", "200000"}, "MP4", true},
    {"QuickTime", "one.mov", {}, "QuickTime", false},
    {"Avi", "one.avi", {}, "AVI", true},
};

// Each test gets the encoder stream and its remuxed copy, both as a path for the tool and as bytes
// to search. The plain stream is the reference for the PCM, the frame count and the offsets.
class ContainerFiles : public ::testing::TestWithParam<container_case> {
protected:
    void SetUp() override
    {
        // A skip or a failed assertion in SetUp keeps googletest from running the test body, so
        // the tests can use the paths and bytes without checking them again.
        SKIP_WITHOUT_ENCODER();
        SKIP_WITHOUT_FFMPEG();
        plain_path = stream_file(main_encoding());
        plain = read_file(plain_path);
        // The input comes first and the case's options after it, because ffmpeg applies options to
        // the next file named, here the output.
        path = remuxed_file(GetParam().file, [&] {
            std::vector<std::string> a = {"-i", plain_path};
            a.insert(a.end(), GetParam().options.begin(), GetParam().options.end());
            return a;
        }());
        ASSERT_FALSE(path.empty());
        file = read_file(path);
        // The damage test reaches into frame 10, so a stream that came out too short must fail
        // here and not read past its end.
        ASSERT_GT(plain.size(), 20 * frame_bytes);
    }

    std::string plain_path, path;
    bytes plain, file;
};

TEST_P(ContainerFiles, DecodeToThePcmOfThePlainStream)
{
    const tool_run expected = decode(plain_path);
    ASSERT_EQ(expected.status, 0) << expected.err;
    const tool_run r = decode(path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == expected.out) << r.out.size() << " bytes of PCM, the plain stream gives " << expected.out.size();

    // The same file through a pipe, where the tool cannot seek back. With the index in front the
    // PCM must match. Otherwise the tool must fail with a message that tells the user what to do,
    // and must have written no PCM by then.
    const tool_run piped = decode_from_stdin(path);
    if (GetParam().index_first) {
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_TRUE(piped.out == expected.out) << "from standard input";
    } else {
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.err, "ro3dizorev: standard input: " + a_file_of(GetParam().container) +
                                 " whose index (moov atom) follows its media data cannot be read from standard "
                                 "input; name the file instead\n");
        EXPECT_EQ(piped.out, "");
    }
}

TEST_P(ContainerFiles, InfoNamesTheContainerAndTheTrackAndWhereTheAudioStarts)
{
    // The first 64 bytes of the stream serve as a fingerprint of frame 0. ffmpeg copies the frames
    // without encoding them again, so the match gives the offset that info must report, in bytes
    // of the container file and not of the extracted audio.
    const size_t start = offset_of(file, slice(plain, 0, 64));
    ASSERT_LT(start, file.size()) << "the file holds the frames unchanged";
    const tool_run r = run_tool({"info", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected text spans three lines, so it also fixes their order and that nothing stands
    // between them.
    EXPECT_NE(r.out.find("container: " + GetParam().container + "\nstream 0: track 1\n  starts at: byte " +
                         std::to_string(start) + "\n"),
              std::string::npos)
        << r.out;
    // The division gives the frame count because all frames have the same 576 bytes.
    EXPECT_NE(r.out.find("  frames: " + std::to_string(plain.size() / frame_bytes) + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("stream 1:"), std::string::npos) << r.out;

    // The JSON must agree with the text. Strings are compared with their quotation marks and
    // numbers without.
    const tool_run json = run_tool({"info", "--json", path});
    EXPECT_EQ(json_field(json.out, "container"), "\"" + GetParam().container + "\"");
    EXPECT_EQ(json_field(json.out, "label"), "\"track 1\"");
    EXPECT_EQ(json_field(json.out, "track"), "1");
    EXPECT_EQ(json_field(json.out, "start_offset"), std::to_string(start));
}

// A bit of frame 10's allocation, which its CRC covers, flipped in the file:
// the frame is muted, and info gives its place in the file.
TEST_P(ContainerFiles, DamagedFrameIsMutedAndFoundWhereItLies)
{
    // The search returns the first match, so this is frame 10 only as long as no earlier frame
    // starts with the same 64 bytes.
    const size_t at = offset_of(file, slice(plain, 10 * frame_bytes, 64));
    ASSERT_LT(at, file.size());
    bytes damaged = file;
    // The header takes bytes 0 to 3 and the CRC bytes 4 and 5, so byte 6 is the first of the bit
    // allocation. The header stays whole, so the frame is still found and only its CRC check
    // fails. The container's own structures are untouched.
    damaged[at + 6] ^= 0x80;
    const std::string dir = fresh_dir(std::string("containers-damage-") + GetParam().name);
    const std::string damaged_path = dir + "/" + GetParam().file;
    write_file(damaged_path, damaged);
    const tool_run r = run_tool({"info", damaged_path});
    EXPECT_EQ(r.status, 0) << r.err;
    // The reported offset is that of the frame's header, `at`, and not of the flipped byte at + 6.
    EXPECT_NE(r.out.find("  frames muted: 1\n    for CRC errors: 1, the first at byte " + std::to_string(at) + "\n"),
              std::string::npos)
        << r.out;
    const tool_run pcm = decode(damaged_path);
    EXPECT_EQ(pcm.status, 0) << pcm.err;
    // Only the size is compared: the samples of the muted frame differ from the plain stream's,
    // but their number must not, or everything after it would shift in time.
    EXPECT_EQ(pcm.out.size(), decode(plain_path).out.size()) << "the muted frame keeps its length";
}

// Parts down to one frame, on 8 threads: the PCM of one thread.
TEST_P(ContainerFiles, ThreadsGiveTheBytesOfOneThread)
{
    // The thread count is given explicitly, so the reference does not depend on the tool's default
    // or on the machine.
    const tool_run one = decode(path, {"--threads", "1"});
    ASSERT_EQ(one.status, 0) << one.err;
    // A part of 1 sample is less than a frame, and 3000 samples fall between two frames (2304) and
    // three (3456), so neither size lines up with the 1152 samples of a frame.
    for (const char* part : {"1", "3000"}) {
        // The tool inherits the variable from the test's environment. It is removed right after
        // the run, before the checks, so that later runs in this process do not see it.
        setenv("RO3DIZOREV_PART_SAMPLES", part, 1);
        const tool_run several = decode(path, {"--threads", "8"});
        unsetenv("RO3DIZOREV_PART_SAMPLES");
        EXPECT_EQ(several.status, 0) << several.err;
        EXPECT_TRUE(several.out == one.out) << "8 threads, parts of " << part << " samples";
    }
}

// Googletest accepts only letters, digits and underscores in these names, and each must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Containers, ContainerFiles, ::testing::ValuesIn(container_cases),
                         [](const ::testing::TestParamInfo<container_case>& info) { return std::string(info.param.name); });

struct two_track_case {
    const char* name;
    const char* file;
    bool languages;  // the container keeps a track's language (QuickTime: of those with a Macintosh code)
};

void PrintTo(const two_track_case& c, std::ostream* os)
{
    *os << c.name;
}

// The two -map options fix the order of the tracks: the main encoding is stream 0 and track 1, the
// single channel one stream 1 and track 2. Languages are set only where the container keeps them,
// since the expected messages list them.
class TwoTracks : public ::testing::TestWithParam<two_track_case> {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_ENCODER();
        SKIP_WITHOUT_FFMPEG();
        first_path = stream_file(main_encoding());
        second_path = stream_file(second_encoding());
        std::vector<std::string> a = {"-i", first_path, "-i", second_path, "-map", "0:a", "-map", "1:a"};
        if (GetParam().languages)
            a.insert(a.end(), {"-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=fra"});
        path = remuxed_file(GetParam().file, a);
        ASSERT_FALSE(path.empty());
    }

    std::string first_path, second_path, path;
};

TEST_P(TwoTracks, StreamOptionPicksEachTrack)
{
    const std::string first = decode(first_path).out;
    const std::string second = decode(second_path).out;
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    struct choice {
        std::vector<std::string> args;
        const std::string* pcm;
    };
    // Without --stream the first track must be chosen. The entries point to `first` and `second`,
    // which live until the end of the test, so the PCM is not copied.
    std::vector<choice> choices = {{{}, &first}, {{"--stream", "0"}, &first}, {{"--stream", "1"}, &second}};
    if (GetParam().languages)
        choices.insert(choices.end(), {{{"--stream", "lang:fra"}, &second}, {{"--stream", "lang:eng"}, &first}});
    for (const choice& c : choices) {
        const tool_run r = decode(path, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == *c.pcm) << (c.args.empty() ? "no --stream" : c.args[1]);
    }
    // Neither track is Spanish. The refusal must list what the input does have, with languages
    // only where the container kept them.
    const tool_run none = decode(path, {"--stream", "lang:spa"});
    EXPECT_EQ(none.status, 1);
    const std::string listed = GetParam().languages ? "track 1, language eng; track 2, language fra" : "track 1; track 2";
    EXPECT_EQ(none.err, "ro3dizorev: " + path + ": there is no audio stream in language 'spa' (the input has: " +
                            listed + ")\n");
}

TEST_P(TwoTracks, InfoListsEachTrackWithItsLanguage)
{
    const tool_run r = run_tool({"info", path});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string eng = GetParam().languages ? ", language eng" : "";
    const std::string fra = GetParam().languages ? ", language fra" : "";
    EXPECT_NE(r.out.find("stream 0: track 1" + eng + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("stream 1: track 2" + fra + "\n"), std::string::npos) << r.out;
    // Only the second track has a single channel, so this line shows that info examined that
    // track's frames and did not repeat the first track's properties.
    EXPECT_NE(r.out.find("  mode: single channel\n"), std::string::npos) << r.out;
    if (GetParam().languages) {
        const tool_run json = run_tool({"info", "--json", path});
        EXPECT_EQ(json_field(json.out, "language"), "\"eng\"");
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, TwoTracks,
                         ::testing::Values(two_track_case{"Matroska", "two.mkv", true}, two_track_case{"Mp4", "two.mp4", true},
                                           two_track_case{"QuickTime", "two.mov", true},
                                           two_track_case{"Avi", "two.avi", false}),
                         [](const ::testing::TestParamInfo<two_track_case>& info) { return std::string(info.param.name); });

// A still picture of 16 by 16 grey pixels at 10 frames a second, and a
// tenth of a second of PCM: tracks of raw video and PCM audio, copied as
// they are.
struct other_tracks {
    std::string video, pcm;

    other_tracks()
    {
        // Ten pictures of 256 bytes, one byte a pixel: one second at 10 pictures a second.
        video = work_file("video-16x16-gray.raw", bytes(16 * 16 * 10, 0x80));
        // 4800 sample pairs of 4 bytes, two channels of 16 bits: 19200 bytes.
        pcm = work_file("pcm-48000-s16le.raw", bytes(48000 / 10 * 4, 0x10));
    }

    // Raw files have no header, so format, size and rate must be stated before the -i they belong
    // to. The video becomes ffmpeg's input 0 and the PCM input 1, and an input added after them is
    // number 2, which the -map options of the tests rely on.
    std::vector<std::string> inputs() const
    {
        return {"-f", "rawvideo", "-pix_fmt", "gray", "-s", "16x16", "-r", "10", "-i", video,
                "-f", "s16le", "-ar", "48000", "-ac", "2", "-i", pcm};
    }
};

// The parameter is the file extension, which chooses the container.
class OtherTracks : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_ENCODER();
        SKIP_WITHOUT_FFMPEG();
    }
};

TEST_P(OtherTracks, ArePassedOver)
{
    const std::string plain_path = stream_file(main_encoding());
    std::vector<std::string> a = other_tracks().inputs();
    a.insert(a.end(), {"-i", plain_path, "-map", "0", "-map", "1", "-map", "2"});
    const std::string path = remuxed_file(std::string("mixed.") + GetParam(), a);
    ASSERT_FALSE(path.empty());
    const tool_run info = run_tool({"info", path});
    EXPECT_EQ(info.status, 0) << info.err;
    // Tracks are counted over the whole file and streams over the MPEG audio alone: behind video
    // and PCM the audio is track 3 but still stream 0.
    EXPECT_NE(info.out.find("stream 0: track 3\n"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("stream 1:"), std::string::npos) << info.out;
    const tool_run r = decode(path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == decode(plain_path).out);
}

TEST_P(OtherTracks, WithoutMpegAudioAreNamedInTheRefusal)
{
    std::vector<std::string> a = other_tracks().inputs();
    a.insert(a.end(), {"-map", "0", "-map", "1"});
    const std::string path = remuxed_file(std::string("no-mpeg.") + GetParam(), a);
    ASSERT_FALSE(path.empty());
    // One side is a std::string so that the characters are compared and not two pointers.
    const std::string container = GetParam() == std::string("mkv") ? "Matroska" : "AVI";
    // Both commands must refuse with the same words, whichever way the file is opened.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", path}, std::vector<std::string>{"decode", path, "-o", "-"}}) {
        const tool_run r = run_tool(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "ro3dizorev: " + path + ": " + a_file_of(container) +
                             " without MPEG audio; its tracks: track 1 (video), track 2 (PCM audio)\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, OtherTracks, ::testing::Values("mkv", "avi"));

// Ten Layer III frames (128 kbit/s, 44100 Hz) of a header and zeros.
bytes layer3_frames()
{
    // Without padding such a frame has 144 * 128000 / 44100 = 417 bytes, rounded down: 4 of header
    // and 413 zeros. The sizes must agree with the header, or the next header would not lie where
    // a parser looks for it. Ten frames make 4170 bytes.
    bytes b;
    for (int i = 0; i < 10; ++i) {
        const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
        b.insert(b.end(), header, header + 4);
        b.insert(b.end(), 417 - 4, 0);
    }
    return b;
}

TEST(ContainerTracks, LayerThreeTrackIsRefusedByName)
{
    // The frames are built by hand, so this test needs ffmpeg but not the encoder.
    SKIP_WITHOUT_FFMPEG();
    const std::string frames = work_file("layer3-frames.mp3", layer3_frames());
    for (const char* name : {"layer3.mkv", "layer3.mp4"}) {
        const std::string path = remuxed_file(name, {"-i", frames});
        ASSERT_FALSE(path.empty());
        const std::string dir = fresh_dir("containers-layer3");
        const tool_run r = run_tool({"decode", path, "-o", dir + "/out.wav"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ro3dizorev: " + path + ": Layer III is recognised but not decoded\n");
        // The refusal must come before the output is created: not even an empty out.wav may stay
        // behind.
        EXPECT_TRUE(files_in(dir).empty());
    }
}

// An MP4 index whose sample tables list more samples than libavformat may
// hold the index of: refused before libavformat reads the tables, however
// they are spread over the tracks.
TEST(Mp4Index, ListingTooManySamplesIsRefusedFromAFileAndFromStandardInput)
{
    if (!tool_reads_libavformat())
        GTEST_SKIP() << "the tool is built without libavformat";
    // Both listings come to 2000000 samples, 1 * 2000000 and 40 * 50000. The second fails if the
    // limit is applied to each track alone and not to the sum.
    const struct {
        int tracks;
        uint32_t samples;
    } listings[] = {{1, 2000000}, {40, 50000}};
    for (const auto& l : listings) {
        const std::string dir = fresh_dir("containers-index");
        const std::string path = dir + "/listing.mp4";
        bytes file = mp4_listing(l.tracks, l.samples);
        // The media data goes after the index, so that standard input is refused for the number of
        // samples and not for the order of the file.
        const bytes media = iso_box("mdat", bytes(4 * frame_bytes, 0));
        file.insert(file.end(), media.begin(), media.end());
        write_file(path, file);
        const std::string reason = "an MP4 file whose index lists 2000000 samples, more than libavformat may hold "
                                   "of an index here (28 MiB)\n";
        const tool_run from_file = run_tool({"info", path});
        EXPECT_EQ(from_file.status, 1);
        EXPECT_EQ(from_file.err, "ro3dizorev: " + path + ": " + reason);
        const tool_run piped = run_tool({"info", "-"}, path);
        EXPECT_EQ(piped.status, 1);
        EXPECT_EQ(piped.err, "ro3dizorev: standard input: " + reason);
    }
}

// The first bytes of each container, with frames of Layer II after them,
// which the tool would decode were it to take the file for an elementary
// stream.
bytes silent_frames()
{
    bytes b;
    for (int i = 0; i < 3; ++i) {
        // MPEG-1 Layer II without CRC, 192 kbit/s, 48000 Hz, no padding, stereo: 576 bytes a
        // frame. The zeros after it allocate no bits to any subband, which is valid and decodes to
        // silence.
        const uint8_t header[4] = {0xFF, 0xFD, 0xA4, 0x00};
        b.insert(b.end(), header, header + 4);
        b.insert(b.end(), frame_bytes - 4, 0);
    }
    return b;
}

// `a` is taken by value, so the caller's bytes stay as they are.
bytes joined(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bytes brand(const std::string& major)
{
    // The content of an ftyp box: major brand, four bytes of minor version, and the major brand
    // again as the one compatible brand, 12 bytes in all. The length 4 is needed because a string
    // built from the literal alone would end at its first zero. A brand has four characters, hence
    // the two spaces in "qt  ".
    const std::string b = major + std::string("\0\0\0\0", 4) + major;
    return bytes(b.begin(), b.end());
}

struct refused_case {
    const char* name;
    bytes content;
    std::string container;
};

void PrintTo(const refused_case& c, std::ostream* os)
{
    *os << c.name;
}

// The inputs are assembled in memory, so these tests need neither ffmpeg nor the encoder.
class WithoutLibavformat : public ::testing::TestWithParam<refused_case> {};

TEST_P(WithoutLibavformat, EachContainerIsRefusedByName)
{
    const refused_case& c = GetParam();
    const std::string dir = fresh_dir(std::string("containers-refused-") + c.name);
    const std::string path = dir + "/input";
    write_file(path, c.content);
    const std::string line = "ro3dizorev: " + path + ": " + a_file_of(c.container) + ": MPEG audio in " + c.container +
                             " is read by builds with libavformat\n";
    tool_options options;
    // Runs a second build of the tool in place of the usual one; the arguments stay the same.
    options.program = tool_without_libavformat();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"decode", path, "-o", dir + "/out.wav"}, std::vector<std::string>{"info", path}}) {
        const tool_run r = run_tool_with(args, options);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, line) << args[0];
        EXPECT_EQ(r.out, "");
    }
    // The input is the only file left, so decode refused before it created out.wav.
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"input"});
}

// Matroska and WebM share the EBML header and differ in the document type, MP4 and QuickTime share
// the ftyp box and differ in the brand. A QuickTime file may also lack ftyp and start with another
// atom, here an empty "wide", and must still be recognised.
INSTANTIATE_TEST_SUITE_P(
    Containers, WithoutLibavformat,
    ::testing::Values(refused_case{"Matroska", joined(ebml_head("matroska"), silent_frames()), "Matroska"},
                      refused_case{"WebM", joined(ebml_head("webm"), silent_frames()), "WebM"},
                      refused_case{"Mp4", joined(iso_box("ftyp", brand("isom")), iso_box("mdat", silent_frames())), "MP4"},
                      refused_case{"QuickTime", joined(iso_box("ftyp", brand("qt  ")), iso_box("mdat", silent_frames())),
                                   "QuickTime"},
                      refused_case{"QuickTimeWithoutFileType",
                                   joined(iso_box("wide", {}), iso_box("mdat", silent_frames())), "QuickTime"},
                      refused_case{"Avi", joined(avi_open_movi(0x0050), silent_frames()), "AVI"}),
    [](const ::testing::TestParamInfo<refused_case>& info) { return std::string(info.param.name); });

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
// Files as they come from the wild: junk and words that look like frame
// headers before the audio, RIFF wrappers (Broadcast WAV, Video CD), M2TS
// captures, and tags at either end or in between. Each must give exactly the
// PCM of the plain elementary stream inside it, and info must count that
// stream's frames with none muted. Streams of kinds the library does not
// decode are refused by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "support/bit_writer.h"
#include "support/damage.h"
#include "support/encoder_streams.h"
#include "support/host_loop.h"
#include "support/test_files.h"
#include "support/stream_muxers.h"
#include "support/tag_builders.h"
#include "tool_runner.h"

using namespace testing_support;
using namespace tool_testing;

namespace {

// 48 kHz has no padding: every frame of this stream is 576 bytes long.
constexpr size_t frame_bytes = 576;

encoder_options news_options()
{
    encoder_options o;
    o.sample_rate = 48000;
    o.mode = 'j';
    o.bitrate = 192;
    o.crc = true;
    o.seconds = 1.0;
    return o;
}

bytes join(std::initializer_list<bytes> parts)
{
    bytes all;
    for (const bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

bytes slice(const bytes& b, size_t from, size_t size)
{
    return bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + size));
}

// What a tag or a foreign chunk holds in the worst case: whole frames of the
// stream itself, free-format lookalikes and a Layer III header.
bytes frames_and_lookalikes(const bytes& es)
{
    return join({slice(es, frame_bytes, 3 * frame_bytes), {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
                 {0xFF, 0xFB, 0x90, 0x64}, bytes(40, 0x11)});
}

// The footers of a Lyrics3v2 tag of 999999 bytes, of an APEv2 tag of 2^28
// bytes and of an ID3v2.4 tag of 256 MiB, with nothing of those tags before them.
std::vector<bytes> lying_footers()
{
    const std::string lyrics = "999999LYRICS200";
    bytes ape = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0};
    ape.resize(32, 0);
    return {bytes(lyrics.begin(), lyrics.end()), ape, {'3', 'D', 'I', 4, 0, 0x10, 0x7F, 0x7F, 0x7F, 0x7F}};
}

bytes mpeg_wave(const std::vector<std::string>& order, const bytes& es)
{
    std::vector<riff_chunk> chunks;
    for (const std::string& id : order) {
        if (id == "fmt ")
            chunks.push_back({id, wave_format(0x0050, 2, 48000)});
        else if (id == "data")
            chunks.push_back({id, es});
        else if (id == "data0")
            chunks.push_back({"data", es, 0});  // the size of a file still being written
        else if (id == "bext")
            chunks.push_back({id, join({bytes(602, 0x20), bytes(es.begin(), es.begin() + 1000)})});
        else if (id == "cart")
            chunks.push_back({id, join({{'0', '1', '0', '1'}, bytes(60, 0x41), frames_and_lookalikes(es)})});
        else if (id == "JUNK")
            chunks.push_back({id, bytes(17, 0xFF)});  // an odd size: a pad byte follows
        else
            chunks.push_back({id, frames_and_lookalikes(es)});
    }
    return riff_file("WAVE", chunks);
}

struct wild_case {
    const char* name;
    std::function<bytes(const bytes& es)> make;
    const char* container;
};

void PrintTo(const wild_case& c, std::ostream* os)
{
    *os << c.name;
}

const wild_case wild_cases[] = {
    // Words that look like a header before the stream, which nothing confirms.
    {"FreeFormatWordBefore", [](const bytes& es) { return join({{0xFF, 0xFF, 0x00, 0x00}, es}); },
     "elementary stream"},
    {"SectorSyncBefore",
     [](const bytes& es) {
         return join({{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00, 0x02}, es});
     },
     "elementary stream"},
    {"LayerIHeaderAndJunkBefore",
     [](const bytes& es) { return join({{0xFF, 0xFE, 0x90, 0x04}, random_bytes(21, 400), es}); }, "elementary stream"},
    {"OwnHeaderWithoutItsFrameBefore", [](const bytes& es) { return join({slice(es, 0, 4), bytes(100, 0x00), es}); },
     "elementary stream"},
    {"RandomBytesBefore", [](const bytes& es) { return join({random_bytes(22, 3000), es}); }, "elementary stream"},

    // Broadcast WAV with its chunks in every order, the audio in the data chunk only.
    {"WaveFormatBextCartData", [](const bytes& es) { return mpeg_wave({"fmt ", "bext", "cart", "data"}, es); },
     "Broadcast WAV"},
    {"WaveBextFormatDataMextList", [](const bytes& es) { return mpeg_wave({"bext", "fmt ", "data", "mext", "LIST"}, es); },
     "Broadcast WAV"},
    {"WaveJunkFormatFactDataCart",
     [](const bytes& es) { return mpeg_wave({"JUNK", "fmt ", "fact", "bext", "data", "cart"}, es); }, "Broadcast WAV"},
    {"WaveWithoutBextDataOfSizeZero", [](const bytes& es) { return mpeg_wave({"fmt ", "JUNK", "data0"}, es); }, "WAV"},

    // Video CD sectors, and transport packets with time stamps.
    {"VideoCdForm2", [](const bytes& es) { return video_cd_file(system_stream({es}), 2); }, "Video CD (RIFF CDXA)"},
    {"VideoCdForm1", [](const bytes& es) { return video_cd_file(system_stream({es}), 1); }, "Video CD (RIFF CDXA)"},
    // Junk that begins like a Lyrics3 tag over and over: each beginning is
    // looked at once, in time linear in the junk.
    {"LyricsBeginningsBefore",
     [](const bytes& es) {
         bytes junk;
         const std::string unit = "LYRICSBEGINLLLL";
         while (junk.size() < 200000)
             junk.insert(junk.end(), unit.begin(), unit.end());
         return join({junk, es});
     },
     "elementary stream"},
    // In junk, a free-format MPEG 2.5 header word with another of its kind
    // some way after it, as random bytes hold now and then: a kind that is
    // refused needs a frame after that one too before it starts the stream.
    {"RefusedKindLookalikeBefore",
     [](const bytes& es) {
         const bytes mpeg25 = {0xFF, 0xE5, 0x08, 0x00};
         return join({mpeg25, bytes(300, 0x00), mpeg25, bytes(1000, 0x00), es});
     },
     "elementary stream"},
    // A tag's comment of 'G's, 0x47 every 188 bytes like transport packets:
    // a file that begins with an ID3v2 tag is MPEG audio.
    {"Id3v2OfGsAtStart", [](const bytes& es) { return join({id3v2_tag(3, bytes(2000, 'G')), es}); },
     "elementary stream"},
    // Text of 'G's before the audio is no transport stream either: no packet
    // header has the reserved adaptation field control 00.
    {"GsBefore", [](const bytes& es) { return join({bytes(2000, 'G'), es}); }, "elementary stream"},
    {"M2ts", [](const bytes& es) { return m2ts(transport_stream({es})); },
     "MPEG transport stream of 192-byte packets (M2TS)"},

    // Tags at either end, repeated, and between two parts of the stream.
    {"Id3v2AtStart", [](const bytes& es) { return join({id3v2_tag(3, frames_and_lookalikes(es)), es}); },
     "elementary stream"},
    {"Id3v2WithFooterAtStart", [](const bytes& es) { return join({id3v2_tag(4, frames_and_lookalikes(es), true), es}); },
     "elementary stream"},
    {"TwoId3v2AtStart",
     [](const bytes& es) {
         return join({id3v2_tag(4, frames_and_lookalikes(es)), id3v2_tag(3, frames_and_lookalikes(es)), es});
     },
     "elementary stream"},
    {"Apev2AtStart", [](const bytes& es) { return join({apev2_tag(frames_and_lookalikes(es), true), es}); },
     "elementary stream"},
    {"Id3v1AtEnd", [](const bytes& es) { return join({es, id3v1_tag()}); }, "elementary stream"},
    {"Apev2WithHeaderAtEnd", [](const bytes& es) { return join({es, apev2_tag(frames_and_lookalikes(es), true)}); },
     "elementary stream"},
    {"Apev2WithoutHeaderAndId3v1AtEnd",
     [](const bytes& es) { return join({es, apev2_tag(frames_and_lookalikes(es), false), id3v1_tag()}); },
     "elementary stream"},
    {"Lyrics3AndId3v1AtEnd",
     [](const bytes& es) { return join({es, lyrics3_v1_tag("Good evening.\r\nHere is the news."), id3v1_tag()}); },
     "elementary stream"},
    {"Lyrics3v2Apev2AndId3v1AtEnd",
     [](const bytes& es) {
         return join({es, lyrics3_v2_tag(frames_and_lookalikes(es)), apev2_tag(frames_and_lookalikes(es), true),
                      id3v1_tag()});
     },
     "elementary stream"},
    {"Id3v2AppendedAtEnd", [](const bytes& es) { return join({es, id3v2_tag(4, frames_and_lookalikes(es), true)}); },
     "elementary stream"},
    // Footers alone, of tags that would be far larger than the input: they
    // claim no audio.
    {"LyingLyrics3v2Footer", [](const bytes& es) { return join({es, lying_footers()[0]}); }, "elementary stream"},
    {"LyingApev2Footer", [](const bytes& es) { return join({es, lying_footers()[1]}); }, "elementary stream"},
    {"LyingId3v2Footer", [](const bytes& es) { return join({es, lying_footers()[2]}); }, "elementary stream"},
    {"Id3v2BetweenTwoParts",
     [](const bytes& es) {
         const size_t cut = 20 * frame_bytes;
         return join({slice(es, 0, cut), id3v2_tag(3, frames_and_lookalikes(es)), slice(es, cut, es.size() - cut)});
     },
     "elementary stream"},
};

class WildFile : public ::testing::TestWithParam<wild_case> {};

TEST_P(WildFile, GivesThePcmOfTheStreamInsideAndCountsItsFramesOnly)
{
    SKIP_WITHOUT_ENCODER();
    const bytes es = encoder_stream(news_options());
    ASSERT_EQ(es.size() % frame_bytes, 0u);
    const std::vector<int16_t> reference = decode_one_shot(es).pcm;
    const std::string dir = fresh_dir(std::string("wild-") + GetParam().name);
    const std::string input = dir + "/input";
    write_file(input, GetParam().make(es));

    const tool_run r = run_tool({"decode", "-f", "raw", input, "-o", dir + "/out.raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<uint8_t> raw = read_file(dir + "/out.raw");
    const std::vector<int16_t> pcm = pcm_of(std::string(raw.begin(), raw.end()));
    EXPECT_TRUE(pcm == reference) << pcm.size() << " samples, the stream alone gives " << reference.size();

    const tool_run info = run_tool({"info", "--json", input});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(json_field(info.out, "container"), std::string("\"") + GetParam().container + "\"");
    EXPECT_EQ(json_field(info.out, "frames"), std::to_string(es.size() / frame_bytes));
    EXPECT_EQ(json_field(info.out, "muted_frames"), "0");
}

INSTANTIATE_TEST_SUITE_P(Files, WildFile, ::testing::ValuesIn(wild_cases),
                         [](const ::testing::TestParamInfo<wild_case>& info) { return std::string(info.param.name); });

// Every frame a few bytes longer than its header says (here two zero bytes
// after each 576-byte frame at 48 kHz, where no frame has a padding bit to
// make up for them): the whole stream decodes.
TEST(WildFileStart, EveryFrameLongerThanItsHeaderSays)
{
    SKIP_WITHOUT_ENCODER();
    const bytes es = encoder_stream(news_options());
    ASSERT_EQ(es.size() % frame_bytes, 0u);
    bytes long_frames;
    for (size_t at = 0; at < es.size(); at += frame_bytes)
        long_frames = join({long_frames, slice(es, at, frame_bytes), {0x00, 0x00}});
    const std::string dir = fresh_dir("wild-every-frame-long");
    write_file(dir + "/in.mp2", long_frames);
    const tool_run r = run_tool({"decode", "-q", "-f", "raw", dir + "/in.mp2", "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(pcm_of(r.out) == decode_one_shot(es).pcm);
    const tool_run info = run_tool({"info", "--json", dir + "/in.mp2"});
    EXPECT_EQ(json_field(info.out, "start_offset"), "0");
    EXPECT_EQ(json_field(info.out, "frames"), std::to_string(es.size() / frame_bytes));
}

// A stream shorter than the bytes held back for tags known by their end,
// followed by a footer that claims more than the whole input: all of it
// decodes.
TEST(WildFileEnd, LyingFooterAfterAShortStreamTakesNoAudio)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options o = news_options();
    o.seconds = 0.3;
    const bytes es = encoder_stream(o);
    ASSERT_LT(es.size(), 65536u);
    const std::vector<int16_t> reference = decode_one_shot(es).pcm;
    int k = 0;
    for (const bytes& footer : lying_footers()) {
        SCOPED_TRACE(k);
        const std::string dir = fresh_dir("wild-lying-footer-" + std::to_string(k++));
        write_file(dir + "/in.mp2", join({es, footer}));
        const tool_run r = run_tool({"decode", "-q", "-f", "raw", dir + "/in.mp2", "-o", "-"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(pcm_of(r.out) == reference);
    }
}

// A short file of text that begins with 'G' is no transport stream: it is
// looked at as an elementary stream, in which no frame is found.
TEST(WildFileStart, ShortTextBeginningWithGIsNoTransportStream)
{
    const std::string dir = fresh_dir("wild-g-text");
    const std::string text = "Good evening. " + std::string(186, 'x');
    write_file(dir + "/news.txt", bytes(text.begin(), text.end()));
    const tool_run r = run_tool({"info", dir + "/news.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ro3dizorev: " + dir + "/news.txt: no MPEG audio frame found\n");
}

// Raw 16-bit PCM of quiet noise is no MPEG audio, though words that look
// like headers of one kind, a frame apart, turn up in it now and then.
TEST(WildFileStart, RawPcmIsNoMpegAudio)
{
    for (const int level : {100, 300, 3000}) {
        SCOPED_TRACE(level);
        keyed_draw draw(static_cast<uint32_t>(level));
        bytes pcm;
        double low = 0.0;
        for (int i = 0; i < 2 * 48000; ++i) {
            // Noise falling with frequency: white noise through one pole.
            const double white = static_cast<double>(draw.below(2001)) / 1000.0 - 1.0;
            low = 0.97 * low + 0.3 * white;
            const int v = static_cast<int>(level * (low + 0.2 * white));
            for (int ch = 0; ch < 2; ++ch) {
                pcm.push_back(static_cast<uint8_t>(v & 0xFF));
                pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
            }
        }
        const std::string dir = fresh_dir("wild-raw-pcm-" + std::to_string(level));
        write_file(dir + "/noise.raw", pcm);
        const tool_run r = run_tool({"decode", "-q", "-f", "raw", dir + "/noise.raw", "-o", dir + "/out.raw"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ro3dizorev: " + dir + "/noise.raw: no MPEG audio frame found\n");
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"noise.raw"});
    }
}

// The audio starts where the stream confirms it; info says where that is in the file.
TEST(WildFileStart, InfoGivesTheOffsetOfTheFirstConfirmedFrame)
{
    SKIP_WITHOUT_ENCODER();
    const bytes es = encoder_stream(news_options());
    const std::string dir = fresh_dir("wild-start");
    const bytes junk = join({{0xFF, 0xFF, 0x00, 0x00}, random_bytes(23, 1234)});
    write_file(dir + "/in.mp2", join({junk, es}));
    const tool_run info = run_tool({"info", dir + "/in.mp2"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("  starts at: byte " + std::to_string(junk.size()) + "\n"), std::string::npos) << info.out;
}

// Frames that carry bytes beyond their nominal length, as some encoders
// write them: at 44.1 kHz every frame here takes 627 bytes, so a frame
// without its padding bit has one byte more than its header says. The first
// frame has none: the start found at the second frame moves back to it, and
// no frame is lost, also behind junk, which the start does not move into.
TEST(WildFileStart, FramesLongerThanTheirHeadersSayLoseNoLeadingFrame)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options o;
    o.sample_rate = 44100;
    o.bitrate = 192;
    o.padding = true;
    o.seconds = 1.0;
    const bytes es = encoder_stream(o);
    bytes long_frames;
    size_t frames = 0;
    std::vector<bool> padded;
    for (size_t at = 0; at + 4 <= es.size(); ++frames) {
        const bool padding = (es[at + 2] >> 1) & 1;
        padded.push_back(padding);
        const size_t length = 626 + (padding ? 1 : 0);
        long_frames.insert(long_frames.end(), es.begin() + static_cast<std::ptrdiff_t>(at),
                           es.begin() + static_cast<std::ptrdiff_t>(at + length));
        if (!padding)
            long_frames.push_back(0x00);
        at += length;
    }
    ASSERT_GT(frames, 20u);
    ASSERT_FALSE(padded[0]);
    ASSERT_TRUE(padded[1]) << "the second frame is the first the stream confirms";
    const std::vector<int16_t> reference = decode_one_shot(es).pcm;
    ASSERT_EQ(reference.size(), frames * 2304);

    const bytes junk = join({{0xFF, 0xFF, 0x00, 0x00}, random_bytes(24, 1500)});
    for (const bytes& prefix : {bytes(), junk}) {
        SCOPED_TRACE(prefix.size());
        const std::string dir = fresh_dir("wild-long-frames-" + std::to_string(prefix.size()));
        const bytes input = join({prefix, long_frames});
        write_file(dir + "/in.mp2", input);
        const tool_run r = run_tool({"decode", "-q", "-f", "raw", dir + "/in.mp2", "-o", "-"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(pcm_of(r.out) == reference) << pcm_of(r.out).size() << " samples of " << reference.size();
        const tool_run fed = run_tool_fed({"decode", "-q", "-f", "raw", "-", "-o", "-"}, input, random_sizes(7, 1, 300));
        EXPECT_TRUE(fed.out == r.out);
        const tool_run info = run_tool({"info", "--json", dir + "/in.mp2"});
        EXPECT_EQ(json_field(info.out, "start_offset"), std::to_string(prefix.size()));
        EXPECT_EQ(json_field(info.out, "frames"), std::to_string(frames));
        EXPECT_EQ(json_field(info.out, "muted_frames"), "0");
    }
}

// MPEG-2 at low sampling frequencies, as an encoder makes it: decoded, the
// library's PCM with low sampling frequencies accepted, on any number of
// threads, and described by info.
class LowSamplingFrequency : public ::testing::TestWithParam<int> {};

TEST_P(LowSamplingFrequency, IsDecodedAndDescribed)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options o;
    o.sample_rate = GetParam();
    o.bitrate = 64;
    o.seconds = 1.5;
    const bytes lsf = encoder_stream(o);
    ASSERT_FALSE(lsf.empty());
    const std::string dir = fresh_dir("lsf-" + std::to_string(GetParam()));
    const std::string input = dir + "/talk.mp2";
    write_file(input, lsf);
    const std::vector<int16_t> library = decode_one_shot(lsf, open_lsf_decoder).pcm;
    ASSERT_FALSE(library.empty());

    const tool_run r = run_tool({"decode", "-q", "-f", "raw", input, "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(pcm_of(r.out) == library);
    setenv("RO3DIZOREV_PART_SAMPLES", "1", 1);
    const tool_run threads = run_tool({"decode", "-q", "--threads", "4", "-f", "raw", input, "-o", "-"});
    unsetenv("RO3DIZOREV_PART_SAMPLES");
    EXPECT_TRUE(threads.out == r.out);

    const tool_run info = run_tool({"info", input});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("  starts at: byte 0\n  version: MPEG-2\n  layer: II\n  sampling rate: " +
                            std::to_string(GetParam()) + " Hz\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("  frames muted: 0\n"), std::string::npos) << info.out;
}

INSTANTIATE_TEST_SUITE_P(Rates, LowSamplingFrequency, ::testing::Values(16000, 22050, 24000),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace

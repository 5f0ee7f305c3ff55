// SPDX-License-Identifier: BSD-2-Clause
// The front end through its interface alone (media.h), as a program other
// than the tool uses it: inputs from files, memory and reading functions;
// the container identified; streams described; a chosen stream decoded to
// the library's PCM on any number of threads; and every refusal a value
// with the tool's message.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "media.h"
#include "support/container_streams.h"
#include "support/damage.h"
#include "support/encoder_streams.h"
#include "support/ffmpeg_files.h"
#include "support/host_loop.h"
#include "support/stream_muxers.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

encoder_options news(int sample_rate = 48000, char mode = 's', int bitrate = 192)
{
    encoder_options o;
    o.sample_rate = sample_rate;
    o.mode = mode;
    o.bitrate = bitrate;
    o.seconds = 0.5;
    return o;
}

struct decoded {
    bool ok = false;
    media::refusal why;
    std::vector<int16_t> pcm;
    int started_rate = 0;
    int started_channels = 0;
    media::decode_result result;
};

decoded decode(media::input& in, const media::stream_choice& choice = {}, int threads = 1, uint64_t part_samples = 0)
{
    decoded d;
    media::decode_settings settings;
    settings.threads = threads;
    if (part_samples)
        settings.part_samples = part_samples;
    media::pcm_sink sink;
    sink.started = [&](int rate, int channels) {
        d.started_rate = rate;
        d.started_channels = channels;
    };
    sink.samples = [&](const int16_t* s, size_t n) { d.pcm.insert(d.pcm.end(), s, s + n); };
    d.ok = media::decode_stream(in, choice, settings, sink, &d.result, &d.why);
    return d;
}

decoded decode_memory(const bytes& b, const media::stream_choice& choice = {}, int threads = 1, uint64_t parts = 0)
{
    const std::unique_ptr<media::input> in = media::open_memory(b.data(), b.size(), "memory");
    return decode(*in, choice, threads, parts);
}

media::stream_choice by_language(const std::string& language)
{
    media::stream_choice c;
    c.kind = media::stream_choice::by_language;
    c.language = language;
    return c;
}

media::stream_choice by_number(size_t number)
{
    media::stream_choice c;
    c.number = number;
    return c;
}

TEST(MediaDecode, EveryInputGivesTheLibrarysPcmOnAnyNumberOfThreads)
{
    SKIP_WITHOUT_ENCODER();
    const bytes es = encoder_stream(news());
    const std::vector<int16_t> library = decode_one_shot(es).pcm;
    ASSERT_FALSE(library.empty());

    const decoded memory = decode_memory(es);
    ASSERT_TRUE(memory.ok) << memory.why.reason;
    EXPECT_TRUE(memory.pcm == library);
    EXPECT_EQ(memory.started_rate, 48000);
    EXPECT_EQ(memory.started_channels, 2);
    EXPECT_EQ(memory.result.frames, es.size() / 576);
    EXPECT_EQ(memory.result.counts.muted_frames, 0u);

    const decoded parts = decode_memory(es, {}, 4, 1);
    ASSERT_TRUE(parts.ok) << parts.why.reason;
    EXPECT_TRUE(parts.pcm == library) << "in parts on four threads";

    // A reading function that gives a few bytes at a time, as a pipe does.
    size_t at = 0;
    keyed_draw draw(5);
    const std::unique_ptr<media::input> piped = media::open_reader(
        [&](uint8_t* b, size_t capacity, std::string*) -> long {
            const size_t n = std::min({capacity, es.size() - at, static_cast<size_t>(1 + draw.below(700))});
            std::copy(es.begin() + static_cast<std::ptrdiff_t>(at), es.begin() + static_cast<std::ptrdiff_t>(at + n), b);
            at += n;
            return static_cast<long>(n);
        },
        "pipe");
    const decoded read = decode(*piped);
    ASSERT_TRUE(read.ok) << read.why.reason;
    EXPECT_TRUE(read.pcm == library);

    const std::string path = work_file("media-news.mp2", es);
    media::refusal why;
    const std::unique_ptr<media::input> file = media::open_file(path, &why);
    ASSERT_TRUE(file) << why.reason;
    const decoded from_file = decode(*file);
    EXPECT_TRUE(from_file.pcm == library);
}

// Bytes pushed as they arrive, in chunks of any size: the PCM decode_stream
// gives for the same bytes, in every container that can be read that way
// and on several threads; the counts so far grow to the result's.
decoded push_in_chunks(const bytes& b, uint32_t key, const media::stream_choice& choice = {}, int threads = 1)
{
    decoded d;
    media::decode_settings settings;
    settings.threads = threads;
    settings.part_samples = 1;
    media::pcm_sink sink;
    sink.started = [&](int rate, int channels) {
        d.started_rate = rate;
        d.started_channels = channels;
    };
    sink.samples = [&](const int16_t* s, size_t n) { d.pcm.insert(d.pcm.end(), s, s + n); };
    media::stream_decoder decoder(choice, settings, sink, "feed");
    keyed_draw draw(key);
    uint64_t muted_before = 0;
    for (size_t at = 0; at < b.size();) {
        const size_t n = std::min(b.size() - at, static_cast<size_t>(draw.below(3000)));
        if (!decoder.push(b.data() + at, n, &d.why))
            return d;
        at += n;
        EXPECT_GE(decoder.counts().muted_frames, muted_before);
        muted_before = decoder.counts().muted_frames;
    }
    d.ok = decoder.finish(&d.result, &d.why);
    return d;
}

TEST(MediaPush, ChunksOfAnySizeGiveThePcmOfTheReadInput)
{
    SKIP_WITHOUT_ENCODER();
    const bytes es = encoder_stream(news(44100, 'j', 128));
    const bytes damaged = raise_allocations(es, 7).damaged.bytes;
    for (const container c : {container::elementary, container::elementary_with_tag, container::program,
                              container::system, container::transport}) {
        SCOPED_TRACE(container_label(c));
        const bytes input = wrap(c, {damaged});
        const decoded read = decode_memory(input);
        ASSERT_TRUE(read.ok) << read.why.reason;
        ASSERT_GT(read.result.counts.muted_frames, 0u);
        for (uint32_t key = 1; key <= 3; ++key) {
            const decoded pushed = push_in_chunks(input, key, {}, key == 3 ? 3 : 1);
            ASSERT_TRUE(pushed.ok) << pushed.why.reason;
            EXPECT_TRUE(pushed.pcm == read.pcm) << "chunks " << key;
            EXPECT_EQ(pushed.started_rate, 44100);
            EXPECT_EQ(pushed.result.frames, read.result.frames);
            EXPECT_EQ(pushed.result.counts.muted_frames, read.result.counts.muted_frames);
        }
    }
}

// A live feed's settings: bytes pushed in transport stream packets come out
// as PCM within a few frames of them, where the tool's figures hold back
// 64 KiB; the PCM is the same.
TEST(MediaPush, SmallPacingGivesThePcmSoonerAndTheSame)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options eight_seconds = news(48000, 's', 192);
    eight_seconds.seconds = 8;
    const bytes input = wrap(container::transport, {encoder_stream(eight_seconds)});
    const decoded read = decode_memory(input);
    ASSERT_TRUE(read.ok) << read.why.reason;
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "file");
        media::decode_settings settings;
        if (live) {
            settings.held_back_bytes = 0;
            settings.call_bytes = 0;
        }
        std::vector<int16_t> pcm;
        media::pcm_sink sink;
        sink.samples = [&](const int16_t* s, size_t n) { pcm.insert(pcm.end(), s, s + n); };
        media::stream_decoder decoder({}, settings, sink, "feed");
        media::refusal why;
        size_t most_behind = 0;  // bytes pushed beyond those whose PCM has come out
        for (size_t at = 0; at < input.size(); at += 188) {
            ASSERT_TRUE(decoder.push(input.data() + at, std::min<size_t>(188, input.size() - at), &why)) << why.reason;
            // The input's bytes that the PCM so far stands for.
            const size_t played = static_cast<size_t>(static_cast<double>(pcm.size()) * input.size() / read.pcm.size());
            const size_t pushed = at + 188;
            if (!pcm.empty())
                most_behind = std::max(most_behind, pushed > played ? pushed - played : 0);
        }
        ASSERT_TRUE(decoder.finish(nullptr, &why)) << why.reason;
        EXPECT_TRUE(pcm == read.pcm);
        if (live)
            EXPECT_LT(most_behind, 8000u);
        else
            EXPECT_GT(most_behind, 64000u);
    }
}

bytes matroska_head()
{
    bytes b = {0x1A, 0x45, 0xDF, 0xA3};
    b.resize(5000, 0);
    return b;
}

// Refusals of pushed input are those of the read input, given again by every
// later call; containers that are read only where they can be sought in
// are refused by name.
TEST(MediaPush, RefusalsAreValuesAndStay)
{
    const struct {
        const char* name;
        bytes input;
        media::refusal_kind kind;
        std::string reason;
    } cases[] = {
        {"empty", {}, media::refusal_kind::no_audio, "no MPEG audio frame found: the input is empty"},
        {"text", bytes(9000, 'x'), media::refusal_kind::no_audio, "no MPEG audio frame found"},
        {"matroska", matroska_head(), media::refusal_kind::not_read,
         "a Matroska file is read from a file or from bytes in memory, not from bytes pushed as they arrive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        media::pcm_sink sink;
        media::stream_decoder decoder({}, media::decode_settings(), sink, "feed");
        media::refusal why;
        bool ok = decoder.push(c.input.data(), c.input.size(), &why);
        if (ok)
            ok = decoder.finish(nullptr, &why);
        ASSERT_FALSE(ok);
        EXPECT_EQ(why.file, "feed");
        EXPECT_EQ(why.reason, c.reason);
        EXPECT_EQ(static_cast<int>(why.kind), static_cast<int>(c.kind));
        media::refusal again;
        EXPECT_FALSE(decoder.push(c.input.data(), c.input.size(), &again));
        EXPECT_EQ(again.reason, c.reason);
    }
}

TEST(MediaDescribe, TransportStreamListsItsStreamsWithTheirTables)
{
    SKIP_WITHOUT_ENCODER();
    const bytes a = encoder_stream(news());
    const bytes b = encoder_stream(news(48000, 'm', 64));
    transport_options ts;
    ts.languages = {"deu", "eng"};
    const bytes file = transport_stream({a, b}, ts);
    const std::unique_ptr<media::input> in = media::open_memory(file.data(), file.size(), "capture.ts");
    media::input_description d;
    media::refusal why;
    ASSERT_TRUE(media::describe_input(*in, &d, &why)) << why.reason;
    EXPECT_EQ(d.container, "MPEG transport stream");
    ASSERT_EQ(d.streams.size(), 2u);
    EXPECT_EQ(media::stream_title(d.streams[0].label), "PID 0x0101, program 1, language deu");
    EXPECT_EQ(media::stream_title(d.streams[1].label), "PID 0x0102, program 1, language eng");
    EXPECT_EQ(d.streams[0].frames, a.size() / 576);
    EXPECT_EQ(d.streams[1].frames, b.size() / 192);
    EXPECT_EQ(d.streams[1].first.channels, 1);
    EXPECT_EQ(d.streams[0].counts.muted_frames, 0u);

    const decoded english = decode_memory(file, by_language("eng"));
    ASSERT_TRUE(english.ok) << english.why.reason;
    EXPECT_TRUE(english.pcm == decode_one_shot(b).pcm);
}

TEST(MediaDecode, SamplesHandedOnBeforeAFailingSinkReachTheCaller)
{
    SKIP_WITHOUT_ENCODER();
    const bytes es = encoder_stream(news());
    const std::unique_ptr<media::input> in = media::open_memory(es.data(), es.size(), "memory");
    media::pcm_sink sink;
    size_t seen = 0;
    sink.samples = [&](const int16_t*, size_t n) {
        seen += n;
        throw std::runtime_error("disk full");
    };
    media::decode_result result;
    media::refusal why;
    EXPECT_THROW(media::decode_stream(*in, {}, media::decode_settings(), sink, &result, &why), std::runtime_error);
    EXPECT_GT(seen, 0u);
}

// Refusals come back as values, worded as the tool prints them, with their kind.
struct refusal_case {
    const char* name;
    bytes input;
    size_t stream;         // the stream asked for by its number,
    const char* language;  // or by its language where not null
    std::string reason;
    media::refusal_kind kind;
};

void PrintTo(const refusal_case& c, std::ostream* os)
{
    *os << c.name;
}

class MediaRefusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(MediaRefusal, IsAValueWithTheToolsMessage)
{
    const refusal_case& c = GetParam();
    const decoded d = decode_memory(c.input, c.language ? by_language(c.language) : by_number(c.stream));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.why.file, "memory");
    EXPECT_EQ(d.why.reason, c.reason);
    EXPECT_EQ(static_cast<int>(d.why.kind), static_cast<int>(c.kind));
}

bytes layer3_frames()
{
    bytes b;
    for (int i = 0; i < 10; ++i) {
        b.insert(b.end(), {0xFF, 0xFB, 0x90, 0x64});
        b.resize(b.size() + 413, 0);
    }
    return b;
}

constexpr media::refusal_kind no_audio = media::refusal_kind::no_audio;
constexpr media::refusal_kind not_decoded = media::refusal_kind::not_decoded;
constexpr media::refusal_kind not_read = media::refusal_kind::not_read;
constexpr media::refusal_kind no_such_stream = media::refusal_kind::no_such_stream;

INSTANTIATE_TEST_SUITE_P(
    Inputs, MediaRefusal,
    ::testing::Values(
        refusal_case{"Empty", {}, 0, nullptr, "no MPEG audio frame found: the input is empty", no_audio},
        refusal_case{"Text", bytes(5000, 'x'), 0, nullptr, "no MPEG audio frame found", no_audio},
        refusal_case{"LayerThree", layer3_frames(), 0, nullptr, "Layer III is recognised but not decoded", not_decoded},
        refusal_case{"OtherRiffForm", riff_file("WEBP", {{"VP8 ", bytes(100, 0)}}), 0, nullptr,
                     "a RIFF file of form 'WEBP', which is not read; only WAVE, CDXA (Video CD) and AVI are", not_read},
        refusal_case{"WaveOfAnotherFormat", riff_file("WAVE", {{"fmt ", wave_format(1, 2, 44100)}, {"data", bytes(400, 0)}}),
                     0, nullptr, "a WAV file of audio format 0x0001 (PCM), not MPEG audio", no_audio},
        refusal_case{"NoSuchStream", layer3_frames(), 3, nullptr, "there is no audio stream 3 (the input has 1)",
                     no_such_stream},
        refusal_case{"NoSuchLanguage", layer3_frames(), 0, "fra",
                     "there is no audio stream in language 'fra' (the input has: elementary stream)", no_such_stream}),
    [](const ::testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

TEST(MediaInput, FailuresToReadAreRefusalsOfTheInput)
{
    media::refusal why;
    EXPECT_FALSE(media::open_file(test_work_dir() + "/no-such-file.mp2", &why));
    EXPECT_EQ(why.file, test_work_dir() + "/no-such-file.mp2");
    EXPECT_EQ(why.reason, "cannot read: No such file or directory");
    EXPECT_EQ(static_cast<int>(why.kind), static_cast<int>(media::refusal_kind::unreadable));

    const std::unique_ptr<media::input> in =
        media::open_reader([](uint8_t*, size_t, std::string* w) -> long {
            *w = "the connection was lost";
            return -1;
        }, "stream");
    EXPECT_FALSE(media::identify_container(*in, &why));
    EXPECT_EQ(why.file, "stream");
    EXPECT_EQ(why.reason, "cannot read: the connection was lost");
    EXPECT_EQ(static_cast<int>(why.kind), static_cast<int>(media::refusal_kind::unreadable));
}

// What the tool and the bindings decode on unless told otherwise.
TEST(MediaDecode, DefaultThreadsAreTheUsableProcessorsUpToSixteen)
{
    const int usable = media::usable_processors();
    EXPECT_EQ(media::default_decode_threads(), usable < 16 ? usable : 16);
}

// An MP4 file in memory can be sought in, as a named file can: read through
// libavformat with its index after its media data.
TEST(MediaDecode, Mp4InMemoryGivesThePlainStreamsPcm)
{
    SKIP_WITHOUT_ENCODER();
    if (!have_ffmpeg())
        GTEST_SKIP() << "ffmpeg not found; install the ffmpeg package";
    if (!RO3DIZOREV_MEDIA_READS_LIBAVFORMAT)
        GTEST_SKIP() << "the front end is built without libavformat";
    const bytes es = encoder_stream(news());
    const std::string plain = work_file("media-news.mp2", es);
    const std::string mp4 = remuxed_file("media-news.mp4", {"-i", plain});
    ASSERT_FALSE(mp4.empty());
    const bytes file = read_file(mp4);
    const decoded d = decode_memory(file);
    ASSERT_TRUE(d.ok) << d.why.reason;
    EXPECT_TRUE(d.pcm == decode_one_shot(es).pcm);
}

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
// The GStreamer element ro3dizorevdec in pipelines: PCM byte-identical to the
// library's one-shot decode from mpegaudioparse (MPEG-1 and MPEG-2 at low
// sampling frequencies), from unframed pieces, from GStreamer's
// demultiplexers and over RTP on the loopback interface; damaged streams to
// the end with the muted frames counted; a flushing seek; kinds of stream
// refused at caps negotiation with a message that says why.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/audio_data_writer.h"
#include "support/damage.h"
#include "support/decoder.h"
#include "support/encoder_streams.h"
#include "support/frame_walk.h"
#include "support/host_loop.h"
#include "support/test_files.h"
#include "support/stream_muxers.h"

#ifdef RO3DIZOREV_GST_SCAN_IN_PROCESS
// Scanning loads every plugin of the system into this process, and GLib and
// many plugins keep blocks to the end of the process that their frames (no
// frame pointers) do not let tell apart from the element's: memory errors
// are checked here, leaks by the valgrind stage on the element's pipeline.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
#endif

namespace {

using bytes = std::vector<uint8_t>;
using namespace testing_support;

void start_gstreamer()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The plugin of this build, a registry of this run, and the element
    // preferred by decodebin as the README shows.
    setenv("GST_PLUGIN_PATH", RO3DIZOREV_GST_PLUGIN_DIR, 1);
    static const std::string registry = test_work_dir() + "/gst-registry-" + std::to_string(getpid()) + ".bin";
    setenv("GST_REGISTRY", registry.c_str(), 1);
    std::atexit([] { std::remove(registry.c_str()); });
    setenv("GST_PLUGIN_FEATURE_RANK", "ro3dizorevdec:MAX", 1);
#ifdef RO3DIZOREV_GST_SCAN_IN_PROCESS
    // An instrumented plugin loads only into an instrumented process: the
    // registry is scanned here, not by GStreamer's helper program.
    setenv("GST_REGISTRY_FORK", "no", 1);
#endif
    gst_init(nullptr, nullptr);
}

std::string write_work_file(const std::string& name, const bytes& content)
{
    const std::string path = test_work_dir() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f) << path;
    if (f) {
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    return path;
}

bytes to_bytes(const std::vector<int16_t>& pcm)
{
    bytes out(pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i) {
        out[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(pcm[i]) >> 8);
    }
    return out;
}

// The library's PCM of the stream from a decoder set up as the element sets
// up each of its own: one that accepts MPEG-2 at low sampling frequencies.
bytes one_shot(const bytes& stream)
{
    return to_bytes(decode_one_shot(stream, open_lsf_decoder).pcm);
}

// The command-line decoder's raw PCM of a file.
bytes tool_pcm(const std::string& input)
{
    const std::string out = input + ".tool.raw";
    const std::string cmd = std::string("'") + RO3DIZOREV_TOOL + "' decode -f raw '" + input + "' -o '" + out + "' 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return read_file(out);
}

struct run_result {
    bytes pcm;
    std::vector<GstClockTime> pts;  // of each output buffer
    std::vector<GstClockTime> durations;
    std::vector<size_t> sizes;      // bytes of each output buffer
    int rate = 0, channels = 0;     // of the last output buffer's caps
    bool eos = false;
    std::string error;              // the first error message, empty without
    int warnings = 0;
    guint64 muted = 0;
    guint64 crc_errors = 0;
    bool used_element = false;      // ro3dizorevdec was in the pipeline
};

// The pipeline's state and what its appsink "out" collected.
struct pipeline {
    GstElement* element = nullptr;
    GstAppSink* sink = nullptr;
    run_result result;

    explicit pipeline(const std::string& description)
    {
        start_gstreamer();
        GError* error = nullptr;
        element = gst_parse_launch(description.c_str(), &error);
        if (error) {
            ADD_FAILURE() << description << ": " << error->message;
            g_error_free(error);
        }
        if (element)
            sink = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(element), "out"));
    }
    ~pipeline()
    {
        if (element) {
            gst_element_set_state(element, GST_STATE_NULL);
            if (sink)
                gst_object_unref(sink);
            gst_object_unref(element);
        }
    }

    // Takes what is ready, waiting up to `wait` for a buffer. False once the
    // stream ended or failed.
    bool poll(GstClockTime wait, const char* stop_message = nullptr, bool* stop_seen = nullptr)
    {
        GstSample* sample = gst_app_sink_try_pull_sample(sink, wait);
        if (sample) {
            GstBuffer* b = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (gst_buffer_map(b, &map, GST_MAP_READ)) {
                result.pcm.insert(result.pcm.end(), map.data, map.data + map.size);
                gst_buffer_unmap(b, &map);
            }
            result.pts.push_back(GST_BUFFER_PTS(b));
            result.durations.push_back(GST_BUFFER_DURATION(b));
            result.sizes.push_back(gst_buffer_get_size(b));
            if (GstCaps* caps = gst_sample_get_caps(sample)) {
                const GstStructure* st = gst_caps_get_structure(caps, 0);
                gst_structure_get_int(st, "rate", &result.rate);
                gst_structure_get_int(st, "channels", &result.channels);
            }
            gst_sample_unref(sample);
        }
        GstBus* bus = gst_element_get_bus(element);
        while (GstMessage* m = gst_bus_pop(bus)) {
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR && result.error.empty()) {
                GError* e = nullptr;
                gst_message_parse_error(m, &e, nullptr);
                result.error = e ? e->message : "error";
                if (e)
                    g_error_free(e);
            } else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_WARNING) {
                result.warnings++;
            } else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) {
                result.eos = true;
            } else if (stop_message && GST_MESSAGE_TYPE(m) == GST_MESSAGE_ELEMENT &&
                       gst_message_has_name(m, stop_message)) {
                *stop_seen = true;
            }
            gst_message_unref(m);
        }
        gst_object_unref(bus);
        return result.error.empty() && !(result.eos && gst_app_sink_is_eos(sink));
    }

    void read_counters()
    {
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(element));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            GstElement* e = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* f = gst_element_get_factory(e);
            if (f && std::string(GST_OBJECT_NAME(f)) == "ro3dizorevdec") {
                result.used_element = true;
                g_object_get(e, "muted-frames", &result.muted, "crc-errors", &result.crc_errors, nullptr);
            }
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    }

    // Runs to the end of the stream (or an error); a stall fails the test.
    run_result run()
    {
        if (!element || !sink)
            return {};
        gst_element_set_state(element, GST_STATE_PLAYING);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (poll(20 * GST_MSECOND)) {
            if (std::chrono::steady_clock::now() > limit) {
                ADD_FAILURE() << "the pipeline stalled";
                break;
            }
        }
        read_counters();
        return result;
    }
};

run_result run_pipeline(const std::string& description)
{
    pipeline p(description);
    return p.run();
}

const std::string decoder_to_sink = " ! ro3dizorevdec name=dec ! appsink name=out sync=false";

run_result decode_file(const std::string& path)
{
    return run_pipeline("filesrc location=\"" + path + "\" ! mpegaudioparse" + decoder_to_sink);
}

TEST(GStreamerElement, RegisteredWithMarginalRank)
{
    start_gstreamer();
    GstElementFactory* f = gst_element_factory_find("ro3dizorevdec");
    ASSERT_TRUE(f) << "ro3dizorevdec not found in " << RO3DIZOREV_GST_PLUGIN_DIR;
    // GST_PLUGIN_FEATURE_RANK=ro3dizorevdec:MAX raised it for this process
    // (the plugin registers it as marginal; the test stage checks that).
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(f)), static_cast<guint>(G_MAXINT));
    gst_object_unref(f);
}

class GStreamerConformance : public ::testing::TestWithParam<conformance_stream> {};

TEST_P(GStreamerConformance, SameAsOneShotDecode)
{
    SKIP_WITHOUT_CONFORMANCE();
    const conformance_stream& s = GetParam();
    const std::string path = conformance_dir() + "/" + s.name + ".bit";
    const run_result r = decode_file(path);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.pcm, one_shot(read_file(path)));
    EXPECT_EQ(r.muted, 0u);
}

INSTANTIATE_TEST_SUITE_P(Streams, GStreamerConformance, ::testing::ValuesIn(conformance_streams()),
                         conformance_test_name);

// A stream through mpegaudioparse: the library's PCM, the stream's rate and
// channels in the output caps, and each buffer stamped with the time of its
// first sample and lasting as long as its samples.
void expect_decoded_as_by_library(const bytes& stream, const std::string& name, int rate, int channels)
{
    const std::string path = write_work_file("gst-" + name, stream);
    const run_result r = decode_file(path);
    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(r.pcm.empty());
    EXPECT_EQ(r.pcm, one_shot(stream));
    EXPECT_EQ(r.muted, 0u);
    EXPECT_EQ(r.rate, rate);
    EXPECT_EQ(r.channels, channels);
    ASSERT_EQ(r.pts.size(), r.sizes.size());
    ASSERT_EQ(r.durations.size(), r.sizes.size());
    const guint64 frame_bytes = 2u * static_cast<guint64>(channels);
    const auto time_of = [rate](guint64 samples) {
        return gst_util_uint64_scale(samples, GST_SECOND, static_cast<guint64>(rate));
    };
    const auto distance = [](GstClockTime a, GstClockTime b) { return a > b ? a - b : b - a; };
    guint64 samples = 0;
    for (size_t i = 0; i < r.pts.size(); ++i) {
        const guint64 next = samples + r.sizes[i] / frame_bytes;
        EXPECT_LE(distance(r.pts[i], time_of(samples)), GST_USECOND) << "buffer " << i;
        EXPECT_LE(distance(r.durations[i], time_of(next) - time_of(samples)), GST_USECOND) << "buffer " << i;
        samples = next;
    }
}

// MPEG-1 at each rate and in each mode, and MPEG-2 at each low sampling
// frequency.
const std::vector<encoder_options> encoder_cases = {
    {32000, 2, 's', 192, false, false, false, 1.0}, {44100, 2, 'j', 224, false, true, false, 1.0},
    {48000, 2, 'd', 256, true, false, false, 1.0},  {44100, 1, 'm', 96, true, true, false, 1.0},
    {48000, 1, 'm', 64, false, false, false, 1.0},  {32000, 2, 'j', 128, true, true, false, 1.0},
    {16000, 1, 'm', 32, false, false, false, 1.0},  {22050, 2, 'j', 64, true, false, false, 1.0},
    {24000, 2, 's', 96, false, true, false, 1.0},
};

std::string encoder_case_name(const ::testing::TestParamInfo<encoder_options>& info)
{
    std::string n = encoder_stream_name(info.param);
    for (char& c : n)
        if (c == '-')
            c = '_';
    return n;
}

class GStreamerEncoderStreams : public ::testing::TestWithParam<encoder_options> {};

TEST_P(GStreamerEncoderStreams, SameAsOneShotDecode)
{
    SKIP_WITHOUT_ENCODER();
    const encoder_options& o = GetParam();
    expect_decoded_as_by_library(encoder_stream(o), encoder_stream_name(o) + ".mp2", o.sample_rate,
                                 o.mode == 'm' ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, GStreamerEncoderStreams, ::testing::ValuesIn(encoder_cases), encoder_case_name);

// Layer I of MPEG-2 at a low sampling frequency, which the encoder does not
// make: frames written from random audio data, joint stereo with check
// words, each of which mpegaudioparse passes and the element decodes.
TEST(GStreamerElement, LowSamplingFrequencyLayerISameAsOneShotDecode)
{
    // ID 0, Layer I, protected, 128 kbit/s, 24000 Hz, joint stereo from subband 8.
    const uint32_t word = 0xFFF68450u;
    decoder_ptr d = new_reset_decoder();
    set_first_header(d.get(), word);
    const audio_header h = d->audio_header;
    ASSERT_EQ(h.frame_bytes, 256);
    std::mt19937_64 rng(word);
    bytes stream;
    for (int k = 0; k < 60; ++k) {
        const written_frame f = write_frame(h, fitting_audio_data(rng, h));
        stream.insert(stream.end(), f.bytes.begin(), f.bytes.end());
    }
    ASSERT_EQ(stream.size(), 60u * 256);
    expect_decoded_as_by_library(stream, "24000-layer1-j-128-crc.mp1", 24000, 2);
}

bytes stream_of_seconds(double seconds, bool crc = false)
{
    encoder_options o;
    o.seconds = seconds;
    o.crc = crc;
    return encoder_stream(o);
}

// Unframed input (parsed=false) in pieces that do not follow the frames,
// also after bytes that hold no frame, in free format, whose first header
// is accepted only once the next one has arrived, and with header words
// that do not belong to the stream, each a muted frame the element counts.
struct unframed_case {
    const char* name;
    int sample_rate;
    int bitrate;          // kbit/s, of a free format stream too
    bool free_format;
    size_t junk;          // bytes before the first frame
    int refused_words;    // Layer I header words before every 20th frame from the 5th
};

void PrintTo(const unframed_case& c, std::ostream* os)
{
    *os << c.name;
}

class GStreamerUnframed : public ::testing::TestWithParam<unframed_case> {};

TEST_P(GStreamerUnframed, PiecesSameAsOneShotDecode)
{
    SKIP_WITHOUT_ENCODER();
    const unframed_case& c = GetParam();
    encoder_options o;
    o.seconds = 2.0;
    o.sample_rate = c.sample_rate;
    o.free_format = c.free_format;
    o.bitrate = c.bitrate;
    bytes stream(c.junk);
    for (size_t i = 0; i < c.junk; ++i)
        stream[i] = static_cast<uint8_t>(i * 7 + 1);
    bytes audio = encoder_stream(o);
    const std::vector<size_t> starts = c.refused_words > 0 ? frame_positions(audio) : std::vector<size_t>();
    for (int k = c.refused_words - 1; k >= 0; --k) {
        static const uint8_t layer1_word[4] = {0xFF, 0xFE, 0x90, 0x04};
        audio.insert(audio.begin() + static_cast<std::ptrdiff_t>(starts.at(static_cast<size_t>(4 + 20 * k))),
                     layer1_word, layer1_word + 4);
    }
    stream.insert(stream.end(), audio.begin(), audio.end());
    pipeline p("appsrc name=in format=time caps=\"audio/mpeg,mpegversion=1,layer=2,rate=" +
               std::to_string(c.sample_rate) + ",channels=2,parsed=false\"" + decoder_to_sink);
    ASSERT_TRUE(p.element);
    GstAppSrc* src = GST_APP_SRC(gst_bin_get_by_name(GST_BIN(p.element), "in"));
    gst_element_set_state(p.element, GST_STATE_PLAYING);
    const size_source sizes = random_sizes(7, 1, 1500);
    for (size_t at = 0; at < stream.size();) {
        const size_t n = std::min<size_t>(sizes(), stream.size() - at);
        GstBuffer* b = gst_buffer_new_memdup(stream.data() + at, n);
        ASSERT_EQ(gst_app_src_push_buffer(src, b), GST_FLOW_OK);
        at += n;
        p.poll(0);
    }
    gst_app_src_end_of_stream(src);
    gst_object_unref(src);
    const run_result r = p.run();
    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(r.pcm.empty());
    EXPECT_EQ(r.pcm, one_shot(stream));
    EXPECT_EQ(r.muted, static_cast<guint64>(c.refused_words));
    EXPECT_EQ(r.crc_errors, 0u);
}

INSTANTIATE_TEST_SUITE_P(Streams, GStreamerUnframed,
                         ::testing::Values(unframed_case{"plain", 44100, 192, false, 0, 0},
                                           unframed_case{"junk_first", 44100, 192, false, 3000, 0},
                                           unframed_case{"free_format", 44100, 200, true, 0, 0},
                                           unframed_case{"refused_words", 44100, 192, false, 0, 3},
                                           unframed_case{"low_sampling_frequency_junk_first", 22050, 64, false,
                                                         3000, 0}),
                         [](const ::testing::TestParamInfo<unframed_case>& info) { return std::string(info.param.name); });

// Transport and program streams through GStreamer's demultiplexers, and
// decodebin choosing the element: the PCM of the command-line decoder.
struct container_case {
    const char* name;
    const char* pipeline;  // with FILE
    bool transport;
    // GStreamer's tsdemux passes over the audio of the packets before the
    // first one with a time stamp (our muxer writes none): the rest must be
    // the tool's PCM after the first frame of its synthesis history.
    bool start_may_be_missing;
};

class GStreamerContainers : public ::testing::TestWithParam<container_case> {};

TEST_P(GStreamerContainers, SameAsTool)
{
    SKIP_WITHOUT_ENCODER();
    const container_case& c = GetParam();
    const bytes audio = stream_of_seconds(2.0);
    const bytes muxed = c.transport ? testing_support::transport_stream({audio}) : testing_support::program_stream({audio});
    const std::string path = write_work_file(std::string("gst-") + c.name + (c.transport ? ".ts" : ".mpg"), muxed);
    std::string description = c.pipeline;
    description.replace(description.find("FILE"), 4, path);
    const run_result r = run_pipeline(description + " ! appsink name=out sync=false");
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.used_element);
    const bytes reference = tool_pcm(path);
    ASSERT_FALSE(reference.empty());
    if (!c.start_may_be_missing || r.pcm.size() == reference.size()) {
        EXPECT_EQ(r.pcm, reference);
        return;
    }
    const size_t frame_bytes = 1152 * 4;
    ASSERT_GT(r.pcm.size(), frame_bytes);
    ASSERT_LE(r.pcm.size(), reference.size());
    EXPECT_GE(r.pcm.size() + 8 * frame_bytes, reference.size()) << "more than the first packet is missing";
    const auto tail = static_cast<long>(r.pcm.size() - frame_bytes);
    EXPECT_TRUE(std::equal(r.pcm.end() - tail, r.pcm.end(), reference.end() - tail));
}

INSTANTIATE_TEST_SUITE_P(
    Demuxers, GStreamerContainers,
    ::testing::Values(
        container_case{"tsdemux", "filesrc location=FILE ! tsdemux ! mpegaudioparse ! ro3dizorevdec", true, true},
        container_case{"mpegpsdemux", "filesrc location=FILE ! mpegpsdemux ! mpegaudioparse ! ro3dizorevdec", false, false},
        container_case{"decodebin_ts", "filesrc location=FILE ! decodebin ! audio/x-raw,format=S16LE", true, true},
        container_case{"decodebin_ps", "filesrc location=FILE ! decodebin ! audio/x-raw,format=S16LE", false, false}),
    [](const ::testing::TestParamInfo<container_case>& info) { return std::string(info.param.name); });

// A sender paced in real time and a receiver on the loopback interface; the
// receiver ends when udpsrc has had nothing for a second after the sender's
// end.
TEST(GStreamerElement, RtpOverLoopbackSameAsOneShotDecode)
{
    SKIP_WITHOUT_ENCODER();
    const bytes stream = stream_of_seconds(3.0);
    const std::string path = write_work_file("gst-rtp.mp2", stream);
    const int port = 20000 + static_cast<int>(getpid() % 20000);
    pipeline receiver("udpsrc address=127.0.0.1 port=" + std::to_string(port) +
                      " timeout=1000000000 caps=\"application/x-rtp,media=audio,clock-rate=90000,"
                      "encoding-name=MPA\" ! rtpmpadepay ! mpegaudioparse" + decoder_to_sink);
    ASSERT_TRUE(receiver.element);
    // A live source: its socket is bound once the pipeline has passed to
    // PAUSED, which set_state does before it returns.
    ASSERT_NE(gst_element_set_state(receiver.element, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // The sender: to its end, paced in real time by udpsink.
    start_gstreamer();
    GstElement* sender = gst_parse_launch(("filesrc location=\"" + path + "\" ! mpegaudioparse ! rtpmpapay ! "
                                           "udpsink host=127.0.0.1 port=" + std::to_string(port) + " sync=true")
                                              .c_str(),
                                          nullptr);
    ASSERT_TRUE(sender);
    gst_element_set_state(sender, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(sender);
    bool sent = false;
    const auto send_limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!sent && std::chrono::steady_clock::now() < send_limit) {
        receiver.poll(0);
        if (GstMessage* m = gst_bus_timed_pop_filtered(bus, 20 * GST_MSECOND,
                                                       static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
            EXPECT_EQ(GST_MESSAGE_TYPE(m), GST_MESSAGE_EOS);
            sent = true;
            gst_message_unref(m);
        }
    }
    EXPECT_TRUE(sent);
    gst_object_unref(bus);
    gst_element_set_state(sender, GST_STATE_NULL);
    gst_object_unref(sender);
    bool quiet = false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!quiet && receiver.poll(20 * GST_MSECOND, "GstUDPSrcTimeout", &quiet))
        if (std::chrono::steady_clock::now() > limit)
            break;
    EXPECT_TRUE(quiet) << "udpsrc never went quiet";
    gst_element_send_event(receiver.element, gst_event_new_eos());
    const run_result r = receiver.run();
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.pcm.size(), one_shot(stream).size());
    EXPECT_EQ(r.pcm, one_shot(stream));
}

// Damaged streams reach the end; the frames the library mutes are counted
// exactly, by cause as the tests' walk of the stream finds them, and warned
// about, at most one warning per second of audio.
struct damage_case {
    const char* name;
    bool crc;              // the stream carries check words
    // Every 20th frame from the 10th is damaged: with check words byte 7 is
    // flipped (allocations the check covers: a failed check or, where the
    // side information no longer fits, an over-long frame), without them
    // the first two bytes of the allocations are raised to 0xEE (an
    // over-long frame).
    int damaged_frames;
    size_t cut_at;         // length kept (0: all)
    size_t zero_from, zero_count;
};

void PrintTo(const damage_case& c, std::ostream* os)
{
    *os << c.name;
}

class GStreamerDamage : public ::testing::TestWithParam<damage_case> {};

TEST_P(GStreamerDamage, ReachesTheEndWithMutedFramesCounted)
{
    SKIP_WITHOUT_ENCODER();
    const damage_case& c = GetParam();
    bytes stream = stream_of_seconds(4.0, c.crc);
    const std::vector<size_t> starts = frame_positions(stream);
    ASSERT_GT(starts.size(), 150u);
    std::vector<size_t> damaged;
    for (int k = 0; k < c.damaged_frames; ++k) {
        const size_t at = starts[static_cast<size_t>(10 + 20 * k)];
        if (c.crc) {
            stream[at + 7] ^= 0x5A;
        } else {
            stream[at + 4] = 0xEE;
            stream[at + 5] = 0xEE;
        }
        damaged.push_back(at);
    }
    for (size_t i = 0; i < c.zero_count; ++i)
        stream[c.zero_from + i] = 0;
    if (c.cut_at)
        stream.resize(c.cut_at);
    guint64 crc_failures = 0, overlong = 0;
    const frame_walk walk = walk_frames(stream);
    for (const size_t at : damaged) {
        const long k = walk.frame_at(at);
        ASSERT_GE(k, 0) << "frame at " << at;
        crc_failures += walk.frames[static_cast<size_t>(k)].crc_failed;
        overlong += walk.frames[static_cast<size_t>(k)].too_long;
    }
    ASSERT_EQ(crc_failures + overlong, static_cast<guint64>(c.damaged_frames)) << "every damaged frame is muted";
    const std::string path = write_work_file(std::string("gst-damage-") + c.name + ".mp2", stream);
    const run_result r = decode_file(path);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.eos);
    EXPECT_EQ(r.crc_errors, crc_failures);
    EXPECT_EQ(r.muted, static_cast<guint64>(c.damaged_frames)) << crc_failures << " CRC failures, " << overlong
                                                               << " over-long frames";
    EXPECT_EQ(r.warnings > 0, r.muted > 0);
    EXPECT_LE(r.warnings, 5);
    const bytes reference = one_shot(stream);
    if (c.zero_count == 0 && c.cut_at == 0) {
        EXPECT_EQ(r.pcm, reference);
    }
    // Every frame mpegaudioparse passes comes out in full.
    EXPECT_EQ(r.pcm.size() % (1152 * 4), 0u);
    EXPECT_GE(r.pcm.size() + 3 * 1152 * 4, reference.size() - std::min(reference.size(), c.zero_count / 600 * 1152 * 4));
}

INSTANTIATE_TEST_SUITE_P(Streams, GStreamerDamage,
                         ::testing::Values(damage_case{"crc", true, 8, 0, 0, 0},
                                           damage_case{"truncated", true, 3, 50001, 0, 0},
                                           damage_case{"zeroed_run", true, 2, 0, 60000, 3000},
                                           damage_case{"overlong", false, 8, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<damage_case>& info) { return std::string(info.param.name); });

// Frames whose allocations ask for more bits than they have, among intact
// ones: mpegaudioparse passes each, and the element gives the library's PCM,
// one frame for each, the intact frames after them included, and counts them.
TEST(GStreamerElement, OverlongFramesGiveTheLibrarysPcm)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options o;
    o.sample_rate = 48000;
    o.seconds = 2.0;
    const bytes clean = encoder_stream(o);
    const raised_allocations d = raise_allocations(clean, 7);
    ASSERT_GE(d.frames.size(), 5u);
    const std::string path = write_work_file("gst-overlong.mp2", d.damaged.bytes);
    const run_result r = decode_file(path);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.eos);
    EXPECT_EQ(r.pcm.size(), clean.size() / 576 * 1152 * 4);
    EXPECT_EQ(r.pcm, one_shot(d.damaged.bytes));
    EXPECT_EQ(r.muted, d.frames.size());
    EXPECT_EQ(r.crc_errors, 0u);
}

// A flushing seek mid-stream: output resumes at the position sought, and
// after one frame of synthesis history it is the one-shot decode's.
TEST(GStreamerElement, FlushingSeekResumesOutput)
{
    SKIP_WITHOUT_ENCODER();
    const bytes stream = stream_of_seconds(4.0);
    const std::string path = write_work_file("gst-seek.mp2", stream);
    pipeline p("filesrc location=\"" + path + "\" ! mpegaudioparse" + decoder_to_sink);
    ASSERT_TRUE(p.element);
    gst_element_set_state(p.element, GST_STATE_PAUSED);
    ASSERT_EQ(gst_element_get_state(p.element, nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    ASSERT_TRUE(gst_element_seek_simple(p.element, GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        2 * GST_SECOND));
    p.result = {};
    const run_result r = p.run();
    EXPECT_EQ(r.error, "");
    ASSERT_FALSE(r.pts.empty());
    const GstClockTime frame = 1152 * GST_SECOND / 44100;
    EXPECT_LE(r.pts.front(), 2 * GST_SECOND + frame);
    EXPECT_GE(r.pts.front() + 2 * frame, 2 * GST_SECOND);
    const bytes reference = one_shot(stream);
    const size_t frame_bytes = 1152 * 4;
    ASSERT_GT(r.pcm.size(), 2 * frame_bytes);
    ASSERT_LE(r.pcm.size(), reference.size());
    const size_t tail = r.pcm.size() - frame_bytes;
    EXPECT_TRUE(std::equal(r.pcm.end() - static_cast<long>(tail), r.pcm.end(), reference.end() - static_cast<long>(tail)));
}

// Kinds of stream the element does not decode, refused when their caps
// arrive, with a message that names them.
struct refusal_case {
    const char* name;
    const char* caps;
    const char* message;
};

class GStreamerRefusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(GStreamerRefusal, ClearError)
{
    const refusal_case& c = GetParam();
    pipeline p(std::string("appsrc name=in format=time caps=\"") + c.caps + "\"" + decoder_to_sink);
    ASSERT_TRUE(p.element);
    GstAppSrc* src = GST_APP_SRC(gst_bin_get_by_name(GST_BIN(p.element), "in"));
    gst_element_set_state(p.element, GST_STATE_PLAYING);
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x64};
    gst_app_src_push_buffer(src, gst_buffer_new_memdup(header, sizeof header));
    gst_app_src_end_of_stream(src);
    gst_object_unref(src);
    const run_result r = p.run();
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    EXPECT_TRUE(r.pcm.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GStreamerRefusal,
    ::testing::Values(refusal_case{"layer3", "audio/mpeg,mpegversion=1,mpegaudioversion=1,layer=3,rate=44100,channels=2,parsed=true",
                                   "MPEG audio Layer III is not decoded by ro3dizorevdec (MPEG-1 and MPEG-2 "
                                   "low-sampling-frequency Layer I and II only)"},
                      refusal_case{"lsf_layer3", "audio/mpeg,mpegversion=1,mpegaudioversion=2,layer=3,rate=22050,channels=2,parsed=true",
                                   "Layer III is not decoded"},
                      refusal_case{"mpeg25", "audio/mpeg,mpegversion=1,mpegaudioversion=3,layer=2,rate=11025,channels=1,parsed=true",
                                   "MPEG 2.5 audio (11025 Hz) is not decoded"},
                      refusal_case{"mpeg25_rate_alone", "audio/mpeg,mpegversion=1,layer=1,rate=8000,channels=2,parsed=false",
                                   "MPEG 2.5 audio (8000 Hz) is not decoded"}),
    [](const ::testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

// What autoplugging reads: the sink template takes the caps mpegaudioparse
// gives for MPEG-1 and for MPEG-2 at low sampling frequencies, Layer I and
// II, but not those of MPEG 2.5 or Layer III, for which decodebin then
// looks elsewhere.
TEST(GStreamerElement, SinkTemplateTakesTheStreamsDecoded)
{
    start_gstreamer();
    GstElementFactory* f = gst_element_factory_find("ro3dizorevdec");
    ASSERT_TRUE(f);
    const struct {
        const char* caps;
        bool taken;
    } cases[] = {
        {"audio/mpeg,mpegversion=1,mpegaudioversion=1,layer=2,rate=44100,channels=2,parsed=true", true},
        {"audio/mpeg,mpegversion=1,mpegaudioversion=2,layer=1,rate=16000,channels=1,parsed=true", true},
        {"audio/mpeg,mpegversion=1,mpegaudioversion=2,layer=2,rate=22050,channels=2,parsed=true", true},
        {"audio/mpeg,mpegversion=1,mpegaudioversion=2,layer=2,rate=24000,channels=2,parsed=true", true},
        {"audio/mpeg,mpegversion=1,mpegaudioversion=3,layer=2,rate=11025,channels=1,parsed=true", false},
        {"audio/mpeg,mpegversion=1,mpegaudioversion=2,layer=3,rate=24000,channels=2,parsed=true", false},
    };
    for (const auto& c : cases) {
        GstCaps* caps = gst_caps_from_string(c.caps);
        ASSERT_TRUE(caps) << c.caps;
        EXPECT_EQ(gst_element_factory_can_sink_all_caps(f, caps) != FALSE, c.taken) << c.caps;
        gst_caps_unref(caps);
    }
    gst_object_unref(f);
}

}  // namespace

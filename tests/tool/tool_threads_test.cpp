// SPDX-License-Identifier: BSD-2-Clause
// decode --threads N gives the PCM of one thread, byte for byte, for every
// input: conformance and encoder streams of every kind, damaged streams,
// containers and standard input. RO3DIZOREV_PART_SAMPLES makes the parts
// short (down to one frame), so that part starts fall next to every kind of
// place where state goes from frame to frame: muted frames, CRC errors,
// free format, junk and tags between frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "support/damage.h"
#include "support/frame_walk.h"
#include "support/test_files.h"
#include "tool_runner.h"
#include "support/container_streams.h"

using namespace testing_support;
using namespace tool_testing;

namespace {

// Part lengths in samples per channel: a part start wherever one may be, and
// every few frames.
const char* const part_lengths[] = {"1", "3000"};
const char* const thread_counts[] = {"2", "3", "8"};

// The tool's raw PCM of `path` (or of standard input fed from it).
tool_run decode_with(const std::string& path, const char* threads, const char* part_samples, bool from_stdin)
{
    // The tool inherits the test's environment through fork and execv, so setting the variable
    // here reaches it. A null `part_samples` also removes a value set outside the test, which
    // would otherwise shorten the parts of the reference run.
    if (part_samples)
        setenv("RO3DIZOREV_PART_SAMPLES", part_samples, 1);
    else
        unsetenv("RO3DIZOREV_PART_SAMPLES");
    // For standard input the path goes to run_tool, which opens it as descriptor 0, and the tool
    // itself is given "-". Either way the PCM goes to standard output and ends up in r.out.
    const tool_run r = from_stdin ? run_tool({"decode", "-q", "-f", "raw", "--threads", threads, "-", "-o", "-"}, path)
                                  : run_tool({"decode", "-q", "-f", "raw", "--threads", threads, path, "-o", "-"});
    // Later runs in this process must not inherit the short parts.
    unsetenv("RO3DIZOREV_PART_SAMPLES");
    return r;
}

// One thread with parts of the usual length is the yardstick: shorter parts
// and more threads, from the file and from standard input, give its bytes.
void expect_same_on_every_thread_count(const std::vector<uint8_t>& input, const std::string& name)
{
    // This folder is separate from the one run_tool makes and deletes for each run, so the input
    // file survives all ten runs below: the reference, two part lengths with four thread counts
    // each, and the piped one.
    const std::string dir = fresh_dir("threads-" + name);
    const std::string path = dir + "/input";
    write_file(path, input);
    const tool_run one = decode_with(path, "1", nullptr, false);
    for (const char* part : part_lengths) {
        const tool_run short_parts = decode_with(path, "1", part, false);
        // The status is compared with the reference and not with 0, since what counts is that both
        // runs end alike, even on damaged input.
        EXPECT_EQ(short_parts.status, one.status) << short_parts.err;
        EXPECT_TRUE(short_parts.out == one.out) << "one thread, parts of " << part << " samples";
        for (const char* threads : thread_counts) {
            const tool_run several = decode_with(path, threads, part, false);
            EXPECT_EQ(several.status, one.status) << several.err;
            EXPECT_EQ(several.err, one.err);
            // Comparing inside EXPECT_TRUE keeps a failure from printing the whole PCM; the two
            // sizes are given instead.
            EXPECT_TRUE(several.out == one.out)
                << threads << " threads, parts of " << part << " samples: " << several.out.size() << " bytes, one thread "
                << one.out.size();
        }
    }
    // The piped run takes the shortest parts, so that as many part starts as possible are met
    // without a file to read from.
    const tool_run piped = decode_with(path, "3", "1", true);
    EXPECT_EQ(piped.status, one.status) << piped.err;
    EXPECT_TRUE(piped.out == one.out) << "standard input, 3 threads";
}

class ThreadsConformance : public ::testing::TestWithParam<conformance_stream> {};

TEST_P(ThreadsConformance, GiveTheBytesOfOneThread)
{
    if (conformance_dir().empty())
        GTEST_SKIP() << "conformance streams not found in " << conformance_dir_tried();
    expect_same_on_every_thread_count(read_conformance_stream(GetParam()), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Streams, ThreadsConformance, ::testing::ValuesIn(conformance_streams()),
                         conformance_test_name);

// Mode 'm' gives one channel and every other mode two. At 0.8 seconds even the lowest rate used,
// 32000 Hz, has 25600 samples per channel, more than eight times the longer part length of 3000.
encoder_options encoding(int rate, char mode, int bitrate, bool crc, bool padding, bool free_format)
{
    encoder_options o;
    o.sample_rate = rate;
    o.channels = mode == 'm' ? 1 : 2;
    o.mode = mode;
    o.bitrate = bitrate;
    o.crc = crc;
    o.padding = padding;
    o.free_format = free_format;
    o.seconds = 0.8;
    return o;
}

const encoder_options encoder_cases[] = {
    encoding(32000, 's', 192, false, false, false), encoding(44100, 'j', 128, true, false, false),
    encoding(48000, 'd', 256, false, false, false), encoding(48000, 'm', 64, true, false, false),
    encoding(44100, 's', 192, false, true, false),  encoding(32000, 'm', 48, false, true, false),
    encoding(44100, 's', 200, false, false, true),  encoding(48000, 'm', 97, true, false, true),
    // MPEG-2 at low sampling frequencies.
    encoding(24000, 'j', 64, true, false, false),   encoding(16000, 'm', 32, false, true, false),
    encoding(22050, 's', 72, false, false, true),
};

class ThreadsEncoder : public ::testing::TestWithParam<encoder_options> {};

TEST_P(ThreadsEncoder, GiveTheBytesOfOneThread)
{
    SKIP_WITHOUT_ENCODER();
    expect_same_on_every_thread_count(encoder_stream(GetParam()), encoder_stream_name(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Streams, ThreadsEncoder, ::testing::ValuesIn(encoder_cases),
                         [](const ::testing::TestParamInfo<encoder_options>& info) {
                             std::string name = encoder_stream_name(info.param);
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so dashes are replaced.
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

using damage_function = std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>;

// The damage is kept as a function and applied in the test body, so building the table needs no
// stream bytes and a missing stream can still lead to a skip.
struct threads_case {
    const char* name;
    stream_source source;
    damage_function damage;
};

void PrintTo(const threads_case& c, std::ostream* os)
{
    *os << c.name;
}

const stream_source layer1 = conformance_source("l1-fl1");
const stream_source layer2 = conformance_source("l2-fl12");
const stream_source layer1_plain = conformance_source("l1-fl8");
const stream_source protected_stream = encoder_source(short_encoding(44100, 'j', 192, true));
const stream_source plain = encoder_source(short_encoding(48000, 's', 128));
const stream_source mono = encoder_source(short_encoding(32000, 'm', 64));
const stream_source free_format = encoder_source(short_encoding(44100, 's', 200, false, true));
const stream_source containers_stream = encoder_source(short_encoding(44100, 's', 192));

std::vector<uint8_t> in_container(container c, const std::vector<uint8_t>& s)
{
    return wrap(c, {s});
}

// A frame of `b` after every `every`-th frame of `a`, frames as the walk finds them.
std::vector<uint8_t> frames_spliced(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t every)
{
    const frame_walk wa = walk_frames(a);
    const frame_walk wb = walk_frames(b);
    std::vector<uint8_t> out;
    for (size_t k = 0; k < wa.frames.size(); ++k) {
        const walked_frame& f = wa.frames[k];
        out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(f.position),
                   a.begin() + static_cast<std::ptrdiff_t>(f.position + f.length));
        if (k % every == every - 1 && !wb.frames.empty()) {
            const walked_frame& g = wb.frames[k % wb.frames.size()];
            out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(g.position),
                       b.begin() + static_cast<std::ptrdiff_t>(g.position + g.length));
        }
    }
    return out;
}

const threads_case threads_cases[] = {
    {"CrcErrorsLayerI", layer1, [](auto& s) { return flip_bits(s, 51, 60, 0, s.size()).bytes; }},
    {"CrcErrorsLayerII", layer2, [](auto& s) { return flip_bits(s, 52, 60, 0, s.size()).bytes; }},
    {"DenseCrcErrors", protected_stream, [](auto& s) { return flip_bits(s, 53, s.size() / 30, 0, s.size()).bytes; }},
    {"FlipsUnprotected", plain, [](auto& s) { return flip_bits(s, 54, 60, 0, s.size()).bytes; }},
    {"FlipsMono", mono, [](auto& s) { return flip_bits(s, 55, 40, 0, s.size()).bytes; }},
    {"FlipsFreeFormat", free_format, [](auto& s) { return flip_bits(s, 56, 60, 0, s.size()).bytes; }},
    {"OverlongFrames", plain, [](auto& s) { return raise_allocations(s, 3).damaged.bytes; }},
    {"OverlongFramesLayerI", layer1_plain, [](auto& s) { return raise_allocations(s, 4).damaged.bytes; }},
    // A free-format stream cut just after a frame's header, then fixed-bitrate
    // frames from inside one: the cut frame's audio data runs into the first
    // of them, and it is decoded only once the bytes of the longest frame are
    // there, after the next frames could have started a part.
    {"FreeFormatCutBeforeFixedFrames", free_format,
     [](auto& s) {
         const std::vector<uint8_t> fixed = containers_stream.bytes();
         const size_t cut = walk_frames(s).frames.at(7).position + 34;
         const size_t from = 460;
         const size_t fixed_bytes = 4 * 626;
         std::vector<uint8_t> b(cut + fixed_bytes);
         std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(cut), b.begin());
         std::copy(fixed.begin() + from, fixed.begin() + static_cast<std::ptrdiff_t>(from + fixed_bytes),
                   b.begin() + static_cast<std::ptrdiff_t>(cut));
         return b;
     }},
    {"ZerosInFreeFormat", free_format, [](auto& s) { return zero_run(s, s.size() / 2, 500).bytes; }},
    {"OnesInserted", plain, [](auto& s) { return insert_run(s, s.size() / 3, std::vector<uint8_t>(300, 0xFF)).bytes; }},
    {"JunkInserted", layer1, [](auto& s) { return insert_run(s, s.size() / 2, random_bytes(57, 3000)).bytes; }},
    {"JoinedLate", protected_stream, [](auto& s) { return cut_start(s, 1001).bytes; }},
    // Words of another layer and rate between: muted frames.
    {"AnotherLayerBetween", mono, [](auto& s) { return sandwich(s, layer1.bytes()).bytes; }},
    {"AnotherRateBetween", plain, [](auto& s) { return sandwich(s, protected_stream.bytes()).bytes; }},
    // A single-channel stream whose frames of two channels leave the
    // second channel's history to the next of them.
    {"StereoFramesInMono", encoder_source(short_encoding(48000, 'm', 64)),
     [](auto& s) { return frames_spliced(s, plain.bytes(), 5); }},
    {"MonoFramesInStereo", plain,
     [](auto& s) { return frames_spliced(s, encoder_source(short_encoding(48000, 'm', 64)).bytes(), 5); }},
    {"MonoBetweenStereo", plain, [](auto& s) { return sandwich(s, encoder_source(short_encoding(48000, 'm', 64)).bytes()).bytes; }},
    {"OnlyRandomBytes", layer1, [](auto&) { return random_bytes(58, 60000); }},
    {"TagBetweenFrames", containers_stream, [](auto& s) { return in_container(container::elementary_with_tag, s); }},
    {"ProgramStream", containers_stream, [](auto& s) { return in_container(container::program, s); }},
    {"SystemStream", containers_stream, [](auto& s) { return in_container(container::system, s); }},
    {"TransportStream", containers_stream, [](auto& s) { return in_container(container::transport, s); }},
    {"TransportStreamWithoutTables", containers_stream,
     [](auto& s) { return in_container(container::transport_without_tables, s); }},
    {"DamagedProgramStream", containers_stream,
     [](auto& s) {
         std::vector<uint8_t> b = in_container(container::program, s);
         return flip_bits(b, 59, 40, 0, b.size()).bytes;
     }},
};

class ThreadsDamage : public ::testing::TestWithParam<threads_case> {};

TEST_P(ThreadsDamage, GiveTheBytesOfOneThread)
{
    const threads_case& c = GetParam();
    if (!c.source.available() || !layer1.available() || !protected_stream.available())
        GTEST_SKIP() << "needs the conformance streams (" << conformance_dir_tried() << ") and the encoder (twolame)";
    expect_same_on_every_thread_count(c.damage(c.source.bytes()), c.name);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ThreadsDamage, ::testing::ValuesIn(threads_cases),
                         [](const ::testing::TestParamInfo<threads_case>& info) { return std::string(info.param.name); });

TEST(ThreadsOption, RefusesWhatIsNoCount)
{
    // 0 and 65 lie just outside the allowed range; the rest are a negative number, a word and an
    // empty argument. The test does not create in.mp2: the expected complaint is about the option,
    // not the file.
    for (const char* value : {"0", "65", "-1", "two", ""}) {
        const tool_run r = run_tool({"decode", "--threads", value, "in.mp2"});
        EXPECT_EQ(r.status, 2) << value;
        EXPECT_NE(r.err.find("--threads wants a number from 1 to 64"), std::string::npos) << r.err;
    }
}

}  // namespace

namespace {

// The bound the README states: 64 MiB on one thread, and under 12 MiB per
// thread for an intact stream.
constexpr long one_thread_bound_kib = 64 * 1024;
constexpr long per_thread_kib = 12 * 1024;

// The input is generated while the tool reads it, so ten minutes of audio are never held as a
// whole by the test. The peak is that of the tool's process alone; the PCM that finish_run loads
// into the test does not count.
TEST(ThreadsMemory, StaysBoundedOnALongStream)
{
    SKIP_WITHOUT_ENCODER();
    encoder_options o;
    o.seconds = 1.0;
    const std::vector<uint8_t> second = encoder_stream(o);
    // An empty stream must stop the test here, because the producer below takes a remainder by its
    // size.
    ASSERT_FALSE(second.empty());
    // Ten minutes of the one-second stream through a pipe: 25 parts.
    size_t left = second.size() * 600;
    // `left` and `at` live outside the lambda and are captured by reference, so each call goes on
    // where the one before stopped.
    size_t at = 0;
    const tool_run r = run_tool_generated({"decode", "-q", "-f", "raw", "--threads", "8", "-", "-o", "-"},
                                          [&](uint8_t* b, size_t n) {
                                              size_t put = 0;
                                              while (put < n && left > 0) {
                                                  // A copy ends at the buffer's end, the total's end
                                                  // or the end of the second, whichever comes first.
                                                  // If the second had 24000 bytes, a buffer of 65536
                                                  // would take 24000, 24000 and 17536, and the next
                                                  // call would begin with the remaining 6464.
                                                  const size_t k = std::min({n - put, left, second.size() - at});
                                                  std::copy(second.begin() + static_cast<std::ptrdiff_t>(at),
                                                            second.begin() + static_cast<std::ptrdiff_t>(at + k), b + put);
                                                  put += k;
                                                  left -= k;
                                                  at = (at + k) % second.size();
                                              }
                                              // Once `left` is 0 this returns 0, which makes
                                              // run_tool_generated close the pipe and wait for the
                                              // tool.
                                              return put;
                                          });
    EXPECT_EQ(r.status, 0) << r.err;
    // For 8 threads the limit is 65536 + 8 * 12288 = 163840 KiB, or 160 MiB.
    EXPECT_LT(r.peak_kib, one_thread_bound_kib + 8 * per_thread_kib) << "resident set in KiB";
}

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
// One answer per input: on damaged streams of every kind, info counts
// exactly the frames that decode outputs, the PCM is the same whatever the
// pieces in which the input arrives (a file, a pipe, one byte at a time),
// and it is the PCM that the library gives for the stream from its
// confirmed start on, handed over in one piece.
#include <gtest/gtest.h>

#include <functional>

#include "support/damage.h"
#include "support/frame_walk.h"
#include "support/host_loop.h"
#include "support/test_files.h"
#include "tool_runner.h"

using namespace testing_support;
using namespace tool_testing;

namespace {

const stream_source layer1_protected = conformance_source("l1-fl1");
const stream_source layer1_mono = conformance_source("l1-fl4");
const stream_source layer2_protected = conformance_source("l2-fl12");
const stream_source encoded_protected = encoder_source(short_encoding(44100, 'j', 192, true));
const stream_source encoded_plain = encoder_source(short_encoding(48000, 's', 128));
const stream_source encoded_mono = encoder_source(short_encoding(32000, 'm', 64));
const stream_source free_format = encoder_source(short_encoding(44100, 's', 200, false, true));
const stream_source free_format_mono = encoder_source(short_encoding(48000, 'm', 97, false, true));

using damage_function = std::function<damaged_stream(const std::vector<uint8_t>&)>;

struct agreement_case {
    const char* name;
    stream_source source;
    damage_function damage;
    bool byte_by_byte;  // fed one byte a read; otherwise in small pieces of random sizes
    const stream_source* other = nullptr;  // a second stream the damage is made of
};

void PrintTo(const agreement_case& c, std::ostream* os)
{
    *os << c.name;
}

damaged_stream head(const std::vector<uint8_t>& s, size_t n)
{
    return damaged_stream{std::vector<uint8_t>(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(n, s.size())))};
}

// The tool reads the first 4096 bytes at once to tell the container; the
// frames of a short stream come after that behind zeros, so that they arrive
// in the pieces given.
damaged_stream after_zeros(const std::vector<uint8_t>& s)
{
    std::vector<uint8_t> b(5000, 0x00);
    b.insert(b.end(), s.begin(), s.end());
    return damaged_stream{b};
}

const agreement_case agreement_cases[] = {
    {"FlipsInProtectedLayerI", layer1_protected, [](auto& s) { return flip_bits(s, 31, 80, 0, s.size()); }, false},
    {"FlipsInProtectedLayerII", layer2_protected, [](auto& s) { return flip_bits(s, 32, 80, 0, s.size()); }, false},
    {"DenseFlipsInEncoderStream", encoded_protected, [](auto& s) { return flip_bits(s, 33, s.size() / 30, 0, s.size()); },
     false},
    {"FlipsInUnprotectedStream", encoded_plain, [](auto& s) { return flip_bits(s, 34, 60, 0, s.size()); }, false},
    {"FlipsInMono", encoded_mono, [](auto& s) { return flip_bits(s, 35, 40, 0, s.size()); }, false},
    {"FlipsInFreeFormat", free_format, [](auto& s) { return flip_bits(s, 36, 60, 0, s.size()); }, false},
    {"FlipsInFreeFormatMono", free_format_mono, [](auto& s) { return flip_bits(s, 37, 60, 0, s.size()); }, false},
    {"JoinedLate", encoded_protected, [](auto& s) { return cut_start(s, 1001); }, false},
    {"JoinedLateFreeFormat", free_format, [](auto& s) { return cut_start(s, 777); }, false},
    {"OverlongFrames", encoded_plain, [](auto& s) { return raise_allocations(s, 3).damaged; }, false},
    {"OverlongFramesMono", encoded_mono, [](auto& s) { return raise_allocations(s, 2).damaged; }, false},
    {"OverlongFramesLayerI", layer1_mono, [](auto& s) { return raise_allocations(s, 3).damaged; }, false},
    {"OnesInserted", encoded_plain, [](auto& s) { return insert_run(s, s.size() / 3, std::vector<uint8_t>(300, 0xFF)); },
     false},
    {"RandomBytesInserted", layer1_mono, [](auto& s) { return insert_run(s, s.size() / 2, random_bytes(38, 3000)); }, false},
    {"ZerosInFreeFormat", free_format, [](auto& s) { return zero_run(s, s.size() / 2, 500); }, false},
    {"StreamsOfAnotherRateBetween", encoded_plain,
     [](auto& s) { return sandwich(s, encoder_source(short_encoding(44100, 'j', 192, true)).bytes()); }, false},
    {"LayerIBetweenLayerII", encoded_mono, [](auto& s) { return sandwich(s, layer1_mono.bytes()); }, false,
     &layer1_mono},
    {"OnlyRandomBytes", layer1_mono, [](auto&) { return damaged_stream{random_bytes(39, 60000)}; }, false},
    // Short inputs, fed one byte at a time.
    {"FreeFormatFewFrames", free_format, [](auto& s) { return after_zeros(head(s, 2100).bytes); }, true},
    {"FreeFormatMonoFewFrames", free_format_mono, [](auto& s) { return after_zeros(head(s, 1500).bytes); }, true},
    {"FlippedShortStream", encoded_protected,
     [](auto& s) { return after_zeros(flip_bits(head(s, 4285).bytes, 40, 30, 0, 4285).bytes); }, true},
    {"OverlongFramesShortStream", encoded_plain,
     [](auto& s) { return after_zeros(raise_allocations(head(s, 4000).bytes, 2).damaged.bytes); }, true},
    {"CutShortLayerI", layer1_protected, [](auto& s) { return after_zeros(cut_start(head(s, 5000).bytes, 333).bytes); },
     true},
};

// 0 where the field is missing.
size_t number_field(const std::string& json, const std::string& name)
{
    const std::string v = json_field(json, name);
    return v.empty() || v[0] < '0' || v[0] > '9' ? 0 : static_cast<size_t>(std::stoull(v));
}

// The library's PCM in the channel count of the first frame, as the tool
// writes a stream that switches between one and two channels.
std::vector<int16_t> in_starting_channels(const std::vector<int16_t>& pcm, const frame_walk& walk)
{
    std::vector<int16_t> out;
    const int channels = walk.frames.empty() ? 2 : walk.frames[0].channels;
    for (const walked_frame& f : walk.frames) {
        const auto from = pcm.begin() + static_cast<std::ptrdiff_t>(f.pcm_offset);
        if (f.channels == channels) {
            out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(f.samples));
        } else if (channels == 2) {
            for (size_t i = 0; i < f.samples; ++i)
                out.insert(out.end(), 2, from[static_cast<std::ptrdiff_t>(i)]);
        } else {
            for (size_t i = 0; i + 1 < f.samples; i += 2)
                out.push_back(static_cast<int16_t>((from[static_cast<std::ptrdiff_t>(i)] + from[static_cast<std::ptrdiff_t>(i + 1)]) >> 1));
        }
    }
    return out;
}

class ToolAgreement : public ::testing::TestWithParam<agreement_case> {};

TEST_P(ToolAgreement, InfoCountsWhatDecodeOutputsWhateverThePieces)
{
    const agreement_case& c = GetParam();
    if (!c.source.available() || (c.other && !c.other->available()))
        GTEST_SKIP() << "needs the conformance streams (" << conformance_dir_tried() << ") and the encoder (twolame)";
    const std::vector<uint8_t> input = c.damage(c.source.bytes()).bytes;
    const std::string dir = fresh_dir(std::string("agreement-") + c.name);
    const std::string path = dir + "/input";
    write_file(path, input);

    const tool_run from_file = run_tool({"decode", "-q", "-f", "raw", path, "-o", "-"});
    const tool_run fed = run_tool_fed({"decode", "-q", "-f", "raw", "-", "-o", "-"}, input,
                                      c.byte_by_byte ? fixed_size(1) : random_sizes(41, 1, 97));
    EXPECT_EQ(fed.status, from_file.status) << fed.err;
    EXPECT_TRUE(fed.out == from_file.out) << "fed in pieces: " << fed.out.size() << " bytes of PCM, from the file "
                                          << from_file.out.size();

    const tool_run info = run_tool({"info", "--json", path});
    if (from_file.status != 0) {
        EXPECT_EQ(from_file.err, "ro3dizorev: " + path + ": no MPEG audio frame found\n");
        EXPECT_EQ(info.status, 1);
        return;
    }
    ASSERT_EQ(info.status, 0) << info.err;
    const size_t frames = number_field(info.out, "frames");
    const size_t channels = number_field(info.out, "channels");
    const size_t per_frame = number_field(info.out, "layer") == 1 ? 384 : 1152;
    EXPECT_EQ(from_file.out.size(), 2 * frames * per_frame * channels) << frames << " frames";

    const size_t start = number_field(info.out, "start_offset");
    ASSERT_LT(start, input.size());
    const std::vector<uint8_t> from_start(input.begin() + static_cast<std::ptrdiff_t>(start), input.end());
    const frame_walk walk = walk_frames(from_start);
    const std::vector<int16_t> library = decode_one_shot(from_start).pcm;
    if (walk.reached_end)
        return;  // the walk cannot tell this stream's last frames
    ASSERT_EQ(walk.total_samples, library.size());
    EXPECT_TRUE(pcm_of(from_file.out) == in_starting_channels(library, walk)) << "the library in one piece from byte "
                                                                              << start;
}

INSTANTIATE_TEST_SUITE_P(Damage, ToolAgreement, ::testing::ValuesIn(agreement_cases),
                         [](const ::testing::TestParamInfo<agreement_case>& info) { return std::string(info.param.name); });

}  // namespace

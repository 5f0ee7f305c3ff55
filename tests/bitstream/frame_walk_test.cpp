// SPDX-License-Identifier: BSD-2-Clause
// Frame walks over whole streams: the conformance streams and streams made
// by the encoder at every sampling rate and mode, with and without check
// words and padding, and in free format.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bitstream_fixtures.h"
#include "support/encoder_streams.h"
#include "support/frame_walk.h"
#include "support/test_files.h"

using namespace bitstream_testing;
using namespace testing_support;

namespace {

// Indexed by `mode_extension`: extension 0 gives subband 4 and each step adds 4, up to 16. It
// applies only while `mode` is 1; in the other modes the expected bound is the subband limit.
const int joint_bounds[4] = {4, 8, 12, 16};

// GoogleTest allows only letters, digits and underscores in a parameter's name, so "l1-fl1" has to
// become "l1_fl1". Names that differ only in '-', '.' or '_' would end up the same, and GoogleTest
// refuses duplicates within a suite.
std::string test_name(std::string name)
{
    for (char& ch : name)
        if (ch == '-' || ch == '.')
            ch = '_';
    return name;
}

// These are EXPECT checks, so a walk that stopped early still reports its reason, the skipped
// bytes and the stopping point together, and the caller goes on to check the frames that were
// found.
void expect_complete_walk(const frame_walk& walk, size_t size)
{
    EXPECT_EQ(walk.failure, "");
    EXPECT_EQ(walk.skipped, 0u) << "bytes between frames";
    EXPECT_EQ(walk.end, size) << "the walk ends exactly at the end of the stream";
}

// ---- conformance streams ------------------------------------------------------

enum class stream_modes { stereo, single_channel, dual_channel, stereo_and_joint };

// What a stream's headers must show beyond the fields of `conformance_stream`. `modes` is compared
// as an exact set: each listed mode has to occur and no other may.
struct conformance_layout {
    const char* name;
    stream_modes modes;
    int sblimit;  // Layer II: the table its bitrate per channel selects
};

const conformance_layout conformance_layouts[] = {
    {"l1-fl1", stream_modes::stereo_and_joint, 32}, {"l1-fl2", stream_modes::stereo_and_joint, 32},
    {"l1-fl3", stream_modes::stereo_and_joint, 32}, {"l1-fl4", stream_modes::single_channel, 32},
    {"l1-fl5", stream_modes::dual_channel, 32},     {"l1-fl6", stream_modes::stereo, 32},
    {"l1-fl7", stream_modes::stereo, 32},           {"l1-fl8", stream_modes::stereo, 32},
    {"l2-fl10", stream_modes::stereo_and_joint, 30}, {"l2-fl11", stream_modes::stereo_and_joint, 30},
    {"l2-fl12", stream_modes::stereo_and_joint, 27}, {"l2-fl13", stream_modes::single_channel, 12},
    {"l2-fl14", stream_modes::dual_channel, 27},    {"l2-fl15", stream_modes::stereo, 27},
    {"l2-fl16", stream_modes::stereo, 27},
};

// The function returns a reference, so it cannot use a fatal ASSERT, which needs a void function.
// An unlisted stream is recorded as a failure and gets the first row only so that the test can run
// on.
const conformance_layout& layout_of(const conformance_stream& cs)
{
    for (const conformance_layout& l : conformance_layouts)
        if (std::string(l.name) == cs.name)
            return l;
    ADD_FAILURE() << "no layout listed for " << cs.name;
    return conformance_layouts[0];
}

class ConformanceWalk : public ::testing::TestWithParam<conformance_stream> {};

TEST_P(ConformanceWalk, EveryHeaderIsAcceptedAndAgreesWithTheStreamTable)
{
    SKIP_WITHOUT_CONFORMANCE();
    const conformance_stream& cs = GetParam();
    const conformance_layout& layout = layout_of(cs);
    const std::vector<uint8_t> stream = read_conformance_stream(cs);
    const frame_walk walk = walk_frames(stream);
    expect_complete_walk(walk, stream.size());
    EXPECT_EQ(static_cast<int>(walk.frames.size()), cs.frames);

    std::set<int> modes, joint_extensions;
    size_t samples = 0;
    for (const walked_frame& f : walk.frames) {
        SCOPED_TRACE("frame at byte " + std::to_string(f.position));
        const audio_header& h = f.header;
        // ASSERT ends the test at the first frame that disagrees, so one wrong field is not
        // reported again for every later frame.
        ASSERT_EQ(h.layer, cs.layer);
        ASSERT_EQ(h.sample_rate, cs.sample_rate);
        ASSERT_EQ(h.bitrate, cs.bitrate);
        ASSERT_EQ(h.channels, cs.channels);
        ASSERT_EQ(h.protection_bit, cs.crc ? 0 : 1);
        ASSERT_EQ(h.frame_bytes, static_cast<int>(f.length));
        ASSERT_EQ(h.sblimit, layout.sblimit);
        ASSERT_EQ(chosen_table(h), cs.layer == 1 ? 0 : layout.sblimit);
        ASSERT_EQ(h.jsbound, h.mode == 1 ? joint_bounds[h.mode_extension] : h.sblimit);
        modes.insert(h.mode);
        if (h.mode == 1)
            joint_extensions.insert(h.mode_extension);
        // Counts samples over all channels: a Layer II stereo frame adds 1152 * 2 = 2304, a
        // single-channel one 1152.
        samples += static_cast<size_t>(h.samples_per_frame * h.channels);
    }
    EXPECT_EQ(samples, cs.samples) << "decoded length";
    switch (layout.modes) {
    case stream_modes::stereo: EXPECT_EQ(modes, std::set<int>({0})); break;
    case stream_modes::single_channel: EXPECT_EQ(modes, std::set<int>({3})); break;
    case stream_modes::dual_channel: EXPECT_EQ(modes, std::set<int>({2})); break;
    // The joint streams must mix plain and joint frames and use all four extensions, so each entry
    // of `joint_bounds` is exercised in every such stream.
    case stream_modes::stereo_and_joint:
        EXPECT_EQ(modes, std::set<int>({0, 1}));
        EXPECT_EQ(joint_extensions, std::set<int>({0, 1, 2, 3}));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ConformanceWalk, ::testing::ValuesIn(conformance_streams()),
                         [](const ::testing::TestParamInfo<conformance_stream>& info) { return test_name(info.param.name); });

// ---- encoder-made streams -------------------------------------------------------

struct encoder_case {
    encoder_options options;
    // Free format selects by the nominal 500 kbit/s, not by the encoder's own bitrate: joint
    // stereo at 32000 Hz and 128 kbit/s gets 30 in free format, where 27 would otherwise apply.
    int table;  // the subband limit the bitrate per channel selects
};

// `bitrate` is the total for all channels, so 's' at 192 means 96 per channel. Only 'm' gives one
// channel. `seconds` is not set here and keeps whatever `encoder_options` starts with.
encoder_case make_case(int sample_rate, char mode, int bitrate, bool crc, bool padding, bool free_format, int table)
{
    encoder_case c;
    c.options.sample_rate = sample_rate;
    c.options.channels = mode == 'm' ? 1 : 2;
    c.options.mode = mode;
    c.options.bitrate = bitrate;
    c.options.crc = crc;
    c.options.padding = padding;
    c.options.free_format = free_format;
    c.table = table;
    return c;
}

void PrintTo(const encoder_case& c, std::ostream* os)
{
    *os << encoder_stream_name(c.options);
}

// The rows sit on both sides of the table limits. At 44100 Hz in stereo, 96 kbit/s is the last
// bitrate with table 8, 128 gives 27 and 192 gives 30; at 48000 Hz even 384 stays at 27.
const encoder_case encoder_cases[] = {
    //        rate   mode kbit/s  crc    pad    free   table
    make_case(32000, 'm', 48, false, false, false, 12),
    make_case(32000, 'm', 80, true, false, false, 27),
    make_case(32000, 's', 192, true, false, false, 30),
    make_case(32000, 'j', 64, false, true, false, 12),
    make_case(32000, 'd', 64, false, false, false, 12),
    make_case(32000, 'j', 128, true, false, true, 30),
    make_case(44100, 'm', 48, false, false, false, 8),
    make_case(44100, 'm', 64, false, true, false, 27),
    make_case(44100, 'm', 128, true, false, false, 30),
    make_case(44100, 's', 96, false, false, false, 8),
    make_case(44100, 's', 128, false, true, false, 27),
    make_case(44100, 'j', 192, true, true, false, 30),
    make_case(44100, 'd', 160, true, false, false, 27),
    make_case(44100, 's', 192, false, true, true, 30),
    make_case(48000, 'm', 48, false, false, false, 8),
    make_case(48000, 'm', 96, true, false, false, 27),
    make_case(48000, 'j', 64, false, false, false, 8),
    make_case(48000, 's', 384, true, true, false, 27),
    make_case(48000, 'd', 112, false, false, false, 27),
    make_case(48000, 'm', 80, false, false, true, 27),
};

class EncoderWalk : public ::testing::TestWithParam<encoder_case> {};

TEST_P(EncoderWalk, EveryHeaderIsAcceptedWithTheEncodedFormatAndTable)
{
    SKIP_WITHOUT_ENCODER();
    const encoder_case& c = GetParam();
    const encoder_options& o = c.options;
    const std::vector<uint8_t> stream = encoder_stream(o);
    ASSERT_FALSE(stream.empty());
    const frame_walk walk = walk_frames(stream);
    expect_complete_walk(walk, stream.size());
    // A lower bound only, as the encoder may add frames at the end. The division drops a partial
    // frame: one second at 44100 Hz asks for 38 frames.
    EXPECT_GE(walk.frames.size(), static_cast<size_t>(o.seconds * o.sample_rate / 1152));

    // Turns the encoder's mode letter into the header's two-bit code; any letter other than 's',
    // 'j' and 'd' counts as single channel, 3.
    const int mode = o.mode == 's' ? 0 : o.mode == 'j' ? 1 : o.mode == 'd' ? 2 : 3;
    // The free-format frame length the encoder's bitrate gives, padding aside.
    const size_t free_length = static_cast<size_t>(144000 * o.bitrate / o.sample_rate);
    int padded = 0, joint = 0;
    for (const walked_frame& f : walk.frames) {
        SCOPED_TRACE("frame at byte " + std::to_string(f.position));
        const audio_header& h = f.header;
        ASSERT_EQ(h.layer, 2);
        ASSERT_EQ(h.sample_rate, o.sample_rate);
        // In joint stereo the encoder codes a frame as plain stereo where
        // that needs no more bits.
        ASSERT_EQ(h.mode, mode == 1 && h.mode == 0 ? 0 : mode);
        joint += h.mode == 1;
        ASSERT_EQ(h.channels, o.channels);
        ASSERT_EQ(h.protection_bit, o.crc ? 0 : 1);
        ASSERT_EQ(chosen_table(h), c.table);
        ASSERT_EQ(h.sblimit, c.table);
        // The bound may lie above the table's limit: with table 8, extension 3 still gives 16, so
        // it must not be clamped to `c.table`.
        ASSERT_EQ(h.jsbound, h.mode == 1 ? joint_bounds[h.mode_extension] : c.table);
        if (o.free_format) {
            ASSERT_EQ(h.bitrate_index, 0);
            ASSERT_EQ(h.bitrate, 500);
            // The expected length comes from the encoder's settings, independent of the header:
            // 144000 * 192 / 44100 rounds down to 626, and a set padding bit makes it 627.
            ASSERT_EQ(f.length, free_length + static_cast<size_t>(h.padding_bit));
            // The nominal length, which the decoder stages before decoding, covers the frame.
            ASSERT_GE(h.frame_bytes, static_cast<int>(f.length));
        } else {
            ASSERT_EQ(h.bitrate, o.bitrate);
            // Here `frame_bytes` already includes the padding byte, so nothing is added.
            ASSERT_EQ(h.frame_bytes, static_cast<int>(f.length));
        }
        // At 48000 Hz a frame takes 3 bytes per kbit/s and at 32000 Hz 4.5, which is whole for the
        // even bitrates used here. At 44100 Hz, 128 kbit/s gives 417.96, so some frames need the
        // extra byte.
        padded += h.padding_bit;
    }
    // The mode check in the loop lets any frame of a joint stream be plain stereo, so without this
    // a stream with no joint frame at all would pass.
    EXPECT_TRUE(mode != 1 || joint > 0) << "no joint stereo frame";
    // Only 44100 Hz has frames of a fractional number of bytes to pad.
    EXPECT_EQ(padded > 0, o.padding && o.sample_rate == 44100);
}

INSTANTIATE_TEST_SUITE_P(Streams, EncoderWalk, ::testing::ValuesIn(encoder_cases),
                         [](const ::testing::TestParamInfo<encoder_case>& info) {
                             return test_name(encoder_stream_name(info.param.options));
                         });

}  // namespace

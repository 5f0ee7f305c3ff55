// SPDX-License-Identifier: BSD-2-Clause
// Frame header parsing in both modes, its refusals, the output format and
// the check word after a protected header.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"
#include "interface/frame_pipeline.h"
#include "bitstream_fixtures.h"
#include "layers/alloc_tables.h"
#include "support/decoder.h"

using namespace bitstream_testing;
using testing_support::new_decoder;

namespace {

// Positions of the record's fields.
enum header_field {
    f_header_word, f_id, f_layer_code, f_protection_bit, f_bitrate_index, f_sample_rate_index, f_padding_bit,
    f_private_bit, f_mode, f_mode_extension, f_copyright, f_original_copy, f_emphasis, f_sample_rate,
    f_bits_per_sample, f_bitrate, f_bytes_per_sample_frame, f_layer, f_channels, f_samples_per_frame,
    f_frame_bytes, f_output_ready, f_synthesis_offset, f_alloc_table, f_jsbound, f_sblimit,
};

const char* const field_names[26] = {
    "header_word", "id", "layer_code", "protection_bit", "bitrate_index", "sample_rate_index", "padding_bit",
    "private_bit", "mode", "mode_extension", "copyright", "original_copy", "emphasis", "sample_rate",
    "bits_per_sample", "bitrate", "bytes_per_sample_frame", "layer", "channels", "samples_per_frame",
    "frame_bytes", "output_ready", "synthesis_offset", "alloc_table", "jsbound", "sblimit",
};

// kbit/s by layer and bitrate index 0 to 14, and Hz by sampling-frequency index.
const int bitrates[3][15] = {
    {500, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {500, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {500, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};
const int sample_rates[3] = {44100, 48000, 32000};
const int joint_bounds[4] = {4, 8, 12, 16};

// Layer II, 160 kbit/s, 44100 Hz, stereo, no check word.
constexpr uint32_t layer2_44k_160 = 0xFFFD9004u;
// Layer II, 192 kbit/s, 48000 Hz, stereo, with check word.
constexpr uint32_t layer2_48k_192_crc = 0xFFFCA400u;

// ---- accepted first headers -------------------------------------------------

struct geometry_case {
    const char* name;
    uint32_t word;
    int layer, sample_rate, bitrate, channels, samples_per_frame, frame_bytes, table, sblimit, jsbound;
    bool lsf = false;  // the decoder accepts the low sampling frequencies
};

void PrintTo(const geometry_case& c, std::ostream* os)
{
    *os << c.name;
}

class FirstHeader : public ::testing::TestWithParam<geometry_case> {};

TEST_P(FirstHeader, IsAcceptedWithItsGeometry)
{
    const geometry_case& c = GetParam();
    auto s = new_decoder();
    s->mute_flag = 1;
    s->accept_lsf = c.lsf;
    ASSERT_EQ(take_frame_header(s.get(), c.word, 1), 0);
    const audio_header& h = s->audio_header;
    EXPECT_EQ(h.header_word, c.word);
    EXPECT_EQ(h.id, c.lsf ? 0 : 1);
    EXPECT_EQ(h.layer, c.layer);
    EXPECT_EQ(h.sample_rate, c.sample_rate);
    EXPECT_EQ(h.bitrate, c.bitrate);
    EXPECT_EQ(h.channels, c.channels);
    EXPECT_EQ(h.samples_per_frame, c.samples_per_frame);
    EXPECT_EQ(h.frame_bytes, c.frame_bytes);
    EXPECT_EQ(chosen_table(h), c.table);
    EXPECT_EQ(h.sblimit, c.sblimit);
    EXPECT_EQ(h.jsbound, c.jsbound);
    EXPECT_EQ(s->mute_flag, 0u);
}

const geometry_case geometry_cases[] = {
    {"LayerTwo160kAt44100Stereo", 0xFFFD9004u, 2, 44100, 160, 2, 1152, 522, 27, 27, 27},
    {"EmphasisTwoIsAccepted", 0xFFFD9006u, 2, 44100, 160, 2, 1152, 522, 27, 27, 27},
    {"LayerTwo128kAt44100", 0xFFFD8000u, 2, 44100, 128, 2, 1152, 417, 27, 27, 27},
    {"LayerTwo128kAt44100Padded", 0xFFFD8200u, 2, 44100, 128, 2, 1152, 418, 27, 27, 27},
    {"LayerTwo192kAt48000", 0xFFFDA400u, 2, 48000, 192, 2, 1152, 576, 27, 27, 27},
    {"LayerTwo32kAt48000", 0xFFFD1400u, 2, 48000, 32, 2, 1152, 96, 8, 8, 8},
    {"LayerTwo384kAt32000", 0xFFFDE800u, 2, 32000, 384, 2, 1152, 1728, 30, 30, 30},
    {"LayerTwoFreeFormatAt44100", 0xFFFD0000u, 2, 44100, 500, 2, 1152, 1632, 30, 30, 30},
    {"LayerTwoFreeFormatAt32000", 0xFFFD0800u, 2, 32000, 500, 2, 1152, 2250, 30, 30, 30},
    {"LayerTwoFreeFormatAt48000", 0xFFFD0400u, 2, 48000, 500, 2, 1152, 1500, 27, 27, 27},
    {"LayerTwoSingleChannel56kAt48000", 0xFFFD34C0u, 2, 48000, 56, 1, 1152, 168, 27, 27, 27},
    {"LayerTwoSingleChannel48kAt32000", 0xFFFD28C0u, 2, 32000, 48, 1, 1152, 216, 12, 12, 12},
    // The joint-stereo bound lies above the eight subbands that carry data.
    {"LayerTwoJointBoundAboveTheSubbandLimit", 0xFFFD4070u, 2, 44100, 64, 2, 1152, 208, 8, 8, 16},
    {"LayerOne32kAt44100", 0xFFFF1000u, 1, 44100, 32, 2, 384, 32, 0, 32, 32},
    {"LayerOne32kAt44100Padded", 0xFFFF1200u, 1, 44100, 32, 2, 384, 36, 0, 32, 32},
    {"LayerOne448kAt48000", 0xFFFFE400u, 1, 48000, 448, 2, 384, 448, 0, 32, 32},
    {"LayerOneFreeFormatAt32000", 0xFFFF0800u, 1, 32000, 500, 2, 384, 748, 0, 32, 32},
    {"LayerOneJointExtension0", 0xFFFFC040u, 1, 44100, 384, 2, 384, 416, 0, 32, 4},
    {"LayerOneJointExtension1", 0xFFFFC050u, 1, 44100, 384, 2, 384, 416, 0, 32, 8},
    {"LayerOneJointExtension2", 0xFFFFC060u, 1, 44100, 384, 2, 384, 416, 0, 32, 12},
    {"LayerOneJointExtension3", 0xFFFFC070u, 1, 44100, 384, 2, 384, 416, 0, 32, 16},
    // Layer III is accepted here; prepare_output_format turns it away.
    {"LayerThree128kAt44100", 0xFFFB9000u, 3, 44100, 128, 2, 1152, 417, 27, 27, 27},
    // MPEG-2 at low sampling frequencies: their rates and bitrates, half
    // the bytes per frame of MPEG-1 at twice the rate, and for Layer II one
    // table of 30 subbands whatever the bitrate and mode.
    {"LsfLayerTwo64kAt24000", 0xFFF58400u, 2, 24000, 64, 2, 1152, 384, lsf_table, 30, 30, true},
    {"LsfLayerTwo8kAt22050SingleChannelPadded", 0xFFF512C0u, 2, 22050, 8, 1, 1152, 53, lsf_table, 30, 30, true},
    {"LsfLayerTwo160kAt22050", 0xFFF5E000u, 2, 22050, 160, 2, 1152, 1044, lsf_table, 30, 30, true},
    {"LsfLayerTwo160kAt16000", 0xFFF5E800u, 2, 16000, 160, 2, 1152, 1440, lsf_table, 30, 30, true},
    {"LsfLayerTwoJointExtension1", 0xFFF5A450u, 2, 24000, 96, 2, 1152, 576, lsf_table, 30, 8, true},
    {"LsfLayerTwoFreeFormatAt16000", 0xFFF50800u, 2, 16000, 250, 2, 1152, 2250, lsf_table, 30, 30, true},
    {"LsfLayerOne128kAt16000", 0xFFF78800u, 1, 16000, 128, 2, 384, 384, 0, 32, 32, true},
    {"LsfLayerOne32kAt22050Padded", 0xFFF71200u, 1, 22050, 32, 2, 384, 72, 0, 32, 32, true},
    {"LsfLayerOne256kAt24000", 0xFFF7E400u, 1, 24000, 256, 2, 384, 512, 0, 32, 32, true},
    {"LsfLayerOneFreeFormatAt22050", 0xFFF70000u, 1, 22050, 500, 2, 384, 1088, 0, 32, 32, true},
    // Layer III frames 576 samples at these rates.
    {"LsfLayerThree64kAt24000", 0xFFF38400u, 3, 24000, 64, 2, 576, 192, lsf_table, 30, 30, true},
};

INSTANTIATE_TEST_SUITE_P(FrameHeader, FirstHeader, ::testing::ValuesIn(geometry_cases),
                         [](const ::testing::TestParamInfo<geometry_case>& info) { return std::string(info.param.name); });

// Every combination of the twenty bits after the sync word, in the first
// mode, by a decoder that refuses the low sampling frequencies and by one
// that accepts them: the word is accepted unless ID is 0 (for the first),
// the layer is 0, the sampling frequency index is 3 or the bitrate index is
// 15; an accepted word stores each field from its own bits, and its derived
// values keep the record's invariants (a Layer I header leaves the table as
// it was).
TEST(FrameHeader, EveryWordInTheFirstModeStoresItsOwnBits)
{
    const int lsf_bitrates[3][15] = {
        {500, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {250, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {250, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    };
    const int lsf_sample_rates[3] = {22050, 24000, 16000};
    for (const bool accept_lsf : {false, true}) {
        SCOPED_TRACE(accept_lsf ? "low sampling frequencies accepted" : "MPEG-1 only");
        auto s = new_decoder();
        s->accept_lsf = accept_lsf;
        const audio_header& h = s->audio_header;
        int failures = 0;
        for (uint32_t low = 0; low < (1u << 20) && failures < 5; ++low) {
            const uint32_t w = 0xFFF00000u | low;
            const int id = (w >> 19) & 1, layer_code = (w >> 17) & 3, bitrate_index = (w >> 12) & 15;
            const int sample_rate_index = (w >> 10) & 3, mode = (w >> 6) & 3, mode_extension = (w >> 4) & 3;
            const bool acceptable =
                (id == 1 || accept_lsf) && layer_code != 0 && sample_rate_index != 3 && bitrate_index != 15;
            const uint32_t word_before = h.header_word;
            const int table_before = chosen_table(h);
            s->mute_flag = 1;

            const int32_t result = take_frame_header(s.get(), w, 1);
            std::string wrong;
            auto expect = [&wrong](bool ok, const char* what) {
                if (!ok && wrong.empty())
                    wrong = what;
            };
            expect(result == (acceptable ? 0 : 1), "result");
            if (acceptable) {
                const int layer = 4 - layer_code;
                expect(h.header_word == w, "header_word");
                expect(h.id == id && h.layer_code == layer_code && h.layer == layer, "id, layer_code, layer");
                expect(h.protection_bit == static_cast<int>((w >> 16) & 1), "protection_bit");
                expect(h.bitrate_index == bitrate_index && h.sample_rate_index == sample_rate_index, "indices");
                expect(h.padding_bit == static_cast<int>((w >> 9) & 1), "padding_bit");
                expect(h.private_bit == static_cast<int>((w >> 8) & 1), "private_bit");
                expect(h.mode == mode && h.mode_extension == mode_extension, "mode, mode_extension");
                expect(h.copyright == static_cast<int>((w >> 3) & 1), "copyright");
                expect(h.original_copy == static_cast<int>((w >> 2) & 1), "original_copy");
                expect(h.emphasis == static_cast<int>(w & 3), "emphasis");
                expect(h.sample_rate == (id ? sample_rates : lsf_sample_rates)[sample_rate_index], "sample_rate");
                expect(h.bitrate == (id ? bitrates : lsf_bitrates)[layer - 1][bitrate_index], "bitrate");
                expect(h.channels == (mode == 3 ? 1 : 2), "channels");
                expect(h.samples_per_frame == (layer == 1 ? 384 : layer == 3 && id == 0 ? 576 : 1152),
                       "samples_per_frame");
                // The frame and the four bytes after it must fit the staging area.
                expect(h.frame_bytes >= 4 && h.frame_bytes + 4 <= static_cast<int>(staging_area_bytes),
                       "frame_bytes");
                if (layer == 1) {
                    expect(h.frame_bytes % 4 == 0, "frame_bytes in slots of 4");
                    expect(h.sblimit == 32 && chosen_table(h) == table_before, "Layer I subbands and table");
                } else if (id == 0) {
                    expect(chosen_table(h) == lsf_table && h.sblimit == 30, "the one table of 30 subbands");
                } else {
                    expect(chosen_table(h) == h.sblimit &&
                               (h.sblimit == 27 || h.sblimit == 30 || h.sblimit == 8 || h.sblimit == 12),
                           "table and sblimit");
                }
                expect(h.jsbound == (mode == 1 ? joint_bounds[mode_extension] : h.sblimit), "jsbound");
                expect(s->mute_flag == 0, "mute_flag cleared");
            } else {
                expect(h.header_word == word_before && s->mute_flag == 1, "refusal kept header_word and mute_flag");
            }
            if (!wrong.empty()) {
                ++failures;
                ADD_FAILURE() << std::hex << "word 0x" << w << ": " << wrong;
            }
        }
    }
}

// The usual Layer II combinations: the table follows the bitrate per
// channel, the same for stereo, joint stereo and dual channel.
TEST(FrameHeader, LayerTwoTableFollowsTheBitratePerChannel)
{
    struct choice_row {
        int sample_rate_index, channels;
        int low_table, last_low, last_27;  // bitrates up to last_low: low_table; up to last_27: 27; above: 30
    };
    const choice_row rows[] = {
        {0, 1, 8, 48, 80},  {0, 2, 8, 96, 160},  {1, 1, 8, 48, 1000},
        {1, 2, 8, 96, 1000}, {2, 1, 12, 48, 80},  {2, 2, 12, 96, 160},
    };
    for (const choice_row& row : rows) {
        for (int index = 0; index <= 14; ++index) {
            const int kbps = bitrates[1][index];
            // Free format picks by its nominal 500 kbit/s.
            const int table = kbps <= row.last_low ? row.low_table : kbps <= row.last_27 ? 27 : 30;
            for (int mode = 0; mode <= 3; ++mode) {
                if ((mode == 3) != (row.channels == 1))
                    continue;
                SCOPED_TRACE(std::to_string(sample_rates[row.sample_rate_index]) + " Hz, " + std::to_string(kbps) +
                             " kbit/s, mode " + std::to_string(mode));
                auto s = new_decoder();
                ASSERT_EQ(take_frame_header(s.get(), make_header_word(2, index, row.sample_rate_index, mode, 3), 1), 0);
                EXPECT_EQ(chosen_table(s->audio_header), table);
                EXPECT_EQ(s->audio_header.sblimit, table);
                EXPECT_EQ(s->audio_header.jsbound, mode == 1 ? 16 : table);
            }
        }
    }
}

// Field 23 names the table in four bytes on every build: the table's address
// where pointers are 32 bits, its subband limit where they are wider, 0
// while no table was chosen.
TEST(FrameHeader, FieldTwentyThreeNamesTheTableInFourBytes)
{
    auto s = new_decoder();
    ASSERT_EQ(take_frame_header(s.get(), 0xFFFF1000u, 1), 0);  // Layer I chooses no table
    EXPECT_EQ(header_fields(s->audio_header)[f_alloc_table], 0u);

    ASSERT_EQ(take_frame_header(s.get(), layer2_44k_160, 1), 0);
    ASSERT_EQ(take_frame_header(s.get(), 0xFFFD90C4u, 0), 0);  // the same as single channel: table 30
#if UINTPTR_MAX == 0xFFFFFFFFu
    EXPECT_EQ(header_fields(s->audio_header)[f_alloc_table], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(alloc_table_30)));
#else
    EXPECT_EQ(header_fields(s->audio_header)[f_alloc_table], 30u);
#endif
    EXPECT_EQ(alloc_table_of(&s->audio_header), alloc_table_30);
}

// ---- refusals ---------------------------------------------------------------

struct refusal_case {
    const char* name;
    std::vector<std::pair<uint32_t, int>> before;       // words parsed first: (word, first mode)
    uint32_t word;
    int first;
    std::vector<std::pair<header_field, uint32_t>> changes;  // the only fields the refusal writes
    std::vector<header_field> unchecked;                     // fields it may leave either way
    bool lsf = false;  // the decoder accepts the low sampling frequencies
};

void PrintTo(const refusal_case& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedHeader : public ::testing::TestWithParam<refusal_case> {};

TEST_P(RefusedHeader, ReturnsOneAndWritesOnlyWhatItReadBeforeTheFailingCheck)
{
    const refusal_case& c = GetParam();
    auto s = new_decoder();
    s->accept_lsf = c.lsf;
    for (const auto& step : c.before)
        take_frame_header(s.get(), step.first, step.second);
    std::array<uint32_t, 26> expected = header_fields(s->audio_header);
    for (const auto& change : c.changes)
        expected[change.first] = change.second;
    s->mute_flag = 1;

    EXPECT_EQ(take_frame_header(s.get(), c.word, c.first), 1);
    EXPECT_EQ(s->mute_flag, 1u) << "a refused header does not unmute the frame";
    const std::array<uint32_t, 26> after = header_fields(s->audio_header);
    for (int f = 0; f < 26; ++f) {
        bool skip = false;
        for (header_field u : c.unchecked)
            skip = skip || u == f;
        if (!skip) {
            EXPECT_EQ(after[f], expected[f]) << field_names[f];
        }
    }
}

const refusal_case refusal_cases[] = {
    {"ZeroWordInTheFirstMode", {{layer2_44k_160, 1}}, 0, 1, {}, {}},
    {"ZeroWordInTheFollowUpMode", {{layer2_44k_160, 1}}, 0, 0, {}, {}},
    {"IdZeroInTheFirstMode", {{layer2_48k_192_crc, 1}}, 0xFFF59004u, 1, {{f_id, 0}}, {}},
    {"LayerZeroInTheFirstMode", {{layer2_48k_192_crc, 1}}, 0xFFF99004u, 1, {{f_layer_code, 0}}, {}},
    // The fields up to the sampling frequency are written; `layer` and the
    // derived values are not.
    {"SampleRateIndexThreeInTheFirstMode", {{layer2_48k_192_crc, 1}}, 0xFFFF9C04u, 1,
     {{f_layer_code, 3}, {f_protection_bit, 1}, {f_bitrate_index, 9}, {f_sample_rate_index, 3}}, {}},
    {"BitrateIndexFifteenInTheFirstMode", {{layer2_48k_192_crc, 1}}, 0xFFFDF404u, 1, {},
     {f_id, f_layer_code, f_protection_bit, f_bitrate_index, f_sample_rate_index}},
    {"OtherLayerInTheFollowUpMode", {{layer2_44k_160, 1}}, 0xFFFF9004u, 0, {}, {}},
    {"IdZeroInTheFollowUpMode", {{layer2_44k_160, 1}}, 0xFFF59004u, 0, {}, {}},
    {"OtherSampleRateInTheFollowUpMode", {{layer2_44k_160, 1}}, 0xFFFCA404u, 0,
     {{f_protection_bit, 0}, {f_bitrate_index, 10}}, {}},
    {"SampleRateIndexThreeInTheFollowUpMode", {{layer2_44k_160, 1}}, 0xFFFC8C04u, 0,
     {{f_protection_bit, 0}, {f_bitrate_index, 8}}, {}},
    // A refused first header left index 3 in the record; 3 still never matches.
    {"SampleRateIndexThreeMatchingARefusedFirstHeader", {{layer2_44k_160, 1}, {0xFFFD9C04u, 1}}, 0xFFFC8C04u, 0,
     {{f_protection_bit, 0}, {f_bitrate_index, 8}}, {}},
    // ID 0 and layer 0 never match, not even the zeros of a record that
    // never accepted a header or those a refused first header left.
    {"FollowUpOnARecordThatNeverAcceptedAHeader", {}, 0xFFF10000u, 0, {}, {}},
    {"IdZeroMatchingARefusedFirstHeader", {{layer2_44k_160, 1}, {0xFFF59004u, 1}}, 0xFFF59004u, 0, {}, {}},
    {"LayerZeroMatchingARefusedFirstHeader", {{layer2_44k_160, 1}, {0xFFF99004u, 1}}, 0xFFF99004u, 0, {}, {}},
    {"BitrateIndexFifteenInTheFollowUpMode", {{layer2_44k_160, 1}}, 0xFFFDF004u, 0, {},
     {f_protection_bit, f_bitrate_index}},
    // A stream keeps its version where both are accepted.
    {"IdOneInTheFollowUpModeOfALowSamplingFrequencyStream", {{0xFFF58400u, 1}}, 0xFFFD8400u, 0, {}, {}, true},
    {"IdZeroInTheFollowUpModeOfAnMpeg1StreamWhereBothAreAccepted", {{layer2_44k_160, 1}}, 0xFFF59004u, 0, {}, {},
     true},
};

INSTANTIATE_TEST_SUITE_P(FrameHeader, RefusedHeader, ::testing::ValuesIn(refusal_cases),
                         [](const ::testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

// ---- follow-up headers --------------------------------------------------------

// A Layer II stream at 44100 Hz whose bitrate, padding, mode and protection
// change from frame to frame: each accepted header brings its own geometry
// and table, while the output format set when decoding started stays.
TEST(FrameHeader, FollowUpHeadersChangeTheGeometryFrameByFrame)
{
    struct step {
        uint32_t word;
        int channels, bitrate, frame_bytes, table, jsbound, protection_bit;
    };
    const step steps[] = {
        {0xFFFD8000u, 2, 128, 417, 27, 27, 1},  // stereo, 64 per channel
        {0xFFFD80C0u, 1, 128, 417, 30, 30, 1},  // single channel, 128 per channel
        {0xFFFDA200u, 2, 192, 627, 30, 30, 1},  // stereo with padding
        {0xFFFD8070u, 2, 128, 417, 27, 16, 1},  // joint stereo, mode extension 3
        {0xFFFC4070u, 2, 64, 208, 8, 16, 0},    // joint, protected, bound above the 8 subbands
        {0xFFFD40C0u, 1, 64, 208, 27, 27, 1},
        {0xFFFD810Fu, 2, 128, 417, 27, 27, 1},  // private, copyright, original, emphasis 3
    };
    auto s = new_decoder();
    ASSERT_EQ(take_frame_header(s.get(), steps[0].word, 1), 0);
    ASSERT_EQ(take_output_format(s.get()), 0);
    const audio_header& h = s->audio_header;
    ASSERT_EQ(h.bytes_per_sample_frame, 4);
    for (const step& st : steps) {
        SCOPED_TRACE(::testing::Message() << std::hex << "word 0x" << st.word);
        s->mute_flag = 1;
        ASSERT_EQ(take_frame_header(s.get(), st.word, 0), 0);
        EXPECT_EQ(h.header_word, st.word);
        EXPECT_EQ(h.channels, st.channels);
        EXPECT_EQ(h.bitrate, st.bitrate);
        EXPECT_EQ(h.frame_bytes, st.frame_bytes);
        EXPECT_EQ(chosen_table(h), st.table);
        EXPECT_EQ(h.sblimit, st.table);
        EXPECT_EQ(h.jsbound, st.jsbound);
        EXPECT_EQ(h.protection_bit, st.protection_bit);
        EXPECT_EQ(h.padding_bit, static_cast<int>((st.word >> 9) & 1));
        EXPECT_EQ(h.private_bit, static_cast<int>((st.word >> 8) & 1));
        EXPECT_EQ(h.copyright, static_cast<int>((st.word >> 3) & 1));
        EXPECT_EQ(h.original_copy, static_cast<int>((st.word >> 2) & 1));
        EXPECT_EQ(h.emphasis, static_cast<int>(st.word & 3));
        EXPECT_EQ(h.bytes_per_sample_frame, 4);
        EXPECT_EQ(s->mute_flag, 0u);
    }
    EXPECT_EQ(h.layer, 2);
    EXPECT_EQ(h.sample_rate, 44100);
}

// ---- output format ------------------------------------------------------------

TEST(FrameHeader, PrepareOutputFormatAcceptsLayersOneAndTwoOnly)
{
    struct format_case {
        uint32_t word;
        int32_t result;
        int channels, bytes_per_sample_frame, output_ready;
    };
    const format_case cases[] = {
        {0xFFFD80C0u, 0, 1, 2, 1},  // Layer II, single channel
        {0xFFFD8000u, 0, 2, 4, 1},  // Layer II, stereo
        {0xFFFFC080u, 0, 2, 4, 1},  // Layer I, dual channel
        {0xFFFB9000u, 1, 2, 4, 0},  // Layer III, stereo
        {0xFFFB90C0u, 1, 1, 2, 0},  // Layer III, single channel
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "word 0x" << c.word);
        auto s = new_decoder();
        ASSERT_EQ(take_frame_header(s.get(), c.word, 1), 0);
        s->samples_written = 77;
        EXPECT_EQ(take_output_format(s.get()), c.result);
        const audio_header& h = s->audio_header;
        EXPECT_EQ(h.bits_per_sample, 16);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.bytes_per_sample_frame, c.bytes_per_sample_frame);
        EXPECT_EQ(h.output_ready, c.output_ready);
        EXPECT_EQ(s->samples_written, c.result == 0 ? 0u : 77u);
    }
}

// ---- check word ---------------------------------------------------------------

TEST(FrameHeader, CheckWordIsTheSixteenBitsAfterTheHeader)
{
    auto s = new_decoder();
    const fenced_bytes frame({0x00, 0xFF, 0xFC, 0xA4, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    bit_reader_init(&s->bit_reader, frame.data(), frame.size());
    const uint32_t w = find_sync(&s->bit_reader, 0xFFF00000u, 0xFFF00000u);
    ASSERT_EQ(w, 0xFFFCA400u);
    ASSERT_EQ(take_frame_header(s.get(), w, 1), 0);
    ASSERT_EQ(s->audio_header.protection_bit, 0);
    prime_bits(&s->bit_reader);
    EXPECT_EQ(read_crc_word(&s->bit_reader), 0x1234u);
    EXPECT_EQ(get_bits(&s->bit_reader, 8), 0x56u);
}

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
// The Layer II readers, requantisation and scaling on written frames.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "layers/alloc_tables.h"
#include "support/audio_data_writer.h"
#include "layers/frame_work.h"
#include "layers/sample_reading_reference.h"
#include "layers/layer2.h"
#include "layers/scalefactor_table.h"
#include "support/decoder.h"

using namespace testing_support;

namespace {

struct header_case {
    const char* name;
    uint32_t word;
    int32_t sblimit;
    int32_t jsbound;
};

void PrintTo(const header_case& c, std::ostream* os)
{
    *os << c.name;
}

// Reads a whole frame's audio data with the Layer II operations.
struct layer2_reading {
    frame_work fw;
    uint32_t codes[12][2][3][32];

    explicit layer2_reading(audio_stream* d)
    {
        std::memset(&fw, 0x55, sizeof fw);
        read_allocation_l2(&d->audio_header, &d->bit_reader, fw.allocation);
        read_scalefactors_l2(&d->audio_header, &d->bit_reader, fw.allocation, fw.scfsi, fw.scalefactor_index);
        for (int g = 0; g < 12; ++g) {
            read_samples_l2(&d->audio_header, &d->bit_reader, fw.allocation, fw.sample_code);
            std::memcpy(codes[g], fw.sample_code, sizeof codes[g]);
            requantize_l2(alloc_table_of(&d->audio_header), d->audio_header.sblimit, d->audio_header.channels, fw.allocation, fw.sample_code, fw.subband_samples, g);
            scale_l2(d->audio_header.sblimit, d->audio_header.channels, fw.subband_samples, fw.scalefactor_index, g);
        }
    }
};

class LayerTwoFrame : public ::testing::TestWithParam<header_case> {};

// Allocation, selection, scalefactors and codewords are read in stream order
// with the widths of the frame's table; grouped codewords are split; the
// joint-stereo region shares allocation and codes but not selection and
// scalefactors; subbands from sblimit on are silent in all 36 time slots.
TEST_P(LayerTwoFrame, ReadsEveryFieldInOrderAndScalesEachSample)
{
    const header_case& c = GetParam();
    std::mt19937_64 rng(c.word);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        decoder_ptr d = new_reset_decoder();
        set_first_header(d.get(), c.word);
        const audio_header& h = d->audio_header;
        ASSERT_EQ(h.sblimit, c.sblimit);
        ASSERT_EQ(h.jsbound, c.jsbound);
        const audio_data a = random_audio_data(rng, h);
        written_frame f = write_frame(h, a);
        bind_frame(d.get(), f.bytes);
        const auto r = std::make_unique<layer2_reading>(d.get());

        for (int ch = 0; ch < h.channels; ++ch) {
            for (int sb = 0; sb < 32; ++sb) {
                SCOPED_TRACE(::testing::Message() << "ch " << ch << " sb " << sb);
                ASSERT_EQ(r->fw.allocation[ch][sb], a.allocation[ch][sb]);
                ASSERT_EQ(r->fw.scfsi[ch][sb], sb < h.sblimit && a.allocation[ch][sb] ? a.scfsi[ch][sb] : 4);
                for (int p = 0; p < 3; ++p)
                    ASSERT_EQ(r->fw.scalefactor_index[ch][p][sb], expected_scalefactor(h, a, ch, p, sb)) << "part " << p;
                for (int g = 0; g < 12; ++g)
                    for (int row = 0; row < 3; ++row)
                        ASSERT_EQ(r->codes[g][ch][row][sb], expected_code(h, a, g, ch, row, sb))
                            << "granule " << g << " row " << row;
                for (int slot = 0; slot < 36; ++slot)
                    ASSERT_EQ(r->fw.subband_samples[ch][slot][sb], expected_sample(h, a, ch, slot, sb))
                        << "slot " << slot;
            }
        }
        EXPECT_EQ(bits_read(d->bit_reader) - 32, f.audio_bits);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LayerTwoFrame,
    ::testing::Values(header_case{"stereo_table_27", 0xFFFDA400u, 27, 27},
                      header_case{"single_channel_table_30", 0xFFFD80C0u, 30, 30},
                      header_case{"dual_channel_table_8", 0xFFFD4480u, 8, 8},
                      header_case{"joint_bound_4_table_27", 0xFFFDA440u, 27, 4},
                      header_case{"joint_bound_12_above_table_8", 0xFFFD4060u, 8, 12},
                      header_case{"joint_bound_16_above_table_12", 0xFFFD4870u, 12, 16},
                      // MPEG-2 at low sampling frequencies: one table of 30 subbands.
                      header_case{"lsf_24000_stereo", 0xFFF58404u, 30, 30},
                      header_case{"lsf_16000_single_channel", 0xFFF568C4u, 30, 30},
                      header_case{"lsf_22050_joint_bound_8", 0xFFF5A054u, 30, 8}),
    [](const ::testing::TestParamInfo<header_case>& info) { return std::string(info.param.name); });

// With every allocation 0 only the allocation fields are read: none for the
// subbands between a table's limit and a higher joint-stereo bound.
TEST(LayerTwo, AllocationsOfZeroReadNothingButTheAllocation)
{
    const struct {
        uint32_t word;
        int64_t bits;
    } cases[] = {{0xFFFDA400u, 176}, {0xFFFD80C0u, 94}, {0xFFFDA440u, 104}, {0xFFFD4070u, 52}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        decoder_ptr d = new_reset_decoder();
        set_first_header(d.get(), c.word);
        written_frame f = write_frame(d->audio_header, silent_audio_data());
        for (size_t i = 4 + static_cast<size_t>(c.bits / 8) + 1; i < f.bytes.size(); ++i)
            f.bytes[i] = 0xFF;
        bind_frame(d.get(), f.bytes);
        const auto r = std::make_unique<layer2_reading>(d.get());
        EXPECT_EQ(bits_read(d->bit_reader) - 32, c.bits);
        for (int ch = 0; ch < d->audio_header.channels; ++ch)
            for (int slot = 0; slot < 36; ++slot)
                for (int sb = 0; sb < 32; ++sb)
                    ASSERT_EQ(r->fw.subband_samples[ch][slot][sb], 0.0) << "ch " << ch << " slot " << slot;
    }
}

// One single-channel frame of table 27 whose only allocated subband is 3.
struct one_subband_frame {
    decoder_ptr d = new_reset_decoder();
    audio_data a = silent_audio_data();

    explicit one_subband_frame(int32_t allocation)
    {
        set_first_header(d.get(), 0xFFFD64C0u);  // 48000 Hz, 96 kbit/s, single channel
        EXPECT_EQ(d->audio_header.sblimit, 27);
        a.allocation[0][3] = allocation;
    }

    std::unique_ptr<layer2_reading> read(int64_t* audio_bits = nullptr)
    {
        written_frame f = write_frame(d->audio_header, a);
        bind_frame(d.get(), f.bytes);
        auto r = std::make_unique<layer2_reading>(d.get());
        if (audio_bits)
            *audio_bits = bits_read(d->bit_reader) - 32;
        return r;
    }
};

// Grouped codewords are split by division, the third value taken modulo the
// steps as well, so that codewords beyond the valid range still give codes
// below the number of steps.
TEST(LayerTwo, GroupedCodewordsSplitIntoThreeCodes)
{
    const struct {
        int32_t allocation;  // in subband 3 of table 27
        int32_t steps;
        uint32_t codeword;
        uint32_t codes[3];
    } cases[] = {
        {1, 3, 0, {0, 0, 0}},      {1, 3, 26, {2, 2, 2}},   {1, 3, 31, {1, 1, 0}},  {1, 3, 7, {1, 2, 0}},
        {2, 5, 124, {4, 4, 4}},    {2, 5, 127, {2, 0, 0}},  {4, 9, 728, {8, 8, 8}}, {4, 9, 1023, {6, 5, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.steps << " steps, codeword " << c.codeword);
        one_subband_frame frame(c.allocation);
        ASSERT_EQ(alloc_table_27[3][c.allocation].steps, c.steps);
        for (int g = 0; g < 12; ++g)
            frame.a.codeword[g][0][0][3] = c.codeword;
        const auto r = frame.read();
        for (int g = 0; g < 12; ++g)
            for (int row = 0; row < 3; ++row)
                EXPECT_EQ(r->codes[g][0][row][3], c.codes[row]) << "granule " << g << " row " << row;
    }
}

// The selection says which of the fields a, b, c are sent and which serves
// each third of the frame: granules 0 to 3, 4 to 7 and 8 to 11.
TEST(LayerTwo, ScalefactorSelectionSpreadsTheFieldsSentOverTheThirds)
{
    const struct {
        int32_t scfsi;
        int64_t fields_sent;
        int32_t parts[3];
    } cases[] = {{0, 3, {10, 20, 30}}, {1, 2, {10, 10, 20}}, {2, 1, {10, 10, 10}}, {3, 2, {10, 20, 20}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scfsi);
        one_subband_frame frame(5);  // 15 steps, three 4-bit codewords per granule
        frame.a.scfsi[0][3] = c.scfsi;
        frame.a.scalefactor_field[0][0][3] = 10;
        frame.a.scalefactor_field[0][1][3] = 20;
        frame.a.scalefactor_field[0][2][3] = 30;
        for (int g = 0; g < 12; ++g)
            for (int row = 0; row < 3; ++row)
                frame.a.codeword[g][0][row][3] = 15;  // requantises to C = 1.06666666666
        int64_t bits = 0;
        const auto r = frame.read(&bits);
        EXPECT_EQ(bits, 88 + 2 + 6 * c.fields_sent + 12 * 3 * 4);
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(r->fw.scalefactor_index[0][p][3], c.parts[p]) << "part " << p;
        for (int slot = 0; slot < 36; ++slot)
            EXPECT_EQ(r->fw.subband_samples[0][slot][3], scalefactor_table[c.parts[slot / 12]] * 1.06666666666)
                << "slot " << slot;
    }
}

}  // namespace

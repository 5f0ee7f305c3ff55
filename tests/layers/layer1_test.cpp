// SPDX-License-Identifier: BSD-2-Clause
// The Layer I readers, requantisation and scaling on written frames.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/audio_data_writer.h"
#include "layers/frame_work.h"
#include "layers/sample_reading_reference.h"
#include "layers/layer1.h"
#include "support/decoder.h"

using namespace testing_support;

namespace {

// One frame header and what parsing it has to give. `word` is the 32-bit header handed to
// set_first_header; `jsbound` is the first subband where both channels share one allocation and
// one set of codes. 32 means that no subband is shared, as in every mode but joint stereo.
struct header_case {
    const char* name;
    uint32_t word;
    int32_t jsbound;
};

void PrintTo(const header_case& c, std::ostream* os)
{
    *os << c.name;
}

class LayerOneFrame : public ::testing::TestWithParam<header_case> {};

// Every field is read in stream order and lands where it belongs: the shared
// allocation and codes of the joint-stereo region serve both channels, each
// with its own scalefactor.
TEST_P(LayerOneFrame, ReadsEveryFieldInOrderAndScalesEachSample)
{
    const header_case& c = GetParam();
    // Seeded from the header word, so a case replays the same frames on every run; declared
    // outside the loop so that the 20 trials draw different data.
    std::mt19937_64 rng(c.word);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        decoder_ptr d = new_reset_decoder();
        set_first_header(d.get(), c.word);
        const audio_header& h = d->audio_header;
        // The bound decides how many allocation fields and codewords the frame holds, so a wrong
        // one ends the test before anything is read.
        ASSERT_EQ(h.jsbound, c.jsbound);
        const audio_data a = random_audio_data(rng, h);
        written_frame f = write_frame(h, a);
        bind_frame(d.get(), f.bytes);

        frame_work fw;
        std::memset(&fw, 0, sizeof fw);
        // A scalefactor is sent only where the allocation is not 0, so the allocation has to be
        // filled in first; the samples then start where the scalefactors end.
        read_allocation_l1(&d->audio_header, &d->bit_reader, fw.allocation);
        read_scalefactors_l1(d->audio_header.channels, &d->bit_reader, fw.allocation, fw.scalefactor_index);
        for (int ch = 0; ch < h.channels; ++ch) {
            for (int sb = 0; sb < 32; ++sb) {
                ASSERT_EQ(fw.allocation[ch][sb], a.allocation[ch][sb]) << "ch " << ch << " sb " << sb;
                ASSERT_EQ(fw.scalefactor_index[ch][0][sb], expected_scalefactor(h, a, ch, 0, sb))
                    << "ch " << ch << " sb " << sb;
            }
        }
        for (int g = 0; g < 12; ++g) {
            read_samples_l1(&d->audio_header, &d->bit_reader, fw.allocation, fw.sample_code);
            // requantize_l1 fills time slot g and scale_l1 then multiplies that slot in place, so
            // their order is fixed. The codes of one granule are overwritten by the next, which is
            // why they are compared inside this loop.
            requantize_l1(d->audio_header.channels, fw.allocation, fw.sample_code, fw.subband_samples, g);
            scale_l1(d->audio_header.channels, fw.subband_samples, fw.scalefactor_index, g);
            for (int ch = 0; ch < h.channels; ++ch) {
                for (int sb = 0; sb < 32; ++sb) {
                    ASSERT_EQ(fw.sample_code[ch][0][sb], expected_code(h, a, g, ch, 0, sb))
                        << "granule " << g << " ch " << ch << " sb " << sb;
                    ASSERT_EQ(fw.subband_samples[ch][g][sb], expected_sample(h, a, ch, g, sb))
                        << "granule " << g << " ch " << ch << " sb " << sb;
                }
            }
        }
        EXPECT_EQ(bits_read(d->bit_reader) - 32, f.audio_bits);
    }
}

// In the last byte 0x40 marks joint stereo and the next two bits give the bound as 4 * (extension
// + 1): 0x60 carries extension 2, hence 12. GoogleTest needs the names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, LayerOneFrame,
                         ::testing::Values(header_case{"single_channel", 0xFFFF90C0u, 32},
                                           header_case{"stereo", 0xFFFF9000u, 32},
                                           header_case{"dual_channel", 0xFFFF9080u, 32},
                                           header_case{"joint_bound_4", 0xFFFF9040u, 4},
                                           header_case{"joint_bound_12", 0xFFFF9060u, 12},
                                           header_case{"joint_bound_16", 0xFFFF9070u, 16},
                                           // MPEG-2 at low sampling frequencies reads the same fields.
                                           header_case{"lsf_22050_joint_bound_8", 0xFFF78050u, 8},
                                           header_case{"lsf_16000_single_channel", 0xFFF788C0u, 32}),
                         [](const ::testing::TestParamInfo<header_case>& info) { return std::string(info.param.name); });

// With every allocation 0 only the allocation fields are read, and every
// subband sample is 0.0.
TEST(LayerOne, AllocationsOfZeroReadNothingButTheAllocation)
{
    // Each allocation field is 4 bits wide: 2 * 32 * 4 = 256 for two channels, 128 for one, and 2
    // * 4 * 4 + 28 * 4 = 144 when the subbands from 4 on are shared.
    const struct {
        uint32_t word;
        int64_t bits;
    } cases[] = {{0xFFFF9000u, 256}, {0xFFFF90C0u, 128}, {0xFFFF9040u, 144}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        decoder_ptr d = new_reset_decoder();
        set_first_header(d.get(), c.word);
        written_frame f = write_frame(d->audio_header, silent_audio_data());
        // Ones after the allocation would show as scalefactors or codes if read.
        for (size_t i = 4 + static_cast<size_t>(c.bits / 8); i < f.bytes.size(); ++i)
            f.bytes[i] = 0xFF;
        bind_frame(d.get(), f.bytes);

        frame_work fw;
        // A pattern other than zero, so that the indices of 63 and the silent samples below can
        // only come from the functions under test and not from the initial contents.
        std::memset(&fw, 0x55, sizeof fw);
        read_allocation_l1(&d->audio_header, &d->bit_reader, fw.allocation);
        read_scalefactors_l1(d->audio_header.channels, &d->bit_reader, fw.allocation, fw.scalefactor_index);
        for (int g = 0; g < 12; ++g) {
            read_samples_l1(&d->audio_header, &d->bit_reader, fw.allocation, fw.sample_code);
            requantize_l1(d->audio_header.channels, fw.allocation, fw.sample_code, fw.subband_samples, g);
            scale_l1(d->audio_header.channels, fw.subband_samples, fw.scalefactor_index, g);
        }
        EXPECT_EQ(bits_read(d->bit_reader) - 32, c.bits);
        for (int ch = 0; ch < d->audio_header.channels; ++ch) {
            for (int sb = 0; sb < 32; ++sb) {
                EXPECT_EQ(fw.scalefactor_index[ch][0][sb], 63);
                for (int g = 0; g < 12; ++g)
                    ASSERT_EQ(fw.subband_samples[ch][g][sb], 0.0) << "ch " << ch << " slot " << g << " sb " << sb;
            }
        }
    }
}

}  // namespace

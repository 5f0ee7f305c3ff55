// SPDX-License-Identifier: BSD-2-Clause
// The CRC-16 of protected frames: the update step, known values, and the
// bits each layer covers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "bitstream/crc16.h"
#include "bitstream/frame_header.h"
#include "support/audio_data_writer.h"
#include "layers/frame_work.h"
#include "layers/layer1.h"
#include "layers/layer2.h"
#include "support/decoder.h"

using namespace testing_support;

namespace {

TEST(Crc16Update, FeedsOnlyTheLowBitsAndKeepsSixteen)
{
    uint32_t acc = 0x12345678u;
    crc16_update(0, 0xFFFFu, &acc);
    EXPECT_EQ(acc, 0x5678u);

    uint32_t low = 0xFFFFu;
    uint32_t masked = 0xFFFFu;
    crc16_update(4, 0xF5u, &low);
    crc16_update(4, 0x05u, &masked);
    EXPECT_EQ(low, masked);

    // The catalogued check value of this parameter set (CRC-16/CMS), fed a
    // byte at a time and a bit at a time alike.
    const std::vector<uint8_t> text = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    uint32_t crc = 0xFFFFu;
    for (uint8_t byte : text)
        crc16_update(8, byte, &crc);
    EXPECT_EQ(crc, 0xAEE7u);
    EXPECT_EQ(crc_over_bits(text, 0, 72), 0xAEE7u);
}

TEST(CrcLayers, KnownValuesOfHeadersAndSilentAllocations)
{
    decoder_ptr d = new_reset_decoder();
    const int32_t zeros[2][32] = {};

    // Layer II, protected, bitrate index 9, 44100 Hz, stereo, original: with
    // no subbands the CRC is the header part alone.
    set_first_header(d.get(), 0xFFFC9004u);
    audio_header header_only = d->audio_header;
    header_only.sblimit = 0;
    EXPECT_EQ(crc_layer2(&header_only, zeros[0], zeros, zeros), 0x601Cu);

    // Layer I stereo, 64 allocation fields of 0.
    set_first_header(d.get(), 0xFFFE9004u);
    EXPECT_EQ(crc_layer1(&d->audio_header, zeros), 0x41EFu);
}

struct header_case {
    const char* name;
    uint32_t word;  // protected
    bool silent;
};

void PrintTo(const header_case& c, std::ostream* os)
{
    *os << c.name;
}

class ProtectedFrame : public ::testing::TestWithParam<header_case> {};

// The CRC from the stored fields equals the CRC over the stream's own bits:
// the 16 header bits after the protection bit, then the allocation fields
// (one per subband of the joint-stereo region) and, in Layer II, the
// selection fields of the allocated subbands.
TEST_P(ProtectedFrame, CrcOfTheStoredFieldsEqualsTheCheckWordOverTheStreamBits)
{
    const header_case& c = GetParam();
    std::mt19937_64 rng(c.word);
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(trial);
        decoder_ptr d = new_reset_decoder();
        set_first_header(d.get(), c.word);
        const audio_header& h = d->audio_header;
        ASSERT_EQ(h.protection_bit, 0);
        const audio_data a = c.silent ? silent_audio_data() : random_audio_data(rng, h);
        written_frame f = write_frame(h, a);
        bind_frame(d.get(), f.bytes);

        const uint32_t check_word = read_crc_word(&d->bit_reader);
        frame_work fw;
        std::memset(&fw, 0, sizeof fw);
        uint32_t crc;
        if (h.layer == 1) {
            read_allocation_l1(&d->audio_header, &d->bit_reader, fw.allocation);
            read_scalefactors_l1(d->audio_header.channels, &d->bit_reader, fw.allocation, fw.scalefactor_index);
            crc = crc_layer1(&h, fw.allocation);
        } else {
            read_allocation_l2(&d->audio_header, &d->bit_reader, fw.allocation);
            read_scalefactors_l2(&d->audio_header, &d->bit_reader, fw.allocation, fw.scfsi, fw.scalefactor_index);
            int32_t allocation_bits[32];
            allocation_field_widths(alloc_table_of(&h), h.sblimit, allocation_bits);
            crc = crc_layer2(&h, allocation_bits, fw.allocation, fw.scfsi);
        }
        EXPECT_EQ(crc, check_word);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ProtectedFrame,
    ::testing::Values(header_case{"l1_single_channel", 0xFFFE90C0u, false},
                      header_case{"l1_stereo", 0xFFFE9004u, false},
                      header_case{"l1_joint_bound_4", 0xFFFE9240u, false},
                      header_case{"l1_joint_bound_16", 0xFFFE917Bu, false},
                      header_case{"l2_stereo_table_27", 0xFFFCA40Cu, false},
                      header_case{"l2_single_channel_table_30", 0xFFFC80C2u, false},
                      header_case{"l2_joint_bound_4_table_27", 0xFFFCA740u, false},
                      header_case{"l2_joint_bound_16_above_table_8", 0xFFFC4070u, false},
                      header_case{"l2_joint_bound_8_table_12", 0xFFFC4850u, false},
                      header_case{"l2_silent_stereo", 0xFFFCA400u, true}),
    [](const ::testing::TestParamInfo<header_case>& info) { return std::string(info.param.name); });

}  // namespace

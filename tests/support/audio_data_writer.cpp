// SPDX-License-Identifier: BSD-2-Clause
#include "support/audio_data_writer.h"

#include <algorithm>
#include <cstring>

#include "bitstream/crc16.h"
#include "layers/alloc_tables.h"
#include "layers/layer1.h"
#include "layers/layer2.h"
#include "layers/scalefactor_table.h"
#include "support/bit_writer.h"

namespace testing_support {

namespace {

// Turns a description of a frame's audio data into the frame's bytes, and derives from the same
// description what a decoder should read. The random generators fill the description; write_frame
// sends it through the writer for its layer, which reports where the protected bits and the side
// information end, and then patches in the check word. fitting_audio_data calls write_frame
// repeatedly just to measure. The expected_ functions never look at the written bytes, but they do
// use the library's own allocation tables, scalefactor table and requantisation. Bit positions
// count from the start of the frame, header included.
int64_t bit_position(const bit_writer& w)
{
    const int64_t bits = 8 * static_cast<int64_t>(w.bytes.size());
    return w.used_bits == 0 ? bits : bits - 8 + w.used_bits;
}

// The mask is built in 64 bits, so n = 32 works too, where a 32-bit shift would be undefined.
uint32_t low_bits(uint64_t v, int n)
{
    return static_cast<uint32_t>(v & ((uint64_t{1} << n) - 1));
}

// 0 about one time in five, otherwise 1 to `largest`.
int32_t random_allocation(std::mt19937_64& rng, int32_t largest)
{
    // `largest` must be at least 1, or the second modulo divides by zero. With 15 the nonzero
    // results run from 1 to 15.
    return rng() % 5 == 0 ? 0 : 1 + static_cast<int32_t>(rng() % static_cast<uint64_t>(largest));
}

// Entry 0 stands for "unallocated" and has no codewords, so its bits field holds the width of the
// subband's allocation field instead.
int32_t nbal_of(const alloc_row* table, int sb)
{
    return table[sb][0].bits;
}

void write_layer1(bit_writer& w, const audio_header& h, const audio_data& a, int64_t* protected_end,
                  int64_t* side_end)
{
    for (int sb = 0; sb < 32; ++sb) {
        // From jsbound on, one allocation and one codeword serve both channels, so only channel 0
        // is written.
        const int coded = sb < h.jsbound ? h.channels : 1;
        for (int ch = 0; ch < coded; ++ch)
            w.put(static_cast<uint32_t>(a.allocation[ch][sb]), 4);
    }
    *protected_end = bit_position(w);
    // Scalefactors are sent per channel even in the joint region. The test reads channel 1's own
    // allocation, which must therefore mirror channel 0's there.
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < h.channels; ++ch)
            if (a.allocation[ch][sb])
                w.put(static_cast<uint32_t>(a.scalefactor_field[ch][0][sb]), 6);
    *side_end = bit_position(w);
    for (int g = 0; g < 12; ++g) {
        for (int sb = 0; sb < 32; ++sb) {
            const int coded = sb < h.jsbound ? h.channels : 1;
            for (int ch = 0; ch < coded; ++ch)
                if (a.allocation[ch][sb])
                    w.put(a.codeword[g][ch][0][sb], a.allocation[ch][sb] + 1);
        }
    }
}

void write_layer2(bit_writer& w, const audio_header& h, const audio_data& a, int64_t* protected_end,
                  int64_t* side_end)
{
    const alloc_row* table = alloc_table_of(&h);
    for (int sb = 0; sb < h.sblimit; ++sb) {
        const int coded = sb < h.jsbound ? h.channels : 1;
        for (int ch = 0; ch < coded; ++ch)
            w.put(static_cast<uint32_t>(a.allocation[ch][sb]), nbal_of(table, sb));
    }
    // The selections count as protected bits in Layer II, the scalefactors after them do not, so
    // the protected end is taken between the two loops.
    for (int sb = 0; sb < h.sblimit; ++sb)
        for (int ch = 0; ch < h.channels; ++ch)
            if (a.allocation[ch][sb])
                w.put(static_cast<uint32_t>(a.scfsi[ch][sb]), 2);
    *protected_end = bit_position(w);
    static const int fields_sent[4] = {3, 2, 1, 2};
    for (int sb = 0; sb < h.sblimit; ++sb)
        for (int ch = 0; ch < h.channels; ++ch)
            if (a.allocation[ch][sb])
                for (int f = 0; f < fields_sent[a.scfsi[ch][sb]]; ++f)
                    w.put(static_cast<uint32_t>(a.scalefactor_field[ch][f][sb]), 6);
    *side_end = bit_position(w);
    // Each of the 12 granules carries three samples per subband, either as three codewords
    // (grouping 3) or packed into a single one.
    for (int g = 0; g < 12; ++g) {
        for (int sb = 0; sb < h.sblimit; ++sb) {
            const int coded = sb < h.jsbound ? h.channels : 1;
            for (int ch = 0; ch < coded; ++ch) {
                const int32_t index = a.allocation[ch][sb];
                if (!index)
                    continue;
                const alloc_entry& e = table[sb][index];
                for (int r = 0; r < (e.grouping == 3 ? 3 : 1); ++r)
                    w.put(a.codeword[g][ch][r][sb], e.bits);
            }
        }
    }
}

}  // namespace

audio_data silent_audio_data()
{
    audio_data a;
    std::memset(&a, 0, sizeof a);
    return a;
}

audio_data random_audio_data(std::mt19937_64& rng, const audio_header& h)
{
    audio_data a = silent_audio_data();
    const alloc_row* table = h.layer == 2 ? alloc_table_of(&h) : nullptr;
    const int limit = h.layer == 1 ? 32 : h.sblimit;
    for (int sb = 0; sb < limit; ++sb) {
        // An allocation field of 4 bits gives indices up to 15, one of 2 bits up to 3.
        const int32_t largest = h.layer == 1 ? 15 : (1 << nbal_of(table, sb)) - 1;
        if (sb < h.jsbound) {
            for (int ch = 0; ch < h.channels; ++ch)
                a.allocation[ch][sb] = random_allocation(rng, largest);
        } else {
            a.allocation[0][sb] = a.allocation[1][sb] = random_allocation(rng, largest);
        }
    }
    for (int ch = 0; ch < h.channels; ++ch) {
        for (int sb = 0; sb < 32; ++sb) {
            a.scfsi[ch][sb] = static_cast<int32_t>(rng() % 4);
            for (int f = 0; f < 3; ++f)
                a.scalefactor_field[ch][f][sb] = static_cast<int32_t>(rng() % 64);
        }
    }
    for (int g = 0; g < 12; ++g) {
        for (int sb = 0; sb < limit; ++sb) {
            for (int ch = 0; ch < h.channels; ++ch) {
                const int32_t index = a.allocation[ch][sb];
                if (!index)
                    continue;
                // Channel 1 repeats the shared codeword so that both channels describe what is
                // sent. Channel 0 comes first in the loop, so its rows are already filled.
                if (sb >= h.jsbound && ch == 1) {
                    for (int r = 0; r < 3; ++r)
                        a.codeword[g][1][r][sb] = a.codeword[g][0][r][sb];
                } else if (h.layer == 1) {
                    a.codeword[g][ch][0][sb] = low_bits(rng(), index + 1);
                } else {
                    const alloc_entry& e = table[sb][index];
                    for (int r = 0; r < (e.grouping == 3 ? 3 : 1); ++r)
                        a.codeword[g][ch][r][sb] = low_bits(rng(), e.bits);
                }
            }
        }
    }
    return a;
}

audio_data fitting_audio_data(std::mt19937_64& rng, const audio_header& h)
{
    audio_data a = random_audio_data(rng, h);
    if (h.bitrate_index == 0)
        return a;
    // The 32 header bits and 16 check word bits are set aside even for an unprotected frame. A
    // frame of 144 bytes leaves 1152 - 48 = 1104 bits.
    const int64_t room = 8 * static_cast<int64_t>(h.frame_bytes) - 32 - 16;
    // Clearing a subband drops its selection, scalefactors and codewords, but its allocation field
    // is still sent. The size is measured again after each one, from the top down.
    for (int sb = h.layer == 1 ? 31 : h.sblimit - 1; sb >= 0 && write_frame(h, a).audio_bits > room; --sb)
        a.allocation[0][sb] = a.allocation[1][sb] = 0;
    return a;
}

uint32_t crc_over_bits(const std::vector<uint8_t>& bytes, int64_t from, int64_t to, uint32_t crc)
{
    // Bit 17 is in byte 2 at shift 6. The running value goes in and comes out, so separate ranges
    // can be chained.
    for (int64_t i = from; i < to; ++i) {
        const size_t at = static_cast<size_t>(i / 8);
        crc16_update(1, at < bytes.size() ? (bytes[at] >> (7 - i % 8)) & 1u : 0u, &crc);
    }
    return crc;
}

written_frame write_frame(const audio_header& h, const audio_data& a, bool corrupt_check_word)
{
    bit_writer w;
    w.put(h.header_word, 32);
    const bool protected_frame = h.protection_bit == 0;
    // Zeros hold the check word's place, since it can be computed only once the audio data is
    // written.
    if (protected_frame)
        w.put(0, 16);
    const int64_t audio_start = bit_position(w);
    int64_t protected_end = 0;
    int64_t side_end = 0;
    if (h.layer == 1)
        write_layer1(w, h, a, &protected_end, &side_end);
    else
        write_layer2(w, h, a, &protected_end, &side_end);

    written_frame f;
    f.audio_bits = bit_position(w) - audio_start;
    f.side_bits = side_end - audio_start;
    // Padding never shortens a frame that is already longer. A negative length is raised to 0
    // first, as the cast would turn it into a huge one.
    w.pad_to(static_cast<size_t>(std::max(h.frame_bytes, 0)));
    f.bytes = w.bytes;
    if (protected_frame) {
        // The check covers the header's second half and then the bits from 48 on, stepping over
        // the check word itself in bits 32 to 47.
        uint32_t crc = crc_over_bits(f.bytes, 16, 32);
        crc = crc_over_bits(f.bytes, 48, protected_end, crc);
        if (corrupt_check_word)
            crc ^= 1u;
        f.bytes[4] = static_cast<uint8_t>(crc >> 8);
        f.bytes[5] = static_cast<uint8_t>(crc & 0xFF);
    }
    return f;
}

int32_t expected_scalefactor(const audio_header& h, const audio_data& a, int ch, int part, int sb)
{
    if (h.layer == 1)
        return a.allocation[ch][sb] ? a.scalefactor_field[ch][0][sb] : 63;
    if (sb >= h.sblimit || !a.allocation[ch][sb])
        return 63;
    // Which of the fields sent serves each part, by selection value.
    static const int field_of_part[4][3] = {{0, 1, 2}, {0, 0, 1}, {0, 0, 0}, {0, 1, 1}};
    // With selection 1, parts 0 and 1 use the first field and part 2 the second; with selection 3,
    // part 0 uses the first and parts 1 and 2 the second.
    return a.scalefactor_field[ch][field_of_part[a.scfsi[ch][sb]][part]][sb];
}

uint32_t expected_code(const audio_header& h, const audio_data& a, int granule, int ch, int row, int sb)
{
    if (h.layer == 1)
        return a.allocation[ch][sb] ? a.codeword[granule][ch][0][sb] : 0u;
    if (sb >= h.sblimit || !a.allocation[ch][sb])
        return 0u;
    const int sent = sb < h.jsbound ? ch : 0;
    const alloc_entry& e = alloc_table_of(&h)[sb][a.allocation[ch][sb]];
    if (e.grouping == 3)
        return a.codeword[granule][sent][row][sb];
    // A grouped codeword holds its three codes as digits in base n, lowest first. Random codewords
    // can exceed n cubed - 1, and the last modulo keeps those in range: with n = 3, 31 gives 1, 1
    // and 0.
    uint32_t c = a.codeword[granule][sent][0][sb];
    const uint32_t n = static_cast<uint32_t>(e.steps);
    for (int r = 0; r < row; ++r)
        c /= n;
    return c % n;
}

double expected_sample(const audio_header& h, const audio_data& a, int ch, int slot, int sb)
{
    const int32_t index = a.allocation[ch][sb];
    if (h.layer == 1) {
        if (!index)
            return 0.0;
        return scalefactor_table[expected_scalefactor(h, a, ch, 0, sb)] *
               requantize_sample_l1(index, expected_code(h, a, slot, ch, 0, sb));
    }
    if (sb >= h.sblimit || !index)
        return 0.0;
    // A Layer II slot runs from 0 to 35. Slot 29 is row 2 of granule 9, and 9 / 4 puts it in part
    // 2.
    const int granule = slot / 3;
    const alloc_entry& e = alloc_table_of(&h)[sb][index];
    return scalefactor_table[expected_scalefactor(h, a, ch, granule / 4, sb)] *
           requantize_sample_l2(e, expected_code(h, a, granule, ch, slot % 3, sb));
}

}  // namespace testing_support

// SPDX-License-Identifier: BSD-2-Clause
#include "layers/layer1.h"

#include "bitstream/bit_span.h"
#include "layers/scalefactor_table.h"

namespace {

// Takes the 4-bit fields in stream order: below jsbound one per channel, subband by subband, and
// from there on one field copied to each channel. Both read paths of read_allocation_l1
// instantiate it, so their order cannot differ. Two channels with jsbound 8 take 16 + 24 = 40
// fields, the 160 bits that allocation_bits_l1 gives.
template <typename Fields>
void read_allocation_fields_l1(Fields* f, int32_t channels, int32_t jsbound, int32_t allocation[2][32])
{
    for (int32_t sb = 0; sb < jsbound; ++sb)
        for (int32_t ch = 0; ch < channels; ++ch)
            allocation[ch][sb] = static_cast<int32_t>(f->get(4));
    for (int32_t sb = jsbound; sb < 32; ++sb) {
        const int32_t shared = static_cast<int32_t>(f->get(4));
        for (int32_t ch = 0; ch < channels; ++ch)
            allocation[ch][sb] = shared;
    }
}

// An unallocated subband has no field in the stream and gets index 63. Only row 0 of the three is
// written, and scale_l1 reads no other.
template <typename Fields>
void read_scalefactor_fields_l1(Fields* f, int32_t channels, const int32_t allocation[2][32],
                                int32_t scalefactor_index[2][3][32])
{
    for (int32_t sb = 0; sb < 32; ++sb)
        for (int32_t ch = 0; ch < channels; ++ch)
            scalefactor_index[ch][0][sb] = allocation[ch][sb] ? static_cast<int32_t>(f->get(6)) : 63;
}

}  // namespace

void read_allocation_l1(const audio_header* h, bit_reader* br, int32_t allocation[2][32])
{
    const int32_t channels = h->channels;
    const int32_t jsbound = h->jsbound;
    span_fields f;
    // Asks for the most the fields can take, 256 bits; f.at holds what was really used, and that
    // count goes to bit_span_close.
    if (bit_span_open(&f.span, br, 4 * 2 * 32)) {
        f.at = 0;
        read_allocation_fields_l1(&f, channels, jsbound, allocation);
        bit_span_close(&f.span, br, f.at);
        return;
    }
    // Used when no span can be opened: the same fields through exact_fields, whose reader is then
    // assigned back so that the caller goes on behind them.
    exact_fields e{*br};
    read_allocation_fields_l1(&e, channels, jsbound, allocation);
    *br = e.reader;
}

void read_scalefactors_l1(int32_t channels, bit_reader* br, const int32_t allocation[2][32],
                          int32_t scalefactor_index[2][3][32])
{
    span_fields f;
    if (bit_span_open(&f.span, br, 6 * 2 * 32)) {
        // Without a branch on the allocation.
        f.at = 0;
        for (int32_t sb = 0; sb < 32; ++sb) {
            for (int32_t ch = 0; ch < channels; ++ch) {
                const bool allocated = allocation[ch][sb] != 0;
                // The order of subbands and channels must stay that of read_scalefactor_fields_l1,
                // since either path may read a given frame.
                const int32_t index = static_cast<int32_t>(f.get_if(allocated, 6));
                scalefactor_index[ch][0][sb] = allocated ? index : 63;
            }
        }
        bit_span_close(&f.span, br, f.at);
        return;
    }
    exact_fields e{*br};
    read_scalefactor_fields_l1(&e, channels, allocation, scalefactor_index);
    *br = e.reader;
}

void list_coded_subbands_l1(const audio_header* h, const int32_t allocation[2][32], coded_subbands* list)
{
    const int32_t channels = h->channels;
    // Keeps both loops below within the 32 subbands, as allocation_bits_l1 does.
    const int32_t jsbound = h->jsbound < 32 ? h->jsbound : 32;
    int32_t n = 0;
    int32_t bits = 0;
    // Written in any case and kept only where something is allocated, so
    // that no branch waits on the allocation.
    const auto add = [&](int32_t ch, int32_t sb) {
        const int32_t a = allocation[ch][sb];
        // An allocation of 3 gives 4 bits and shift 60. An allocation of 0 leaves n as it is, so
        // the next call overwrites the item; at most 64 calls are made, so even such a write stays
        // inside items.
        list->items[n] = {static_cast<uint16_t>(96 * ch + sb), static_cast<uint16_t>(bits), static_cast<uint8_t>(a + 1),
                          static_cast<uint8_t>(63 - a), -1};
        n += a != 0;
        bits += a ? a + 1 : 0;
    };
    if (channels == 2) {
        for (int32_t sb = 0; sb < jsbound; ++sb) {
            add(0, sb);
            add(1, sb);
        }
    } else {
        for (int32_t sb = 0; sb < jsbound; ++sb)
            add(0, sb);
    }
    // A single channel has no joint region: jsbound is 32.
    list->shared_from = n;
    // A shared subband is listed once, under channel 0, and its bits count once. Channel 0's
    // allocation serves for both, as read_allocation_l1 stored the same value in each.
    for (int32_t sb = jsbound; sb < 32; ++sb)
        add(0, sb);
    list->count = n;
    list->granule_bits = bits;
}

namespace {

// Stores a code, and where `shared` its copy for channel 1.
template <bool shared>
inline void store_code_l1(const coded_subband& s, uint64_t code, uint32_t* codes)
{
    // A channel takes 3 * 32 = 96 codes in sample_code, so adding 96 reaches the same subband and
    // row of channel 1.
    codes[s.code] = static_cast<uint32_t>(code);
    if (shared)
        codes[s.code + 96] = static_cast<uint32_t>(code);
}

// The codes of s[0] .. end[-1], which follow each other in the stream. One
// load of at least 57 bits serves three codewords of at most 16 bits.
template <bool shared>
void read_codes_l1(const bit_span* span, const coded_subband* s, const coded_subband* end, uint32_t* codes)
{
    // Only s[0].position is looked up; shifting out each codeword brings the next to the top of w.
    // This relies on the list's positions being running sums of bits, without gaps.
    for (; end - s >= 3; s += 3) {
        uint64_t w = bit_span_word(span, s[0].position);
        store_code_l1<shared>(s[0], w >> s[0].shift, codes);
        w <<= s[0].bits;
        store_code_l1<shared>(s[1], w >> s[1].shift, codes);
        w <<= s[1].bits;
        store_code_l1<shared>(s[2], w >> s[2].shift, codes);
    }
    for (; s != end; ++s)
        store_code_l1<shared>(*s, bit_span_word(span, s->position) >> s->shift, codes);
}

}  // namespace

void read_coded_samples_l1(bit_reader* br, const coded_subbands* list, uint32_t sample_code[2][3][32])
{
    // The list's code offsets count from the start of the whole array, across both channels.
    uint32_t* const codes = sample_code[0][0];
    const coded_subband* const items = list->items;
    const int32_t count = list->count;
    const int32_t shared_from = list->shared_from;
    bit_span span;
    if (bit_span_open(&span, br, list->granule_bits)) {
        read_codes_l1<false>(&span, items, items + shared_from, codes);
        read_codes_l1<true>(&span, items + shared_from, items + count, codes);
        bit_span_close(&span, br, list->granule_bits);
        return;
    }
    // Close to the end of the bytes: through a copy of the reader, which the
    // compiler can keep in registers since the stores of codes cannot reach
    // it; stored back at the end.
    bit_reader reader = *br;
    // Reads one after the other, so the items' positions are not needed, but the list must be in
    // stream order.
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t code = get_bits_1_24(&reader, items[i].bits);
        codes[items[i].code] = code;
        if (i >= shared_from)
            codes[items[i].code + 96] = code;
    }
    *br = reader;
}

// Computes one time slot from row 0 of the codes. With allocation 1 (nb = 2) the codes 0, 1 and 2
// become -2/3, 0 and 2/3. Unallocated subbands are set to 0.0, so nothing of an earlier frame
// stays in the slot.
void requantize_l1(int32_t channels, const int32_t allocation[2][32], const uint32_t sample_code[2][3][32],
                   double subband_samples[2][36][32], int32_t granule)
{
    for (int32_t ch = 0; ch < channels; ++ch) {
        double* out = subband_samples[ch][granule];
        for (int32_t sb = 0; sb < 32; ++sb) {
            const int32_t a = allocation[ch][sb];
            out[sb] = a ? requantize_sample_l1(a, sample_code[ch][0][sb]) : 0.0;
        }
    }
}

void scale_l1(int32_t channels, double subband_samples[2][36][32], const int32_t scalefactor_index[2][3][32],
              int32_t granule)
{
    for (int32_t ch = 0; ch < channels; ++ch) {
        double* s = subband_samples[ch][granule];
        for (int32_t sb = 0; sb < 32; ++sb)
            s[sb] = scalefactor_table[scalefactor_index[ch][0][sb]] * s[sb];
    }
}

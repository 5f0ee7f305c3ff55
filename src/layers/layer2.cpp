// SPDX-License-Identifier: BSD-2-Clause
#include "layers/layer2.h"

#include "bitstream/bit_span.h"
#include "layers/grouped_code_table.h"
#include "layers/scalefactor_table.h"

namespace {

template <typename Fields>
void read_allocation_fields_l2(Fields* f, const audio_header* h, int32_t allocation[2][32])
{
    const alloc_row* table = alloc_table_of(h);
    const int32_t channels = h->channels;
    const int32_t sblimit = h->sblimit;
    // A bound above the subband limit (joint stereo with a small table) leaves
    // no shared region: those subbands have nbal 0 and stay unallocated.
    const int32_t bound = h->jsbound < sblimit ? h->jsbound : sblimit;
    for (int32_t sb = 0; sb < bound; ++sb) {
        const int32_t nbal = table[sb][0].bits;
        for (int32_t ch = 0; ch < channels; ++ch)
            allocation[ch][sb] = static_cast<int32_t>(f->get(nbal));
    }
    for (int32_t sb = bound; sb < sblimit; ++sb) {
        const int32_t shared = static_cast<int32_t>(f->get(table[sb][0].bits));
        allocation[0][sb] = shared;
        allocation[1][sb] = shared;
    }
    for (int32_t sb = sblimit; sb < 32; ++sb) {
        allocation[0][sb] = 0;
        allocation[1][sb] = 0;
    }
}

template <typename Fields>
void read_selection_fields_l2(Fields* f, const audio_header* h, const int32_t allocation[2][32], int32_t scfsi[2][32])
{
    const int32_t channels = h->channels;
    const int32_t sblimit = h->sblimit;
    for (int32_t sb = 0; sb < sblimit; ++sb)
        for (int32_t ch = 0; ch < channels; ++ch)
            scfsi[ch][sb] = allocation[ch][sb] ? static_cast<int32_t>(f->get(2)) : 4;
    for (int32_t sb = sblimit; sb < 32; ++sb) {
        scfsi[0][sb] = 4;
        scfsi[1][sb] = 4;
    }
}

template <typename Fields>
void read_scalefactor_index_fields_l2(Fields* f, const audio_header* h, const int32_t scfsi[2][32],
                                      int32_t scalefactor_index[2][3][32])
{
    const int32_t channels = h->channels;
    const int32_t sblimit = h->sblimit;
    for (int32_t sb = 0; sb < sblimit; ++sb) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            int32_t* part0 = &scalefactor_index[ch][0][sb];
            int32_t* part1 = &scalefactor_index[ch][1][sb];
            int32_t* part2 = &scalefactor_index[ch][2][sb];
            if (scfsi[ch][sb] == 4) {
                *part0 = *part1 = *part2 = 63;
                continue;
            }
            const int32_t a = static_cast<int32_t>(f->get(6));
            switch (scfsi[ch][sb]) {
            case 0:
                *part0 = a;
                *part1 = static_cast<int32_t>(f->get(6));
                *part2 = static_cast<int32_t>(f->get(6));
                break;
            case 1:
                *part0 = *part1 = a;
                *part2 = static_cast<int32_t>(f->get(6));
                break;
            case 2:
                *part0 = *part1 = *part2 = a;
                break;
            default:
                *part0 = a;
                *part1 = *part2 = static_cast<int32_t>(f->get(6));
                break;
            }
        }
    }
    for (int32_t ch = 0; ch < channels; ++ch)
        for (int32_t p = 0; p < 3; ++p)
            for (int32_t sb = sblimit; sb < 32; ++sb)
                scalefactor_index[ch][p][sb] = 63;
}

}  // namespace

void read_allocation_l2(const audio_header* h, bit_reader* br, int32_t allocation[2][32])
{
    span_fields f;
    if (bit_span_open(&f.span, br, 4 * 2 * 32)) {
        f.at = 0;
        read_allocation_fields_l2(&f, h, allocation);
        bit_span_close(&f.span, br, f.at);
        return;
    }
    exact_fields e{*br};
    read_allocation_fields_l2(&e, h, allocation);
    *br = e.reader;
}

namespace {

// Per selection information (4: nothing allocated): the scalefactors sent,
// and the shift that takes each part's scalefactor from the bits of those
// read as one field, the first one's bits highest.
// `fill` is what every part's index gets on top of those bits: 63 where
// nothing is allocated (and no bits are read, so they are 0), else 0.
struct selection_layout {
    int32_t bits;
    int32_t shift[3];
    int32_t fill;
};

constexpr selection_layout selection_layouts[5] = {
    {18, {12, 6, 0}, 0},  // three scalefactors
    {12, {6, 6, 0}, 0},   // parts 0 and 1 share the first
    {6, {0, 0, 0}, 0},    // one for all three parts
    {12, {6, 0, 0}, 0},   // parts 1 and 2 share the second
    {0, {0, 0, 0}, 63},
};

}  // namespace

int32_t read_selection_l2(const audio_header* h, bit_reader* br, const int32_t allocation[2][32], int32_t scfsi[2][32])
{
    const int32_t channels = h->channels;
    const int32_t sblimit = h->sblimit;
    span_fields f;
    if (bit_span_open(&f.span, br, 2 * 2 * 32)) {
        // In masks and arithmetic, which the compiler does not turn into
        // branches: all ones where something is allocated, else 0; a
        // selection of 4 (nothing allocated) is 4 - 4, or the bits read.
        f.at = 0;
        for (int32_t sb = 0; sb < sblimit; ++sb) {
            for (int32_t ch = 0; ch < channels; ++ch) {
                const uint32_t allocated = 0u - static_cast<uint32_t>(allocation[ch][sb] != 0);
                const uint32_t selection = static_cast<uint32_t>(bit_span_word(&f.span, f.at) >> 62);
                f.at += static_cast<int32_t>(2 & allocated);
                scfsi[ch][sb] = static_cast<int32_t>(4 + ((selection - 4) & allocated));
            }
        }
        for (int32_t sb = sblimit; sb < 32; ++sb) {
            scfsi[0][sb] = 4;
            scfsi[1][sb] = 4;
        }
        bit_span_close(&f.span, br, f.at);
    } else {
        exact_fields e{*br};
        read_selection_fields_l2(&e, h, allocation, scfsi);
        *br = e.reader;
    }
    int32_t bits = 0;
    for (int32_t sb = 0; sb < sblimit; ++sb)
        for (int32_t ch = 0; ch < channels; ++ch)
            bits += selection_layouts[scfsi[ch][sb]].bits;
    return bits;
}

void read_scalefactor_indices_l2(const audio_header* h, bit_reader* br, const int32_t scfsi[2][32],
                                 int32_t scalefactor_index[2][3][32])
{
    span_fields f;
    // Three scalefactors for every subband of both channels.
    if (bit_span_open(&f.span, br, 18 * 2 * 32)) {
        // Without a branch on the selection.
        const int32_t channels = h->channels;
        const int32_t sblimit = h->sblimit;
        f.at = 0;
        for (int32_t sb = 0; sb < sblimit; ++sb) {
            for (int32_t ch = 0; ch < channels; ++ch) {
                const selection_layout& l = selection_layouts[scfsi[ch][sb]];
                // 0 for l.bits = 0: the two shifts.
                const uint32_t v = static_cast<uint32_t>((bit_span_word(&f.span, f.at) >> 1) >> (63 - l.bits));
                f.at += l.bits;
                for (int32_t p = 0; p < 3; ++p)
                    scalefactor_index[ch][p][sb] = static_cast<int32_t>((v >> l.shift[p]) & 63) | l.fill;
            }
        }
        for (int32_t ch = 0; ch < channels; ++ch)
            for (int32_t p = 0; p < 3; ++p)
                for (int32_t sb = sblimit; sb < 32; ++sb)
                    scalefactor_index[ch][p][sb] = 63;
        bit_span_close(&f.span, br, f.at);
        return;
    }
    exact_fields e{*br};
    read_scalefactor_index_fields_l2(&e, h, scfsi, scalefactor_index);
    *br = e.reader;
}

void read_scalefactors_l2(const audio_header* h, bit_reader* br, const int32_t allocation[2][32], int32_t scfsi[2][32],
                          int32_t scalefactor_index[2][3][32])
{
    read_selection_l2(h, br, allocation, scfsi);
    read_scalefactor_indices_l2(h, br, scfsi, scalefactor_index);
}

int32_t allocation_bits_l2(const audio_header* h)
{
    const alloc_row* table = alloc_table_of(h);
    const int32_t sblimit = h->sblimit;
    const int32_t bound = h->jsbound < sblimit ? h->jsbound : sblimit;
    int32_t bits = 0;
    for (int32_t sb = 0; sb < sblimit; ++sb)
        bits += table[sb][0].bits * (sb < bound ? h->channels : 1);
    return bits;
}

namespace {

// By quantisation class: where the splits of the class's grouped codewords
// begin in grouped_code_table; -1 for the classes with a codeword per
// sample. Looked up, so that listing a frame's subbands takes no branch on
// the allocation.
constexpr int16_t grouped_codes_of_class[17] = {
    grouped_codes_3, grouped_codes_5, -1, grouped_codes_9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
};

// The subbands from..to - 1 of channels 0..channels - 1, to the kinds
// `grouped_kind` and `grouped_kind + 1` (three codewords), whose counts so
// far are *count_grouped and *count_three. The counts are held apart, so
// that each subband's place follows from its own entry and two registers,
// not from a count in memory that the previous subband has just stored.
void list_region_l2(const alloc_row* table, const int32_t allocation[2][32], int32_t from, int32_t to,
                    int32_t channels, int32_t grouped_kind, coded_subbands* list, int32_t* count_grouped,
                    int32_t* count_three, int32_t* bits)
{
    int32_t n_grouped = *count_grouped;
    int32_t n_three = *count_three;
    int32_t b = *bits;
    coded_subband* const to_grouped = list->of_kind[grouped_kind];
    coded_subband* const to_three = list->of_kind[grouped_kind + 1];
    for (int32_t sb = from; sb < to; ++sb) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            const int32_t a = allocation[ch][sb];
            const alloc_entry& e = table[sb][a];
            const int16_t grouped_codes = grouped_codes_of_class[e.quant_class];
            // In masks and arithmetic, so that the compiler puts no branch
            // on the class. 1 for a grouped codeword, else 0; all ones
            // where something is allocated, else 0.
            const int32_t grouped = static_cast<int32_t>(grouped_codes >= 0);
            const int32_t allocated = -static_cast<int32_t>(a != 0);
            // Written in any case and counted only where something is
            // allocated, so that no branch waits on the allocation; at most
            // 60 subbands are visited, within the 64 places of a kind.
            const int32_t index = n_three + ((n_grouped - n_three) & -grouped);
            coded_subband* const place = to_three + (to_grouped - to_three) * grouped + index;
            *place = {static_cast<uint16_t>(96 * ch + sb), static_cast<uint16_t>(b), static_cast<uint8_t>(e.bits),
                      static_cast<uint8_t>(64 - e.bits), grouped_codes};
            n_grouped += grouped & allocated;
            n_three += (1 - grouped) & allocated;
            // A grouped codeword's bits, or those of three codewords.
            b += (e.bits * (3 - 2 * grouped)) & allocated;
        }
    }
    *count_grouped = n_grouped;
    *count_three = n_three;
    *bits = b;
}

}  // namespace

void list_coded_subbands_l2(const audio_header* h, const int32_t allocation[2][32], coded_subbands* list)
{
    const alloc_row* table = alloc_table_of(h);
    const int32_t channels = h->channels;
    const int32_t sblimit = h->sblimit;
    // The joint region: one allocation for both channels, stored for both
    // where there are two.
    const int32_t bound = h->jsbound < sblimit ? h->jsbound : sblimit;
    const int32_t shared = channels > 1 ? coded_grouped_shared : coded_grouped;
    int32_t counts[coded_kind_count] = {0, 0, 0, 0};
    int32_t bits = 0;
    list_region_l2(table, allocation, 0, bound, channels, coded_grouped, list, &counts[coded_grouped],
                   &counts[coded_three], &bits);
    list_region_l2(table, allocation, bound, sblimit, 1, shared, list, &counts[shared], &counts[shared + 1], &bits);
    int32_t count = 0;
    for (int32_t k = 0; k < coded_kind_count; ++k) {
        list->kind_count[k] = counts[k];
        count += counts[k];
    }
    list->count = count;
    list->granule_bits = bits;
}

namespace {

// Three codes of a subband, stored in rows 0, 1 and 2, and for channel 1
// as well where `shared`.
template <bool shared>
inline void store_three_l2(const coded_subband& s, uint32_t a, uint32_t b, uint32_t c, uint32_t* codes)
{
    codes[s.code] = a;
    codes[s.code + 32] = b;
    codes[s.code + 64] = c;
    if (shared) {
        codes[s.code + 96] = a;
        codes[s.code + 128] = b;
        codes[s.code + 160] = c;
    }
}

// The three codes of a grouped codeword.
template <bool shared>
inline void store_grouped_l2(const coded_subband& s, uint32_t word, uint32_t* codes)
{
    const uint32_t split = grouped_code_table.split[s.grouped + static_cast<int32_t>(word)];
    store_three_l2<shared>(s, split & 0xFF, (split >> 8) & 0xFF, split >> 16, codes);
}

template <bool shared>
void read_grouped_span_l2(const bit_span* span, const coded_subband* s, const coded_subband* end, uint32_t* codes)
{
    for (; s != end; ++s)
        store_grouped_l2<shared>(*s, static_cast<uint32_t>(bit_span_word(span, s->position) >> s->shift), codes);
}

// The three codewords of a subband as one piece of 3n bits, left-aligned:
// each code is then a shift of the piece.
template <bool shared>
void read_three_span_l2(const bit_span* span, const coded_subband* s, const coded_subband* end, uint32_t* codes)
{
    for (; s != end; ++s) {
        const int32_t n = s->bits;
        const uint64_t w = bit_span_word(span, s->position);
        const int32_t r = s->shift;
        store_three_l2<shared>(*s, static_cast<uint32_t>(w >> r), static_cast<uint32_t>((w << n) >> r),
                               static_cast<uint32_t>((w << (2 * n)) >> r), codes);
    }
}

template <bool shared>
inline void read_exact_l2(bit_reader* reader, const coded_subband& s, uint32_t* codes)
{
    if (s.grouped >= 0) {
        store_grouped_l2<shared>(s, get_bits_1_24(reader, s.bits), codes);
    } else {
        const uint32_t a = get_bits_1_24(reader, s.bits);
        const uint32_t b = get_bits_1_24(reader, s.bits);
        store_three_l2<shared>(s, a, b, get_bits_1_24(reader, s.bits), codes);
    }
}

}  // namespace

void read_coded_samples_l2(bit_reader* br, const coded_subbands* list, uint32_t sample_code[2][3][32])
{
    uint32_t* const codes = sample_code[0][0];
    const int32_t* const n = list->kind_count;
    bit_span span;
    if (bit_span_open(&span, br, list->granule_bits)) {
        // Every codeword's place is known, so the kinds are read one after
        // another, each in a loop of its own.
        const coded_subband(*const s)[64] = list->of_kind;
        read_grouped_span_l2<false>(&span, s[coded_grouped], s[coded_grouped] + n[coded_grouped], codes);
        read_three_span_l2<false>(&span, s[coded_three], s[coded_three] + n[coded_three], codes);
        read_grouped_span_l2<true>(&span, s[coded_grouped_shared], s[coded_grouped_shared] + n[coded_grouped_shared],
                                   codes);
        read_three_span_l2<true>(&span, s[coded_three_shared], s[coded_three_shared] + n[coded_three_shared], codes);
        bit_span_close(&span, br, list->granule_bits);
        return;
    }
    // Close to the end of the bytes: in stream order through a copy of the
    // reader, which the compiler can keep in registers since the stores of
    // codes cannot reach it; stored back at the end. The next subband in
    // stream order is the one of the kind whose next subband starts where
    // the codes read so far end.
    bit_reader reader = *br;
    int32_t next[coded_kind_count] = {0, 0, 0, 0};
    int32_t position = 0;
    for (int32_t i = 0; i < list->count; ++i) {
        int32_t k = 0;
        while (k < coded_kind_count - 1 && (next[k] == n[k] || list->of_kind[k][next[k]].position != position))
            ++k;
        const coded_subband& s = list->of_kind[k][next[k]++];
        const bool grouped = k == coded_grouped || k == coded_grouped_shared;
        position += grouped ? s.bits : 3 * s.bits;
        if (k >= coded_grouped_shared)
            read_exact_l2<true>(&reader, s, codes);
        else
            read_exact_l2<false>(&reader, s, codes);
    }
    *br = reader;
}

void requantize_l2(const alloc_row* table, int32_t sblimit, int32_t channels, const int32_t allocation[2][32],
                   const uint32_t sample_code[2][3][32], double subband_samples[2][36][32], int32_t granule)
{
    for (int32_t ch = 0; ch < channels; ++ch) {
        for (int32_t r = 0; r < 3; ++r) {
            double* out = subband_samples[ch][3 * granule + r];
            for (int32_t sb = 0; sb < sblimit; ++sb) {
                const int32_t a = allocation[ch][sb];
                out[sb] = a ? requantize_sample_l2(table[sb][a], sample_code[ch][r][sb]) : 0.0;
            }
            for (int32_t sb = sblimit; sb < 32; ++sb)
                out[sb] = 0.0;
        }
    }
}

void scale_l2(int32_t sblimit, int32_t channels, double subband_samples[2][36][32],
              const int32_t scalefactor_index[2][3][32], int32_t granule)
{
    const int32_t part = granule / 4;
    for (int32_t ch = 0; ch < channels; ++ch) {
        const int32_t* index = scalefactor_index[ch][part];
        for (int32_t r = 0; r < 3; ++r) {
            double* s = subband_samples[ch][3 * granule + r];
            for (int32_t sb = 0; sb < sblimit; ++sb)
                s[sb] = scalefactor_table[index[sb]] * s[sb];
        }
    }
}

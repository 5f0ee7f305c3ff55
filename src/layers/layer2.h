// SPDX-License-Identifier: BSD-2-Clause
// Layer II audio data: allocation, scalefactor selection, scalefactors,
// grouped and single samples, requantisation and scaling, three time slots
// per granule.
#ifndef RO3DIZOREV_LAYER2_H
#define RO3DIZOREV_LAYER2_H

#include <cstdint>

#include "bitstream/bit_reader.h"
#include "layers/alloc_tables.h"
#include "layers/frame_work.h"
#include "ro3dizorev.h"

// The side information, read from `br`, which stands after the header (and
// check word); the header gives the channels, the joint-stereo bound and
// the allocation table.
void read_allocation_l2(const audio_header* header, bit_reader* br, int32_t allocation[2][32]);
void read_scalefactors_l2(const audio_header* header, bit_reader* br, const int32_t allocation[2][32],
                          int32_t scfsi[2][32], int32_t scalefactor_index[2][3][32]);
// The same in its two steps: the selection information, which returns the
// bits of the scalefactors it announces, then the scalefactors. scfsi is 4
// where nothing is allocated.
int32_t read_selection_l2(const audio_header* header, bit_reader* br, const int32_t allocation[2][32],
                          int32_t scfsi[2][32]);
void read_scalefactor_indices_l2(const audio_header* header, bit_reader* br, const int32_t scfsi[2][32],
                                 int32_t scalefactor_index[2][3][32]);
// The bits of the allocation fields of a frame with this header.
int32_t allocation_bits_l2(const audio_header* header);
// The frame's transmitted subbands in reading order, and the reading of one
// granule's codes from that list: it stores the codes of the listed
// subbands (and their joint-stereo copies) only, so the other codes must
// already be 0.
void list_coded_subbands_l2(const audio_header* header, const int32_t allocation[2][32], coded_subbands* list);
void read_coded_samples_l2(bit_reader* br, const coded_subbands* list, uint32_t sample_code[2][3][32]);
// Granule `granule` (three time slots) of channels 0 .. channels - 1, with
// the frame's allocation table and its subband limit.
void requantize_l2(const alloc_row* table, int32_t sblimit, int32_t channels, const int32_t allocation[2][32],
                   const uint32_t sample_code[2][3][32], double subband_samples[2][36][32], int32_t granule);
void scale_l2(int32_t sblimit, int32_t channels, double subband_samples[2][36][32],
              const int32_t scalefactor_index[2][3][32], int32_t granule);

// Code width of an entry: the smallest n >= 1 with 2^n >= steps.
inline int32_t code_width_l2(int32_t steps)
{
    int32_t n = 1;
    while ((1 << n) < steps)
        ++n;
    return n;
}

// C * (s''' + D), s''' being the code as a two's-complement fraction with its
// top bit inverted; C and D as printed.
inline double requantize_sample_l2(const alloc_entry& e, uint32_t code)
{
    const int32_t nb = code_width_l2(e.steps);
    const uint32_t h = 1u << (nb - 1);
    const double sign = (code & h) ? 0.0 : -1.0;
    double t = static_cast<double>(code & (h - 1)) / static_cast<double>(h);
    t = t + sign;
    t = t + quant_class_d[e.quant_class];
    return t * quant_class_c[e.quant_class];
}

#endif

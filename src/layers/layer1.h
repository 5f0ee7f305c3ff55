// SPDX-License-Identifier: BSD-2-Clause
// Layer I audio data: allocation, scalefactors, samples, requantisation and
// scaling of one frame, granule by granule (one time slot each).
#ifndef RO3DIZOREV_LAYER1_H
#define RO3DIZOREV_LAYER1_H

#include <cstdint>

#include "bitstream/bit_reader.h"
#include "layers/frame_work.h"
#include "ro3dizorev.h"

// The side information, read from `br`, which stands after the header (and
// check word); the header gives the channels and the joint-stereo bound.
void read_allocation_l1(const audio_header* header, bit_reader* br, int32_t allocation[2][32]);
void read_scalefactors_l1(int32_t channels, bit_reader* br, const int32_t allocation[2][32],
                          int32_t scalefactor_index[2][3][32]);
// The bits of the allocation fields of a frame with this header.
inline int32_t allocation_bits_l1(const audio_header* header)
{
    const int32_t jsbound = header->jsbound < 32 ? header->jsbound : 32;
    return 4 * (header->channels * jsbound + 32 - jsbound);
}
// The frame's transmitted subbands in reading order, and the reading of one
// granule's codes from that list: it stores the codes of the listed
// subbands only, so the other codes must already be 0.
void list_coded_subbands_l1(const audio_header* header, const int32_t allocation[2][32], coded_subbands* list);
// The bits of the scalefactors of the listed subbands: one scalefactor for
// each, and one per channel for each shared one.
inline int32_t scalefactor_bits_l1(const audio_header* header, const coded_subbands* list)
{
    const int32_t shared = list->count - list->shared_from;
    return 6 * (list->count + (header->channels - 1) * shared);
}
void read_coded_samples_l1(bit_reader* br, const coded_subbands* list, uint32_t sample_code[2][3][32]);
// Granule `granule` (one time slot) of channels 0 .. channels - 1.
void requantize_l1(int32_t channels, const int32_t allocation[2][32], const uint32_t sample_code[2][3][32],
                   double subband_samples[2][36][32], int32_t granule);
void scale_l1(int32_t channels, double subband_samples[2][36][32], const int32_t scalefactor_index[2][3][32],
              int32_t granule);

// One code of nb = allocation + 1 bits: 2^nb / (2^nb - 1) * (s''' + 2^(1 - nb)),
// s''' being the code as a two's-complement fraction with its top bit inverted.
inline double requantize_sample_l1(int32_t allocation, uint32_t code)
{
    const int32_t nb = allocation + 1;
    const uint32_t h = 1u << (nb - 1);
    const double sign = (code & h) ? 0.0 : -1.0;
    const double hd = static_cast<double>(h);
    double t = static_cast<double>(code & (h - 1)) / hd;
    t = t + sign;
    t = t + 1.0 / hd;
    t = t * static_cast<double>(1u << nb);
    return t / static_cast<double>((1u << nb) - 1);
}

#endif

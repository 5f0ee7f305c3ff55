// SPDX-License-Identifier: BSD-2-Clause
// Working storage of one frame, from the first bit of audio data to PCM.
// Every array is indexed channel first and subband last.
#ifndef RO3DIZOREV_FRAME_WORK_H
#define RO3DIZOREV_FRAME_WORK_H

#include <cstdint>

#include "layers/alloc_tables.h"

// Constants of requantisation and scaling per channel and subband, gathered
// from the tables once the frame's side information is read, so that the
// vector kernels work on whole rows of subbands. Copies of table values and
// exact powers of two only: a kernel computes from them what the plain code
// computes from the tables.
struct requantize_plan {
    double scale[2][3][32];  // scalefactor_table[scalefactor_index]
    double inv_half[2][32];  // 1 / 2^(nb - 1); times it is exactly divided by 2^(nb - 1)
    double offset[2][32];    // Layer II: D of the entry's class
    double factor[2][32];    // Layer II: C of the class; Layer I: 2^nb
    double divisor[2][32];   // Layer I: 2^nb - 1
    int32_t half[2][32];     // 2^(nb - 1), the code's top bit; 0 where nothing is allocated
    int32_t active[2];       // from here on nothing is allocated and nothing above is filled in; a multiple of four
};

// A transmitted subband of one channel: where its codes go and how they are
// read. A frame's transmitted subbands are listed once from the allocation;
// reading a granule walks the list.
struct coded_subband {
    uint16_t code;      // where its row-0 code lies in sample_code: channel * 96 + subband
    uint16_t position;  // of its first bit among the bits of one granule's codes
    uint8_t bits;       // bits per codeword
    uint8_t shift;      // 64 - bits: takes a codeword from the top of a 64-bit word
    int16_t grouped;    // Layer II grouped codeword: where its splits begin in grouped_code_table; else -1
};

// Kinds of Layer II subbands, by how their codes are read and stored.
enum coded_kind : int32_t {
    coded_grouped,         // one grouped codeword
    coded_three,           // three codewords
    coded_grouped_shared,  // the same, in the joint region: stored for both channels
    coded_three_shared,
    coded_kind_count
};

struct coded_subbands {
    // Layer I: in stream order, the shared ones (the joint region) last.
    coded_subband items[64];
    int32_t count;
    int32_t shared_from;     // the first shared item, or count
    int32_t granule_bits;    // bits of one granule's codes
    // Layer II: by kind, each kind in stream order.
    coded_subband of_kind[coded_kind_count][64];
    int32_t kind_count[coded_kind_count];
};

struct frame_work {
    // Layer II: the frame's allocation table and its subband limit.
    const alloc_row* alloc_table;
    int32_t sblimit;
    int32_t allocation[2][32];
    int32_t scfsi[2][32];
    union {
        int32_t scalefactor_index[2][3][32];
        // The rounded synthesis output of three steps per channel; it takes
        // the place of the scalefactor indices, which are no longer needed
        // once the last granule has been scaled.
        int32_t pcm_block[2][3][32];
    };
    uint32_t sample_code[2][3][32];
    double subband_samples[2][36][32];
    requantize_plan plan;
    coded_subbands coded;
};

#endif

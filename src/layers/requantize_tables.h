// SPDX-License-Identifier: BSD-2-Clause
// Constants of requantisation that follow from a code width alone, gathered
// into a frame's requantize_plan: exact powers of two and their neighbours,
// so that the plan holds the values the plain code computes.
#ifndef RO3DIZOREV_REQUANTIZE_TABLES_H
#define RO3DIZOREV_REQUANTIZE_TABLES_H

#include <cstdint>

struct code_width_constants {
    int32_t half;           // 2^(nb - 1), the code's top bit; 0 for no code
    double inv_half;        // 1 / 2^(nb - 1); 0.0 for no code
    double power;           // 2^nb; 0.0 for no code
    double power_less_one;  // 2^nb - 1; 1.0 for no code
};

// By code width nb: 0 (nothing allocated) to 16.
struct code_widths {
    code_width_constants of_width[17];
};

extern const code_widths code_width_table;

// The code width of each Layer II quantisation class (row of quant_class_c):
// the smallest nb with 2^nb >= steps.
extern const uint8_t quant_class_width[17];

#endif

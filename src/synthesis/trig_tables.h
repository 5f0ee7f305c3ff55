// SPDX-License-Identifier: BSD-2-Clause
// Process-wide tables of the 32-point DCT.
#ifndef RO3DIZOREV_TRIG_TABLES_H
#define RO3DIZOREV_TRIG_TABLES_H

#include <cstdint>

struct bitrev_pair {
    int32_t first;
    int32_t second;
};

extern double cos_table[32];        // cos(i * pi / 64)
extern double sin_table[32];        // sin(i * pi / 64)
extern bitrev_pair bitrev_pairs[16];  // the swaps of the 5-bit bit reversal; 12 are filled
extern int32_t bitrev_pair_count;
extern int32_t bitrev4_table[8];    // 4-bit reversals of 0..7

// Builds the tables on the first call in the process; every later call, from
// any thread, returns once they hold their final values and changes nothing.
void init_trig_tables();

#endif

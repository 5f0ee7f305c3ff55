// SPDX-License-Identifier: BSD-2-Clause
// The three sample codes carried by one grouped Layer II codeword, for every
// codeword of 3, 5 and 9 steps (5, 7 and 10 bits), those beyond the n^3 - 1
// that the standard allows included.
#ifndef RO3DIZOREV_GROUPED_CODE_TABLE_H
#define RO3DIZOREV_GROUPED_CODE_TABLE_H

#include <cstdint>

enum : int32_t {
    grouped_codes_3 = 0,    // where the codewords of 3 steps begin
    grouped_codes_5 = 32,   // 5 steps
    grouped_codes_9 = 160,  // 9 steps
    grouped_code_count = 1184,
};

// Entry grouped_codes_n + c holds c mod n in bits 0..7, (c div n) mod n in
// bits 8..15 and ((c div n) div n) mod n in bits 16..23.
struct grouped_codes {
    uint32_t split[grouped_code_count];
};

extern const grouped_codes grouped_code_table;

#endif

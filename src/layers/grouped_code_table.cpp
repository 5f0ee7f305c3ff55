// SPDX-License-Identifier: BSD-2-Clause
#include "layers/grouped_code_table.h"

namespace {

// Splits each codeword into its three base-`steps` digits, lowest digit in the lowest byte. With 3
// steps, codeword 14 gives 2, 1, 1, stored as 0x010102.
constexpr void fill(grouped_codes* t, int32_t first, uint32_t steps, uint32_t codewords)
{
    // The last modulo keeps even codewords from steps^3 upwards within 0 .. steps - 1.
    for (uint32_t c = 0; c < codewords; ++c)
        t->split[first + static_cast<int32_t>(c)] =
            (c % steps) | (((c / steps) % steps) << 8) | ((((c / steps) / steps) % steps) << 16);
}

constexpr grouped_codes build_grouped_codes()
{
    grouped_codes t{};
    fill(&t, grouped_codes_3, 3, 32);
    fill(&t, grouped_codes_5, 5, 128);
    fill(&t, grouped_codes_9, 9, 1024);
    return t;
}

}  // namespace

// Computed by the compiler: constant data like any printed table.
extern constexpr grouped_codes grouped_code_table = build_grouped_codes();

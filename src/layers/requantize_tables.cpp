// SPDX-License-Identifier: BSD-2-Clause
#include "layers/requantize_tables.h"

namespace {

constexpr code_widths build_code_widths()
{
    code_widths t{};
    t.of_width[0] = {0, 0.0, 0.0, 1.0};
    for (int32_t nb = 1; nb <= 16; ++nb) {
        const uint32_t h = 1u << (nb - 1);
        t.of_width[nb] = {static_cast<int32_t>(h), 1.0 / static_cast<double>(h), static_cast<double>(2 * h),
                          static_cast<double>(2 * h - 1)};
    }
    return t;
}

}  // namespace

// Computed by the compiler: constant data like any printed table.
extern constexpr code_widths code_width_table = build_code_widths();

// Classes of 3, 5, 7, 9, 15, 31, 63, ... 65535 steps.
const uint8_t quant_class_width[17] = {2, 3, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

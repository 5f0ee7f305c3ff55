// SPDX-License-Identifier: BSD-2-Clause
// Prints the DCT tables as the library builds them, every double as its bit
// pattern, so that two builds can be compared entry by entry.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "synthesis/trig_tables.h"

static uint64_t bits_of(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

int main()
{
    init_trig_tables();
    for (int i = 0; i < 32; ++i)
        std::printf("cos_table[%d] %016" PRIx64 " sin_table[%d] %016" PRIx64 "\n", i, bits_of(cos_table[i]), i,
                    bits_of(sin_table[i]));
    for (int i = 0; i < bitrev_pair_count; ++i)
        std::printf("bitrev_pairs[%d] %d %d\n", i, static_cast<int>(bitrev_pairs[i].first),
                    static_cast<int>(bitrev_pairs[i].second));
    for (int i = 0; i < 8; ++i)
        std::printf("bitrev4_table[%d] %d\n", i, static_cast<int>(bitrev4_table[i]));
    return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
#include "synthesis/trig_tables.h"

#include <atomic>
#include <cmath>

double cos_table[32];
double sin_table[32];
bitrev_pair bitrev_pairs[16];
int32_t bitrev_pair_count;
int32_t bitrev4_table[8];

namespace {

// Adds 1 at the top bit of a bit-reversed counter, the carry running down.
int32_t advance_reversed(int32_t r, int32_t top_bit)
{
    int32_t bit = top_bit;
    while (bit) {
        r ^= bit;
        if (r & bit)
            break;
        bit >>= 1;
    }
    return r;
}

enum : int32_t { tables_missing, tables_building, tables_built };

std::atomic<int32_t> trig_tables_state{tables_missing};

void build_trig_tables()
{
    const double step = std::atan2(1.0, 1.0) * 0.0625;
    for (int32_t i = 0; i < 32; ++i) {
        cos_table[i] = std::cos(i * step);
        sin_table[i] = std::sin(i * step);
    }

    int32_t count = 0;
    int32_t r = 0;
    for (int32_t j = 1; j <= 30; ++j) {
        r = advance_reversed(r, 16);
        if (j < r) {
            bitrev_pairs[count].first = r;
            bitrev_pairs[count].second = j;
            ++count;
        }
    }
    bitrev_pair_count = count;

    r = 0;
    for (int32_t k = 0; k < 8; ++k) {
        bitrev4_table[k] = r;
        r = advance_reversed(r, 8);
    }
}

}  // namespace

void init_trig_tables()
{
    // Built exactly once, and concurrent callers wait for it: no creation
    // ever writes a table another thread may be reading. An atomic flag
    // rather than a function-local static, whose guard would need the C++
    // runtime library, which the library otherwise does without.
    if (trig_tables_state.load(std::memory_order_acquire) == tables_built)
        return;
    int32_t expected = tables_missing;
    if (trig_tables_state.compare_exchange_strong(expected, tables_building, std::memory_order_acquire)) {
        build_trig_tables();
        trig_tables_state.store(tables_built, std::memory_order_release);
        return;
    }
    // Another thread is building them, for some microseconds.
    while (trig_tables_state.load(std::memory_order_acquire) != tables_built) {
    }
}

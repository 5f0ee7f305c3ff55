// SPDX-License-Identifier: BSD-2-Clause
#include "support/bit_writer.h"

namespace testing_support {

// Fills the last byte from its top bit down and appends a zero byte whenever used_bits is 0, so
// put(5, 3) on an empty writer leaves 0xA0.
void bit_writer::put(uint32_t value, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        if (used_bits == 0)
            bytes.push_back(0);
        if ((value >> i) & 1u)
            bytes.back() |= static_cast<uint8_t>(0x80u >> used_bits);
        used_bits = (used_bits + 1) & 7;
    }
}

void bit_writer::align()
{
    // The unused bits are already zero, because bytes are appended as 0.
    used_bits = 0;
}

void bit_writer::pad_to(size_t length)
{
    align();
    if (bytes.size() < length)
        bytes.resize(length, 0);
}

}  // namespace testing_support

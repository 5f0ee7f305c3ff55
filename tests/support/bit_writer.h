// SPDX-License-Identifier: BSD-2-Clause
// Writes fields most significant bit first, for hand-made frames in tests.
#ifndef RO3DIZOREV_BIT_WRITER_H
#define RO3DIZOREV_BIT_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

struct bit_writer {
    std::vector<uint8_t> bytes;
    int used_bits = 0;  // bits used in the last byte, 0 when it is full

    void put(uint32_t value, int n);  // the low n bits of value, n from 0 to 32
    void align();                     // zero bits up to the next byte boundary
    void pad_to(size_t length);       // zero bytes up to `length` bytes
};

}  // namespace testing_support

#endif

// SPDX-License-Identifier: BSD-2-Clause
// Small fixtures shared by the bit reader, header and frame walk tests.
#ifndef RO3DIZOREV_TESTS_BITSTREAM_FIXTURES_H
#define RO3DIZOREV_TESTS_BITSTREAM_FIXTURES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ro3dizorev.h"

namespace bitstream_testing {

// A byte range with fences of 0xFF on both sides. A read outside the range
// sees sync-like bytes and changes what the reader returns; under
// AddressSanitizer the fences are also poisoned, so such a read stops the
// test where it happens.
class fenced_bytes {
public:
    explicit fenced_bytes(std::vector<uint8_t> bytes);
    ~fenced_bytes();
    fenced_bytes(const fenced_bytes&) = delete;
    fenced_bytes& operator=(const fenced_bytes&) = delete;

    const uint8_t* data() const { return storage_.data() + fence_bytes; }
    int32_t size() const { return static_cast<int32_t>(size_); }
    const uint8_t* end() const { return data() + size_; }

private:
    static constexpr size_t fence_bytes = 16;
    std::vector<uint8_t> storage_;
    size_t size_;
};

// The 26 fields of the record as raw 32-bit words, in record order.
std::array<uint32_t, 26> header_fields(const audio_header& h);

// What chosen_table says of the low sampling frequencies' table.
constexpr int lsf_table = 1030;

// The subband limit of the table field 23 names (27, 30, 8 or 12; lsf_table
// for the low sampling frequencies' one), 0 when it names none, -1 when it
// holds anything else.
int chosen_table(const audio_header& h);

// A header word with the sync bits and ID 1. `layer` is 1, 2 or 3.
uint32_t make_header_word(int layer, int bitrate_index, int sample_rate_index, int mode = 0,
                          int mode_extension = 0, int padding = 0, int protection_bit = 1);

}  // namespace bitstream_testing

#endif

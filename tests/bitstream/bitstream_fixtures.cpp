// SPDX-License-Identifier: BSD-2-Clause
#include "bitstream_fixtures.h"

#include <cstring>

#include "layers/alloc_tables.h"

#if defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define RO3DIZOREV_TEST_ASAN 1
#  endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#  define RO3DIZOREV_TEST_ASAN 1
#endif
#if defined(RO3DIZOREV_TEST_ASAN)
#  include <sanitizer/asan_interface.h>
#endif

namespace bitstream_testing {

// The payload sits between two fences of 0xFF, so a stray read that goes unreported still yields
// ones, not the zeros a reader supplies past its end.
fenced_bytes::fenced_bytes(std::vector<uint8_t> bytes)
    : storage_(2 * fence_bytes + bytes.size(), 0xFF), size_(bytes.size())
{
    std::copy(bytes.begin(), bytes.end(), storage_.begin() + fence_bytes);
#if defined(RO3DIZOREV_TEST_ASAN)
    ASAN_POISON_MEMORY_REGION(storage_.data(), fence_bytes);
    // Starts right after the last payload byte, so reading even one byte too far is reported.
    ASAN_POISON_MEMORY_REGION(storage_.data() + fence_bytes + size_, fence_bytes);
#endif
}

fenced_bytes::~fenced_bytes()
{
#if defined(RO3DIZOREV_TEST_ASAN)
    // Runs before storage_ is destroyed, so its memory goes back to the allocator unpoisoned.
    ASAN_UNPOISON_MEMORY_REGION(storage_.data(), storage_.size());
#endif
}

std::array<uint32_t, 26> header_fields(const audio_header& h)
{
    // The copy below relies on this size; adding a field to the header stops the build here.
    static_assert(sizeof(audio_header) == 26 * 4, "26 four-byte fields");
    std::array<uint32_t, 26> fields;
    std::memcpy(fields.data(), &h, sizeof h);
    return fields;
}

int chosen_table(const audio_header& h)
{
    // Settled before alloc_table_of is called, so such a header never reaches the lookup.
    if (header_fields(h)[23] == 0)
        return 0;
    // Tables are told apart by address, not contents; an unlisted one gives -1.
    const alloc_row* table = alloc_table_of(&h);
    if (table == alloc_table_27)
        return 27;
    if (table == alloc_table_30)
        return 30;
    if (table == alloc_table_8)
        return 8;
    if (table == alloc_table_12)
        return 12;
    if (table == alloc_table_lsf)
        return lsf_table;
    return -1;
}

uint32_t make_header_word(int layer, int bitrate_index, int sample_rate_index, int mode, int mode_extension,
                          int padding, int protection_bit)
{
    // Arguments are not masked, so an oversized one spills into neighbouring fields. Layer 2 is
    // stored as 4 - 2 = 2; with bitrate index 8, protection bit 1 and the rest 0 the word is
    // 0xFFFD8000.
    return 0xFFF00000u | 1u << 19 | static_cast<uint32_t>(4 - layer) << 17 |
           static_cast<uint32_t>(protection_bit) << 16 | static_cast<uint32_t>(bitrate_index) << 12 |
           static_cast<uint32_t>(sample_rate_index) << 10 | static_cast<uint32_t>(padding) << 9 |
           static_cast<uint32_t>(mode) << 6 | static_cast<uint32_t>(mode_extension) << 4;
}

}  // namespace bitstream_testing

// SPDX-License-Identifier: BSD-2-Clause
// MSB-first bit reader over one byte range, with a 32-bit left-aligned
// look-ahead buffer and a byte-aligned sync search.
//
// `cur` runs ahead of the read position: the next bit to be read lies
// `bit_count` bits before the byte at `cur`. While bytes remain and the
// buffer has been loaded, `bit_count` stays between 25 and 32 after every
// operation, so every read of up to 25 bits is served from the buffer.
// No operation reads a byte before `start` or at or after the end.
#ifndef RO3DIZOREV_BIT_READER_H
#define RO3DIZOREV_BIT_READER_H

#include <cstdint>

struct bit_reader {
    const uint8_t* start;
    const uint8_t* cur;
    uint32_t buffer;     // left-aligned; bits below the valid ones are 0
    int32_t length;      // bytes in the range
    int32_t bit_count;   // valid bits in `buffer`; negative once reads ran past the end
    int32_t exhausted;   // a load found too few bytes; cleared by init and rebind only
};

void bit_reader_init(bit_reader* br, const uint8_t* first, int32_t length);
void bit_reader_rebind(bit_reader* br, const uint8_t* first, int32_t length);
void align_to_byte(bit_reader* br);
void prime_bits(bit_reader* br);
uint32_t find_sync(bit_reader* br, uint32_t mask, uint32_t pattern);

// (v << s) truncated to 32 bits, for any s >= 0: the bits of a byte that
// would land above bit 31 are simply lost.
inline uint32_t shift_left_32(uint32_t v, int32_t s)
{
    return s < 32 ? v << s : 0u;
}

// The read position in bits from `start`.
inline int32_t bit_reader_position(const bit_reader* br)
{
    return 8 * static_cast<int32_t>(br->cur - br->start) - br->bit_count;
}

inline uint32_t peek_bits(const bit_reader* br, int32_t n)
{
    return n == 0 ? 0u : br->buffer >> (32 - n);
}

// Bytes are loaded only when at least 4 - floor(c / 8) of them are left
// between `cur` and the end; the test never lets the loading read at or
// past the end, and it may leave up to three bytes at the end unloaded
// (align_to_byte and find_sync still take those).
inline void refill_bits(bit_reader* br, uint32_t* buffer, int32_t* count)
{
    uint32_t b = *buffer;
    int32_t c = *count;
    const uint8_t* end = br->start + br->length;
    if ((end - br->cur) + (c >> 3) > 3) {
        if (c >= 9) {
            // The usual case, after a read of at most 16 bits: one or two
            // bytes, every shift inside the word.
            b |= static_cast<uint32_t>(*br->cur++) << (24 - c);
            c += 8;
            if (c <= 24) {
                b |= static_cast<uint32_t>(*br->cur++) << (24 - c);
                c += 8;
            }
        } else {
            do {
                b |= shift_left_32(*br->cur++, 24 - c);
                c += 8;
            } while (c <= 24);
        }
    } else {
        br->exhausted = 1;
    }
    *buffer = b;
    *count = c;
}

inline void skip_bits(bit_reader* br, int32_t n)
{
    int32_t c = br->bit_count - n;
    uint32_t b = n == 32 ? 0u : br->buffer << n;
    if (c <= 24)
        refill_bits(br, &b, &c);
    br->buffer = b;
    br->bit_count = c;
}

inline uint32_t get_bits(bit_reader* br, int32_t n)
{
    uint32_t v = peek_bits(br, n);
    skip_bits(br, n);
    return v;
}

// get_bits for a width known to lie in 1..24, as every field of the audio
// data does: the same bits and effect, without the tests for widths 0 and 32.
inline uint32_t get_bits_1_24(bit_reader* br, int32_t n)
{
#if defined(__GNUC__)
    if (n < 1 || n > 24)
        __builtin_unreachable();
#endif
    return get_bits(br, n);
}

#endif

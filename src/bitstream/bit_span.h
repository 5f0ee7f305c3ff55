// SPDX-License-Identifier: BSD-2-Clause
// Reads at bit positions known in advance, over a stretch that lies well
// inside the bit reader's range: every field is taken from one 64-bit load
// of its own, so the reads of a stretch do not wait on each other. Once
// closed, the bit reader stands exactly where the same reads through
// get_bits would have left it: the same `cur`, `buffer` and `bit_count`.
// That holds because, with bytes to spare, get_bits always loads whole
// bytes until more than 24 bits are held, so its state follows from the
// read position alone.
#ifndef RO3DIZOREV_BIT_SPAN_H
#define RO3DIZOREV_BIT_SPAN_H

#include <cstdint>

#include "bitstream/bit_reader.h"
#include "bitstream/big_endian.h"

struct bit_span {
    const uint8_t* start;  // the reader's first byte
    int32_t first;         // position of the stretch's first bit, in bits from `start`
};

// Opens a span over the next `bits` bits. False when the reader is not in
// its usual state (more than 24 bits held) or the bytes end fewer than
// eight bytes after the byte that holds the span's end: then read with
// get_bits.
inline bool bit_span_open(bit_span* s, const bit_reader* br, int32_t bits)
{
    const int32_t first = 8 * static_cast<int32_t>(br->cur - br->start) - br->bit_count;
    if (br->bit_count <= 24 || ((first + bits) >> 3) + 8 > br->length)
        return false;
    s->start = br->start;
    s->first = first;
    return true;
}

// At least 57 bits from `at` bits into the span on, left-aligned.
inline uint64_t bit_span_word(const bit_span* s, int32_t at)
{
    const uint32_t p = static_cast<uint32_t>(s->first + at);  // never negative
    return load_be64(s->start + (p >> 3)) << (p & 7);
}

// The n bits from `at` bits into the span on, 1 <= n <= 57; the n bits
// must lie inside the span.
inline uint64_t bit_span_get(const bit_span* s, int32_t at, int32_t n)
{
    return bit_span_word(s, at) >> (64 - n);
}

// Fields read one after another from a span: no test for the end of the
// held bits, which a span does not have.
struct span_fields {
    bit_span span;
    int32_t at;  // bits read so far

    // The next n bits, 1 <= n <= 57.
    uint32_t get(int32_t n)
    {
        const uint32_t v = static_cast<uint32_t>(bit_span_get(&span, at, n));
        at += n;
        return v;
    }

    // The next n bits where `present`, else none read and 0; without a
    // branch. 0 <= n <= 57: the two shifts give 0 for n = 0.
    uint32_t get_if(bool present, int32_t n)
    {
        const uint32_t v = static_cast<uint32_t>((bit_span_word(&span, at) >> 1) >> (63 - n));
        at += present ? n : 0;
        return present ? v : 0;
    }
};

// Leaves the reader after the span's first `bits` bits, in the state
// get_bits would have left it in.
inline void bit_span_close(const bit_span* s, bit_reader* br, int32_t bits)
{
    const int32_t p = s->first + bits;
    const int32_t loaded = ((p + 24) >> 3) + 1;  // bytes from `start` get_bits would have loaded
    const int32_t held = 8 * loaded - p;         // 25 to 32
    const uint32_t top = static_cast<uint32_t>(bit_span_word(s, bits) >> 32);
    br->cur = s->start + loaded;
    br->bit_count = held;
    br->buffer = held == 32 ? top : top & ~(0xFFFFFFFFu >> held);
}

// The same fields read through get_bits on a copy of the reader, near the
// end of the bytes, where no span opens. The compiler can keep the copy in
// registers, since the readers' stores cannot reach it. The readers of side
// information are written once for both kinds of fields.
struct exact_fields {
    bit_reader reader;
    uint32_t get(int32_t n) { return get_bits_1_24(&reader, n); }
};

#endif

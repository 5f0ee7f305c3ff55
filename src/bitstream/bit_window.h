// A faster way through a stretch of bits that lies well inside the bit
// reader's range: a 64-bit look-ahead refilled eight bytes at a time. Once
// closed, the bit reader stands exactly where the same reads through
// get_bits would have left it: the same `cur`, `buffer` and `bit_count`.
// That holds because, with bytes to spare, get_bits always loads whole
// bytes until more than 24 bits are held, so its state follows from the
// read position alone.
#ifndef RO3DIZOREV_BIT_WINDOW_H
#define RO3DIZOREV_BIT_WINDOW_H

#include <cstdint>
#include <cstring>

#include "bitstream/bit_reader.h"

struct bit_window {
    uint64_t bits;         // left-aligned; below the valid bits the stream's next bits or 0
    int32_t count;         // valid bits in `bits`
    const uint8_t* next;   // next byte to enter `bits`
    const uint8_t* origin; // the reader's `cur` when the window was opened
};

// Eight bytes from p, most significant first.
inline uint64_t load_be64(const uint8_t* p)
{
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
#else
    uint64_t v = 0;
    for (int32_t i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
#endif
}

// Tops `bits` up to 56 to 63 valid bits. Bits below the valid ones may hold
// the stream's next bits already; loading them again changes nothing.
inline void bit_window_refill(bit_window* w)
{
    w->bits |= load_be64(w->next) >> w->count;
    w->next += (63 - w->count) >> 3;
    w->count |= 56;
}

// Opens a window for at most max_bits further bits. False when the reader
// is not in its usual state (more than 24 bits held) or fewer than
// max_bits / 8 + 16 bytes are left after `cur`: then read with get_bits.
inline bool bit_window_open(bit_window* w, const bit_reader* br, int32_t max_bits)
{
    const uint8_t* end = br->start + br->length;
    if (br->bit_count <= 24 || end - br->cur < max_bits / 8 + 16)
        return false;
    w->bits = static_cast<uint64_t>(br->buffer) << 32;
    w->count = br->bit_count;
    w->next = br->cur;
    w->origin = br->cur;
    bit_window_refill(w);
    return true;
}

// The next n bits, 1 <= n <= 32, when at least n are held: after a refill
// at least 56 are.
inline uint32_t bit_window_take(bit_window* w, int32_t n)
{
    const uint32_t v = static_cast<uint32_t>(w->bits >> (64 - n));
    w->bits <<= n;
    w->count -= n;
    return v;
}

// The next n bits, 1 <= n <= 56, when at least n are held.
inline uint64_t bit_window_take_wide(bit_window* w, int32_t n)
{
    const uint64_t v = w->bits >> (64 - n);
    w->bits <<= n;
    w->count -= n;
    return v;
}

// The next n bits, 1 <= n <= 32.
inline uint32_t bit_window_get(bit_window* w, int32_t n)
{
    if (w->count < n)
        bit_window_refill(w);
    return bit_window_take(w, n);
}

// Hands the position back to the reader, in the reader's own terms.
inline void bit_window_close(bit_window* w, bit_reader* br)
{
    if (w->count < 32)
        bit_window_refill(w);
    // Read position in bits from the origin; negative while the reader's
    // own buffer is not used up.
    const int32_t position = static_cast<int32_t>(8 * (w->next - w->origin)) - w->count;
    const int32_t loaded = ((position + 24) >> 3) + 1;  // bytes after the origin get_bits would hold
    const int32_t held = 8 * loaded - position;         // 25 to 32
    br->cur = w->origin + loaded;
    br->bit_count = held;
    const uint32_t top = static_cast<uint32_t>(w->bits >> 32);
    br->buffer = held == 32 ? top : top & ~(0xFFFFFFFFu >> held);
}

// Fields read one after another, through a window or, near the end of the
// bytes, through get_bits on a copy of the reader (which the compiler can
// keep in registers, since the readers' stores cannot reach it). The
// readers of side information are written once for both.
struct window_fields {
    bit_window window;
    uint32_t get(int32_t n) { return bit_window_get(&window, n); }
};

struct exact_fields {
    bit_reader reader;
    uint32_t get(int32_t n) { return get_bits_1_24(&reader, n); }
};

#endif

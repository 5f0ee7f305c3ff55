// SPDX-License-Identifier: BSD-2-Clause
#include "bitstream/bit_reader.h"

void bit_reader_init(bit_reader* br, const uint8_t* first, int32_t length)
{
    br->start = first;
    br->cur = first;
    br->length = length;
    br->buffer = 0;
    br->bit_count = 0;
    br->exhausted = 0;
}

void bit_reader_rebind(bit_reader* br, const uint8_t* first, int32_t length)
{
    br->start = first;
    br->cur = first;
    br->length = length;
    br->exhausted = 0;
}

// Loads whole bytes until more than 24 bits are held or the range ends.
static void top_up_bytewise(bit_reader* br)
{
    const uint8_t* end = br->start + br->length;
    while (br->cur < end) {
        br->buffer |= shift_left_32(*br->cur++, 24 - br->bit_count);
        br->bit_count += 8;
        if (br->bit_count > 24)
            return;
    }
    br->exhausted = 1;
}

void align_to_byte(bit_reader* br)
{
    int32_t r = br->bit_count & 7;
    br->buffer = shift_left_32(br->buffer, r);
    br->bit_count -= r;
    if (br->bit_count > 24)
        return;
    top_up_bytewise(br);
}

void prime_bits(bit_reader* br)
{
    br->buffer = 0;
    br->bit_count = 32;
    skip_bits(br, 32);
}

uint32_t find_sync(bit_reader* br, uint32_t mask, uint32_t pattern)
{
    // More bits were consumed than had been loaded (possible only after the
    // reader ran out): nothing of the buffer is left, so the search starts
    // with the first byte not yet loaded.
    if (br->bit_count < 0) {
        br->buffer = 0;
        br->bit_count = 0;
    }
    int32_t r = br->bit_count & 7;
    br->buffer = shift_left_32(br->buffer, r);
    br->bit_count -= r;
    if (br->exhausted)
        return 0;
    if (br->bit_count <= 24) {
        top_up_bytewise(br);
        if (br->exhausted)
            return 0;
    }
    // bit_count is now 32: the buffer holds exactly the four bytes before cur.
    const uint8_t* end = br->start + br->length;
    uint32_t w = br->buffer;
    while ((w & mask) != pattern) {
        if (br->cur == end) {
            br->buffer = w;
            br->exhausted = 1;
            return 0;
        }
        w = (w << 8) | *br->cur++;
    }
    br->buffer = w;
    return w;
}

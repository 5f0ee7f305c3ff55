// SPDX-License-Identifier: BSD-2-Clause
// Multi-byte loads, most significant byte first. Only <cstdint> and
// <cstring>: the command-line tool's frame walk loads bytes the same way.
#ifndef RO3DIZOREV_BIG_ENDIAN_H
#define RO3DIZOREV_BIG_ENDIAN_H

#include <cstdint>
#include <cstring>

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

#endif

// SPDX-License-Identifier: BSD-2-Clause
// Cosines of multiples of pi / 64 in long double, for the plain forms the
// synthesis is checked against.
#ifndef RO3DIZOREV_EXACT_COSINE_H
#define RO3DIZOREV_EXACT_COSINE_H

#include <cmath>

// cos(m * pi / 64), m taken modulo 128 so that the argument stays small.
inline long double cos_pi_64(int m)
{
    static const long double pi = 3.141592653589793238462643383279502884L;
    return std::cos(static_cast<long double>(m % 128) * pi / 64.0L);
}

#endif

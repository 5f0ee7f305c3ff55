// SPDX-License-Identifier: BSD-2-Clause
#ifndef RO3DIZOREV_DCT32_H
#define RO3DIZOREV_DCT32_H

#include <cstdint>

// In place, block[j] = sum over k of x[k] * cos(j * (2k + 1) * pi / 64):
// the unnormalised type-II DCT in natural order. `length` is always 32.
void dct32(int32_t length, double* block);

#endif

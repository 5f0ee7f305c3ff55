// SPDX-License-Identifier: BSD-2-Clause
// The code path of the hot kernels: the plain code, SSE2, AVX2 or AVX-512.
// The best one the processor has is chosen once per process, on first use;
// all paths give the same output, bit for bit.
#ifndef RO3DIZOREV_CODE_PATH_H
#define RO3DIZOREV_CODE_PATH_H

#include <cstdint>

#include "layers/requantize_kernels.h"
#include "synthesis/synthesis_kernels.h"

enum code_path : int32_t {
    code_path_scalar,
    code_path_sse2,  // x86 (always there on x86-64 and in the 32-bit build)
    code_path_avx2,  // x86-64 processors with AVX2
    code_path_avx512,  // x86-64 processors with AVX-512 F, DQ, BW and VL, on systems that save its registers
    code_path_count
};

struct decoder_kernels {
    const synthesis_kernels* synthesis;
    const requantize_kernels* requantize;
};

// The kernels every decoder of the process uses.
const decoder_kernels& active_kernels();

// The kernels of one path, whether or not it is the active one; only for a
// path that is available.
const decoder_kernels& kernels_of(code_path path);

// Whether this build and this processor can run the path.
bool code_path_available(code_path path);

const char* code_path_name(code_path path);

// Makes every later decode in the process use `path`; false (and no change)
// when it is not available. Only tests call it, with no decoder running on
// another thread.
bool use_code_path(code_path path);

// The path active_kernels() stands for.
code_path active_code_path();

#endif

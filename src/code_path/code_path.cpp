// SPDX-License-Identifier: BSD-2-Clause
#include "code_path/code_path.h"

#include <atomic>

#if defined(__GNUC__) && defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

const decoder_kernels kernel_tables[code_path_count] = {
    {&synthesis_kernels_scalar, &requantize_kernels_scalar},
    {&synthesis_kernels_sse2, &requantize_kernels_sse2},
    {&synthesis_kernels_avx2, &requantize_kernels_avx2},
    {&synthesis_kernels_avx512, &requantize_kernels_avx512},
};

bool built(code_path path)
{
    const decoder_kernels& k = kernel_tables[path];
    return k.synthesis->dct32_blocks != nullptr && k.requantize->requantize_scale_l1 != nullptr;
}

#if defined(__GNUC__) && defined(__x86_64__)
// The processor has AVX-512 F, DQ, BW and VL, and the operating system has
// turned on the saving of the registers the kernels use: XCR0, readable once
// the system has set OSXSAVE, must enable the SSE and AVX state (bits 1 and
// 2), the opmask registers (5) and both halves of the ZMM file (6 and 7).
// Read here directly rather than through the compiler's feature test, so
// the check of the system's part does not depend on the compiler's version.
bool processor_has_avx512()
{
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    constexpr unsigned int osxsave = 1u << 27;
    if ((c & osxsave) == 0)
        return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    constexpr unsigned int avx2 = 1u << 5, f = 1u << 16, dq = 1u << 17, bw = 1u << 30, vl = 1u << 31;
    constexpr unsigned int wanted = avx2 | f | dq | bw | vl;
    if ((b & wanted) != wanted)
        return false;
    unsigned int xcr0_low = 0, xcr0_high = 0;
    // xgetbv with ECX = 0 reads XCR0; written as bytes so that the file
    // needs no compiler option for it.
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    static_cast<void>(xcr0_high);
    constexpr unsigned int saved_state = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7);
    return (xcr0_low & saved_state) == saved_state;
}
#endif

bool processor_has(code_path path)
{
    switch (path) {
    case code_path_scalar:
    case code_path_sse2:
        // The SSE2 kernels are built only where SSE2 is part of the target.
        return true;
    case code_path_avx2:
#if defined(__GNUC__) && defined(__x86_64__)
        // Also tests that the operating system saves the AVX registers.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    case code_path_avx512:
#if defined(__GNUC__) && defined(__x86_64__)
        return processor_has_avx512();
#else
        return false;
#endif
    default:
        return false;
    }
}

code_path best_path()
{
    for (int32_t p = code_path_count - 1; p > code_path_scalar; --p)
        if (code_path_available(static_cast<code_path>(p)))
            return static_cast<code_path>(p);
    return code_path_scalar;
}

// -1 until a test chooses a path.
std::atomic<int32_t> chosen_path{-1};

// -1 until the processor has been examined.
std::atomic<int32_t> best_detected{-1};

code_path detected_path()
{
    // Concurrent first callers may each examine the processor; they find
    // the same, so whichever stores last stores what the others did. An
    // atomic rather than a function-local static, whose guard would need
    // the C++ runtime library.
    int32_t best = best_detected.load(std::memory_order_relaxed);
    if (best < 0) {
        best = best_path();
        best_detected.store(best, std::memory_order_relaxed);
    }
    return static_cast<code_path>(best);
}

}  // namespace

bool code_path_available(code_path path)
{
    return path >= code_path_scalar && path < code_path_count && built(path) && processor_has(path);
}

const char* code_path_name(code_path path)
{
    switch (path) {
    case code_path_scalar: return "scalar";
    case code_path_sse2: return "sse2";
    case code_path_avx2: return "avx2";
    case code_path_avx512: return "avx512";
    default: return "unknown";
    }
}

code_path active_code_path()
{
    const int32_t chosen = chosen_path.load(std::memory_order_relaxed);
    return chosen >= 0 ? static_cast<code_path>(chosen) : detected_path();
}

const decoder_kernels& active_kernels()
{
    return kernel_tables[active_code_path()];
}

const decoder_kernels& kernels_of(code_path path)
{
    return kernel_tables[path];
}

bool use_code_path(code_path path)
{
    if (!code_path_available(path))
        return false;
    chosen_path.store(path, std::memory_order_relaxed);
    return true;
}

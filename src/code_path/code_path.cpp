#include "code_path/code_path.h"

#include <atomic>

namespace {

const decoder_kernels kernel_tables[code_path_count] = {
    {&synthesis_kernels_scalar, &requantize_kernels_scalar},
    {&synthesis_kernels_sse2, &requantize_kernels_sse2},
    {&synthesis_kernels_avx2, &requantize_kernels_avx2},
};

bool built(code_path path)
{
    const decoder_kernels& k = kernel_tables[path];
    return k.synthesis->dct32_blocks != nullptr && k.requantize->requantize_scale_l1 != nullptr;
}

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

code_path detected_path()
{
    // Initialised once, and concurrent first callers wait for it.
    static const code_path best = best_path();
    return best;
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

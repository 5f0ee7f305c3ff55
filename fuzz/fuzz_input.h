// SPDX-License-Identifier: BSD-2-Clause
// The layout every fuzz input shares: the bytes a target feeds to the decoder,
// then the control bytes that steer the target (piece sizes, PCM capacities,
// packet splits, reader operations), then the number of control bytes as a
// little-endian 16-bit count:
//
//     [stream bytes][control bytes][control count, 2 bytes]
//
// An input too short for its count is all stream. Mutations of either part
// keep the other, so the fuzzer explores streams and schedules together.
#ifndef RO3DIZOREV_FUZZ_INPUT_H
#define RO3DIZOREV_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzzing {

struct fuzz_input {
    const uint8_t* stream;
    size_t stream_size;
    const uint8_t* control;
    size_t control_size;
};

inline fuzz_input split_input(const uint8_t* data, size_t size)
{
    if (size >= 2) {
        const size_t n = data[size - 2] | static_cast<size_t>(data[size - 1]) << 8;
        if (n <= size - 2)
            return {data, size - 2 - n, data + size - 2 - n, n};
    }
    return {data, size, nullptr, 0};
}

// The inverse, for the generator of the starting corpus.
inline std::vector<uint8_t> join_input(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& control)
{
    std::vector<uint8_t> v(stream);
    v.insert(v.end(), control.begin(), control.end());
    v.push_back(static_cast<uint8_t>(control.size() & 0xFF));
    v.push_back(static_cast<uint8_t>(control.size() >> 8));
    return v;
}

// Hands out the control bytes in order, then zeros.
struct control_reader {
    const uint8_t* p;
    size_t left;

    bool done() const { return left == 0; }

    uint32_t byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *p++;
    }

    uint32_t value16()
    {
        const uint32_t lo = byte();
        return lo | byte() << 8;
    }
};

// A broken promise of the library: say which, and stop, so that the fuzzer
// keeps the input.
[[noreturn]] inline void finding(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, condition);
    std::abort();
}

}  // namespace fuzzing

#define FUZZ_REQUIRE(condition) \
    ((condition) ? static_cast<void>(0) : fuzzing::finding(#condition, __FILE__, __LINE__))

#endif

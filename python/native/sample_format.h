// SPDX-License-Identifier: BSD-2-Clause
// The sample types the Python package returns: the library's signed 16-bit
// PCM as it is, or that PCM divided by 32768 as 32- or 64-bit floats. The
// division is exact in both (a 16-bit integer over a power of two), so a
// float array gives the int16 array back when multiplied by 32768.
#ifndef RO3DIZOREV_PYTHON_SAMPLE_FORMAT_H
#define RO3DIZOREV_PYTHON_SAMPLE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace python_binding {

enum class sample_format { int16, float32, float64 };

// "int16", "float32" or "float64", as numpy names the type; false for any other.
bool sample_format_from_name(const std::string& name, sample_format* format);
const char* sample_format_name(sample_format format);
size_t sample_bytes(sample_format format);

// Stores `count` samples at `out`, converted to `format`.
void convert_samples(const int16_t* samples, size_t count, sample_format format, void* out);

}  // namespace python_binding

#endif

// SPDX-License-Identifier: BSD-2-Clause
#include "sample_format.h"

#include <cstring>

namespace python_binding {

namespace {

// Maps the 16-bit range to -1 up to just under 1: -32768 gives -1.0, 16384 gives 0.5 and 32767
// about 0.99997.
template <typename Float>
void scale_samples(const int16_t* samples, size_t count, Float* out)
{
    const Float full_scale = 32768;
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<Float>(samples[i]) / full_scale;
}

}  // namespace

bool sample_format_from_name(const std::string& name, sample_format* format)
{
    // Compares against sample_format_name(), so the spellings stand in one place. A new format has
    // to be added to this list as well as to the switches below. On false, *format is left
    // untouched.
    for (sample_format f : {sample_format::int16, sample_format::float32, sample_format::float64}) {
        if (name == sample_format_name(f)) {
            *format = f;
            return true;
        }
    }
    return false;
}

const char* sample_format_name(sample_format format)
{
    switch (format) {
    case sample_format::int16: return "int16";
    case sample_format::float32: return "float32";
    case sample_format::float64: return "float64";
    }
    return "";
}

// pcm_buffer sizes its memory and pcm_array() its strides by this, so it must match what
// convert_samples() writes per sample.
size_t sample_bytes(sample_format format)
{
    switch (format) {
    case sample_format::int16: return sizeof(int16_t);
    case sample_format::float32: return sizeof(float);
    case sample_format::float64: return sizeof(double);
    }
    return 0;
}

// The caller provides count * sample_bytes(format) bytes at out, aligned for the type; nothing is
// checked here.
void convert_samples(const int16_t* samples, size_t count, sample_format format, void* out)
{
    switch (format) {
    case sample_format::int16: std::memcpy(out, samples, count * sizeof(int16_t)); break;
    case sample_format::float32: scale_samples(samples, count, static_cast<float*>(out)); break;
    case sample_format::float64: scale_samples(samples, count, static_cast<double*>(out)); break;
    }
}

}  // namespace python_binding

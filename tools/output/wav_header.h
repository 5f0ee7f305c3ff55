// SPDX-License-Identifier: BSD-2-Clause
// The header of a WAV file of 16-bit PCM as libsndfile writes it: "RIFF",
// "WAVE", a 16-byte fmt chunk and the data chunk's head, 44 bytes in all.
#ifndef RO3DIZOREV_TOOL_WAV_HEADER_H
#define RO3DIZOREV_TOOL_WAV_HEADER_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace tool {

constexpr size_t wav_header_size = 44;

// Sizes too large for their 32-bit fields are written as the largest value.
std::array<uint8_t, wav_header_size> wav_header(int sample_rate, int channels, uint64_t pcm_bytes);

}  // namespace tool

#endif

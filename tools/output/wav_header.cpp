// SPDX-License-Identifier: BSD-2-Clause
#include "output/wav_header.h"

#include <cstring>

namespace tool {

namespace {

// Builds the 44-byte header field by field in little-endian order whatever the machine, with
// put32() capping values that do not fit instead of letting them wrap.
void put32(uint8_t* p, uint64_t v)
{
    const uint32_t w = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(w & 0xFF);
    p[1] = static_cast<uint8_t>(w >> 8 & 0xFF);
    p[2] = static_cast<uint8_t>(w >> 16 & 0xFF);
    p[3] = static_cast<uint8_t>(w >> 24);
}

void put16(uint8_t* p, unsigned v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8 & 0xFF);
}

}  // namespace

std::array<uint8_t, wav_header_size> wav_header(int sample_rate, int channels, uint64_t pcm_bytes)
{
    std::array<uint8_t, wav_header_size> h{};
    uint8_t* p = h.data();
    // Bytes in one frame: stereo gives 4, so 44100 Hz makes a byte rate of 176400.
    const unsigned block = 2 * static_cast<unsigned>(channels);
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 2000 bytes of samples give 2036.
    put32(p + 4, pcm_bytes + wav_header_size - 8);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(p + 16, 16);
    put16(p + 20, 1);  // PCM
    put16(p + 22, static_cast<unsigned>(channels));
    put32(p + 24, static_cast<uint64_t>(sample_rate));
    put32(p + 28, static_cast<uint64_t>(sample_rate) * block);
    put16(p + 32, block);
    put16(p + 34, 16);
    std::memcpy(p + 36, "data", 4);
    put32(p + 40, pcm_bytes);
    return h;
}

}  // namespace tool

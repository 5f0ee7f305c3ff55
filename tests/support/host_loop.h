// SPDX-License-Identifier: BSD-2-Clause
// Host programs written against the entry points, as a host would call them,
// on the calling protocol of host/host_loop.h: with input pieces and PCM
// capacities from sources, in PES packets, or with a decoder of the test's
// making; every call's counts checked and its PCM collected.
#ifndef RO3DIZOREV_HOST_LOOP_H
#define RO3DIZOREV_HOST_LOOP_H

#include <cstdint>
#include <functional>
#include <vector>

#include "ro3dizorev.h"

namespace testing_support {

// Yields the next size (bytes of a new input piece, or PCM capacity in bytes).
using size_source = std::function<uint32_t()>;

// Sizes drawn uniformly from [low, high] by a small deterministic generator; equal keys give equal sequences.
size_source random_sizes(uint32_t key, uint32_t low, uint32_t high);
size_source fixed_size(uint32_t size);

struct host_result {
    bool started = false;        // init_audio_decoder returned 0
    std::vector<int16_t> pcm;
    audio_header header{};       // the record after decoding
    audio_statistics statistics{};  // the decoder's counts after decoding
    int calls = 0;               // get_audio_samples calls, flushes included
};

// The five counts of a statistics record in their order, for comparisons
// that print them.
std::vector<uint64_t> counts_of(const audio_statistics& s);

// Decodes `stream` with new input pieces and PCM capacities from the sources.
// `create` makes the decoder (open_VADIdu_Audio_stream by default).
host_result decode_with_host_loop(const std::vector<uint8_t>& stream, size_source pieces, size_source capacities,
                                  std::function<audio_stream*()> create = nullptr);

// One push of the whole stream into a large buffer, then flushes.
host_result decode_one_shot(const std::vector<uint8_t>& stream, std::function<audio_stream*()> create = nullptr);

// A new decoder that accepts MPEG-2 at low sampling frequencies (enable_audio_lsf).
audio_stream* open_lsf_decoder();

// Wraps an elementary stream in PES packets (stream id 0xC0, a PTS in the
// header data) with payloads of the given sizes.
std::vector<std::vector<uint8_t>> wrap_in_pes(const std::vector<uint8_t>& stream, size_source payload_sizes);

// Pushes each packet from its header on, passing its unconsumed rest again.
// The probe reads no PES headers: the decoder starts on `first_bytes`, by
// default the payload of the first packet as wrap_in_pes makes it.
host_result decode_pes_packets(const std::vector<std::vector<uint8_t>>& packets, size_source capacities);
host_result decode_pes_packets(const std::vector<std::vector<uint8_t>>& packets, size_source capacities,
                               const std::vector<uint8_t>& first_bytes);

}  // namespace testing_support

#endif

// SPDX-License-Identifier: BSD-2-Clause
// A careful host over the entry points, checking every promise they make:
// bytes consumed within what was offered, PCM within the capacity and in
// whole samples, not a byte written past what is reported, one allocation per
// decoder from the host's allocator, a header record that describes a stream
// the library can decode, counts of frames that add up, never fall and cover
// the PCM delivered, and progress on every call that can make some.
#ifndef RO3DIZOREV_FUZZ_HOST_H
#define RO3DIZOREV_FUZZ_HOST_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_loop.h"
#include "ro3dizorev.h"

namespace fuzzing {

struct fuzz_host {
    audio_stream* decoder = nullptr;
    bool started = false;       // the last init_audio_decoder returned 0
    uint32_t capacity = 4608;   // PCM capacity in bytes of the next call
    size_t pcm_samples = 0;     // delivered so far
    bool accept_lsf = false;    // the decoder accepts MPEG-2 at low sampling frequencies

    // Bit 0 of `choice`: create the decoder through a lookup whose
    // allocations are counted, else with the standard allocator. Bit 1:
    // switch on MPEG-2 at low sampling frequencies. The bits above pick the
    // code path of the kernels (plain, SSE2, AVX2, AVX-512; the plain one
    // where the processor lacks the one picked), so that every path meets
    // every input.
    explicit fuzz_host(uint32_t choice);
    ~fuzz_host();

    // Tries init_audio_decoder from `bytes` on and from every later byte that
    // may begin a header, as a host looking for the stream's start does;
    // returns the offset it started at, or `count` when it found none.
    size_t start(const uint8_t* bytes, size_t count);

    // One get_audio_samples call on `count` bytes (a flush when `bytes` is
    // null), checked; step() gives what it did, decode() the bytes consumed.
    host_loop::step_result step(const uint8_t* bytes, size_t count);
    size_t decode(const uint8_t* bytes, size_t count);
    // Flushes until a flush stores no PCM.
    void flush_all();
    void reset();

    uint32_t last_stored = 0;   // PCM bytes stored by the last call
    int32_t last_result = 0;
    audio_statistics counts{};  // as read after the last call

    void check_header() const;
    void check_counts();
};

}  // namespace fuzzing

#endif

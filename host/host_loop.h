// SPDX-License-Identifier: BSD-2-Clause
// The calling protocol of a host over the public entry points, in one place
// for the tests, the benchmarks and the fuzz targets: init_audio_decoder on
// the first bytes (again from every later byte that may begin a header while
// it refuses), get_audio_samples with new pieces, passing the unconsumed rest
// again, and flushes until no PCM comes.
//
// Header only, and templates over the caller's call: each user compiles it
// against its own build of the library (the fuzz targets' is instrumented),
// and a benchmark's loop costs no more than written out by hand. The caller's
// `call(bytes, count)` makes one decode call, usually through step() with
// whatever it checks or collects around it, and returns its step_result.
#ifndef RO3DIZOREV_HOST_HOST_LOOP_H
#define RO3DIZOREV_HOST_HOST_LOOP_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ro3dizorev.h"

namespace host_loop {

// Bytes offered to one init_audio_decoder attempt. Every attempt looks at the
// first sync candidate only, and the next one starts at the next byte that
// may begin a header, so a bound on each keeps a long run of bytes that hold
// no header from being searched over and over.
constexpr size_t start_window = 8192;

// Tries `init(offset, count)` (one init_audio_decoder on the bytes from
// `offset` on, `count` of them) at the first byte and at every later 0xFF
// byte until one returns 0. Returns that offset, or `size` when none did.
template <class Init>
size_t find_start(const uint8_t* bytes, size_t size, Init&& init)
{
    size_t from = 0;
    while (from < size) {
        const uint32_t n = static_cast<uint32_t>(std::min(size - from, start_window));
        if (init(from, n) == 0)
            return from;
        from = static_cast<size_t>(std::find(bytes + from + 1, bytes + size, 0xFF) - bytes);
    }
    return size;
}

// init_audio_decoder as above, unchecked.
inline size_t start(audio_stream* s, const uint8_t* bytes, size_t size)
{
    return find_start(bytes, size, [s, bytes](size_t at, uint32_t n) { return init_audio_decoder(s, bytes + at, n); });
}

// What one get_audio_samples call did.
struct step_result {
    int32_t consumed = 0;   // its result: bytes consumed (undecoded held bytes for a flush)
    uint32_t stored = 0;    // PCM bytes stored
    uint32_t capacity = 0;  // PCM capacity it was given, in bytes

    // Stored nothing though there was room for a sample.
    bool quiet() const { return stored == 0 && capacity >= 2; }
};

// One get_audio_samples call into `pcm`, `capacity` bytes of room; a flush
// when `bytes` is null.
inline step_result step(audio_stream* s, int16_t* pcm, uint32_t capacity, const uint8_t* bytes, uint32_t count)
{
    step_result r;
    r.capacity = capacity;
    r.stored = capacity;
    r.consumed = get_audio_samples(s, pcm, &r.stored, bytes, bytes ? count : 0);
    return r;
}

// When feed() is done with its bytes.
enum class feed_end {
    // Every byte has arrived and a call with room for PCM neither consumed
    // nor stored any: the end of a stream, before its flushes.
    stream,
    // Every byte is consumed: a PES packet, or bytes that the caller follows
    // with more.
    consumed,
};

struct feed_result {
    size_t consumed = 0;   // bytes consumed
    bool stalled = false;  // stopped after more than max_idle calls in a row without progress
};

// Offers the `size` bytes at `bytes` to `call`, `pieces()` more of them
// arriving before each call until all have, always from the first
// unconsumed byte on.
template <class Pieces, class Call>
feed_result feed(const uint8_t* bytes, size_t size, Pieces&& pieces, Call&& call, feed_end end, long max_idle)
{
    feed_result r;
    size_t available = 0;
    long idle = 0;
    while (!(end == feed_end::consumed && r.consumed == size)) {
        if (available < size)
            available = std::min(size, available + static_cast<size_t>(pieces()));
        const step_result s = call(bytes + r.consumed, static_cast<uint32_t>(available - r.consumed));
        if (s.consumed > 0)
            r.consumed += static_cast<size_t>(s.consumed);
        if (s.consumed > 0 || s.stored > 0) {
            idle = 0;
            continue;
        }
        if (end == feed_end::stream && available == size && s.capacity >= 2)
            break;
        if (++idle > max_idle) {
            r.stalled = true;
            break;
        }
    }
    return r;
}

// Flushes through `call(nullptr, 0)` until a flush with room for PCM stores
// none; false when that took more than `max_flushes`.
template <class Call>
bool flush(Call&& call, long max_flushes)
{
    for (long n = 0; n < max_flushes; ++n)
        if (call(nullptr, 0u).quiet())
            return true;
    return false;
}

}  // namespace host_loop

#endif

// SPDX-License-Identifier: BSD-2-Clause
// The public entry points as a host drives them, on any bytes and with any
// schedule: the control bytes choose the piece sizes the host receives its
// input in, the PCM capacity of every call, and when it flushes, resets or
// starts over with init_audio_decoder. After the schedule the host hands over
// the rest of the input and flushes, as at the end of a stream. The first
// control byte picks the allocator and the kernels' code path.
#include <algorithm>

#include "fuzz_host.h"
#include "fuzz_input.h"

using namespace fuzzing;

namespace {

enum operation : uint32_t {
    small_piece,     // 1 to 256 more bytes arrive, then a decode call
    large_piece,     // 64 to 16384 more bytes arrive, then a decode call
    set_capacity,    // the PCM capacity of the following calls, 0 to 65535 bytes (odd ones too)
    decode_again,    // a call on what has arrived and is not consumed (possibly nothing)
    flush_now,       // a flush in the middle of the stream
    reset_now,       // reset_audio_decoder
    start_again,     // init_audio_decoder on the bytes not yet consumed
    operation_count,
};

struct session {
    const fuzz_input& in;
    fuzz_host host;
    size_t pos = 0;        // bytes consumed
    size_t arrived = 0;    // bytes the host has received so far

    session(const fuzz_input& input, uint32_t choice) : in(input), host(choice) {}

    void arrive(size_t n) { arrived = std::min(in.stream_size, std::max(arrived, pos) + n); }

    void decode()
    {
        if (!host.started)
            return;
        pos += host.decode(in.stream + pos, arrived - pos);
    }

    // init_audio_decoder from the first unconsumed byte on; decoding goes on
    // from where the stream started.
    void start()
    {
        pos += host.start(in.stream + pos, in.stream_size - pos);
        arrived = std::max(arrived, pos);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz_input in = split_input(data, size);
    control_reader control{in.control, in.control_size};
    session s(in, control.byte());
    s.start();

    for (int calls = 0; !control.done() && calls < 2000; ++calls) {
        const uint32_t op = control.byte() % operation_count;
        switch (op) {
        case small_piece:
            s.arrive(1 + control.byte());
            s.decode();
            break;
        case large_piece:
            s.arrive(64 * (1 + control.byte()));
            s.decode();
            break;
        case set_capacity:
            s.host.capacity = control.value16();
            break;
        case decode_again:
            s.decode();
            break;
        case flush_now:
            if (s.host.started)
                s.host.decode(nullptr, 0);
            break;
        case reset_now:
            s.host.reset();
            break;
        case start_again:
            s.start();
            break;
        }
    }

    // The end of the stream: everything arrives, is consumed, and flushed.
    if (s.host.started) {
        const size_t rest = in.stream_size - s.pos;
        long calls = 0;
        // Stalls are the host's to judge: it allows one in a row.
        s.pos += host_loop::feed(in.stream + s.pos, rest, [rest] { return rest; },
                                 [&s, &calls](const uint8_t* bytes, uint32_t count) {
                                     FUZZ_REQUIRE(++calls <= 1000000);
                                     if (s.host.capacity < 2)
                                         s.host.capacity = 4608;
                                     return s.host.step(bytes, count);
                                 },
                                 host_loop::feed_end::consumed, 1000000)
                     .consumed;
        s.host.flush_all();
    }
    return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
// The PES path: the stream bytes travel as the payload of PES packets whose
// stream ids, header data lengths and header data the control bytes choose,
// and every packet reaches the decoder in pieces split where the control
// bytes say, also inside its header; packets may be cut short or lost. The
// host pushes each packet from its start and passes unconsumed rests again.
// The first control byte picks the kernels' code path.
#include <algorithm>

#include "fuzz_host.h"
#include "fuzz_input.h"

using namespace fuzzing;

namespace {

uint8_t stream_id(uint32_t choice)
{
    // Mostly MPEG audio, sometimes video, private or padding streams.
    static const uint8_t others[] = {0xE0, 0xEF, 0xBD, 0xBE, 0xBF, 0xBC, 0xC0, 0xDF};
    return choice < 224 ? static_cast<uint8_t>(0xC0 + choice % 32) : others[choice % 8];
}

std::vector<uint8_t> make_packet(control_reader& control, const uint8_t* payload, size_t n)
{
    const uint8_t id = stream_id(control.byte());
    const uint32_t data_length = control.byte();
    const uint32_t length_field = (control.byte() & 1) ? control.value16() : static_cast<uint32_t>(3 + data_length + n);
    std::vector<uint8_t> p = {0x00, 0x00, 0x01, id, static_cast<uint8_t>(length_field >> 8),
                              static_cast<uint8_t>(length_field), 0x81, 0x80, static_cast<uint8_t>(data_length)};
    const uint32_t fill = control.byte();
    for (uint32_t i = 0; i < data_length; ++i)
        p.push_back(static_cast<uint8_t>(fill == 0 ? 0xFF : fill + i));
    p.insert(p.end(), payload, payload + n);
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz_input in = split_input(data, size);
    control_reader control{in.control, in.control_size};
    fuzz_host host(control.byte() & ~1u);  // the first control byte picks the code path and the version switch
    // The probe reads no PES headers: the host starts on the payload.
    host.start(in.stream, in.stream_size);
    if (!host.started)
        return 0;

    size_t pos = 0;
    for (int packets = 0; pos < in.stream_size && packets < 4000; ++packets) {
        const size_t n = std::min<size_t>(in.stream_size - pos, 1 + control.value16() % 4096);
        std::vector<uint8_t> p = make_packet(control, in.stream + pos, n);
        pos += n;
        const uint32_t fate = control.byte();
        if (fate < 16)
            continue;  // lost
        if (fate < 48)
            p.resize(1 + control.value16() % p.size());  // cut short
        host.capacity = (control.byte() & 1) ? control.value16() : 4608;

        // Pieces: the packet arrives in up to four parts.
        size_t sent = 0;
        size_t arrived = 0;
        for (int part = 0; sent < p.size(); ++part) {
            const uint32_t split = control.byte();
            arrived = part >= 3 || split == 0 ? p.size() : std::min(p.size(), std::max(arrived, sent) + split);
            // Until the part is consumed, or a call asks for more: the next part.
            const size_t rest = arrived - sent;
            long calls = 0;
            sent += host_loop::feed(p.data() + sent, rest, [rest] { return rest; },
                                    [&host, &calls](const uint8_t* bytes, uint32_t count) {
                                        FUZZ_REQUIRE(++calls <= 100000);
                                        if (host.capacity < 2)
                                            host.capacity = 4608;
                                        return host.step(bytes, count);
                                    },
                                    host_loop::feed_end::consumed, 0)
                        .consumed;
        }
    }
    host.flush_all();
    return 0;
}

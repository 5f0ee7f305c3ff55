// SPDX-License-Identifier: BSD-2-Clause
// The PES header filter: push_pes, the push function of decode calls, which
// skips an MPEG audio PES packet header at the start of a push and hands
// the rest to push_bytes.
#include <cstdint>

#include "bitstream/pes_header.h"
#include "interface/audio_stream.h"
#include "interface/stages.h"

namespace {

// The whole push belonged to a header: the decode stage does not run, and
// the call stores no PCM.
int32_t skipped_whole_push(audio_stream* s, uint32_t byte_count)
{
    if (s->output_desc != nullptr)
        s->output_desc->byte_count = 0;
    return static_cast<int32_t>(byte_count);
}

}  // namespace

// A PES header is looked for only at the start of a push, after the bytes of
// a header still to be skipped; the filter never searches inside the bytes.
int32_t RO3DIZOREV_CALL push_pes(audio_interface* block, const uint8_t* bytes, uint32_t byte_count)
{
    audio_stream* s = stream_of(block);
    // Counts are signed 32-bit inside: bytes beyond the first 2^31 - 1 of one
    // push are left unconsumed for the caller to pass again, so that skipped
    // header bytes plus what push_bytes takes never pass that limit.
    if (byte_count > static_cast<uint32_t>(INT32_MAX))
        byte_count = static_cast<uint32_t>(INT32_MAX);
    const uint32_t skip = s->pes_skip;
    // A flush while header bytes are still to be skipped ends here, with 0.
    if (skip > byte_count) {
        s->pes_skip = skip - byte_count;
        return skipped_whole_push(s, byte_count);
    }
    s->pes_skip = 0;
    if (bytes == nullptr)
        return push_bytes(block, nullptr, 0);

    const uint8_t* rest = bytes + skip;  // after the header bytes still skipped
    const uint32_t rest_count = byte_count - skip;
    const bool recognised = rest_count >= 9 && begins_audio_pes_packet(rest);
    if (!recognised)
        return static_cast<int32_t>(skip) + push_bytes(block, rest, rest_count);

    s->pes_in_packet = 1;
    s->pes_packet_length = static_cast<uint32_t>(rest[4]) * 256u + rest[5];
    s->pes_header_data_length = rest[8];
    s->pes_header_size = 9u + rest[8];
    if (s->pes_header_size < rest_count) {
        const uint32_t size = s->pes_header_size;
        return static_cast<int32_t>(skip + size) + push_bytes(block, rest + size, rest_count - size);
    }
    s->pes_skip = s->pes_header_size - rest_count;
    return skipped_whole_push(s, byte_count);
}

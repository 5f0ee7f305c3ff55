// SPDX-License-Identifier: BSD-2-Clause
// The ten exported functions: thin wrappers that send control messages
// through the object's control slot and call its push slot, and the one that
// copies the object's counts, which no control message carries.
#include "interface/audio_stream.h"
#include "interface/control.h"
#include "interface/statistics.h"

namespace {

inline int32_t send(audio_stream* s, uint32_t code, void* pointer = nullptr, int32_t size = 0)
{
    return s->interface_block.control(s, 0, code, pointer, size);
}

}  // namespace

extern "C" {

RO3DIZOREV_API audio_stream* RO3DIZOREV_CALL open_VADIdu_Audio_stream_ex(audio_allocator_lookup lookup, void* unused_1,
                                                                        void* unused_2)
{
    (void)unused_1;
    (void)unused_2;
    return create_audio_stream(lookup);
}

RO3DIZOREV_API audio_stream* RO3DIZOREV_CALL open_VADIdu_Audio_stream(void)
{
    return open_VADIdu_Audio_stream_ex(nullptr, nullptr, nullptr);
}

RO3DIZOREV_API audio_stream* RO3DIZOREV_CALL new_audio_decoder(void)
{
    return open_VADIdu_Audio_stream();
}

RO3DIZOREV_API int32_t RO3DIZOREV_CALL free_audio_decoder(audio_stream* stream)
{
    stream->interface_block.release(stream);
    return 0;
}

RO3DIZOREV_API int32_t RO3DIZOREV_CALL init_audio_decoder(audio_stream* stream, const uint8_t* bytes,
                                                          uint32_t byte_count)
{
    send(stream, AUDIO_CTL_OPEN);
    stream->interface_block.push(&stream->interface_block, bytes, byte_count);
    if (send(stream, AUDIO_CTL_GET_STATE) & 1) {
        send(stream, AUDIO_CTL_START);
        return 0;
    }
    return 1;
}

RO3DIZOREV_API int32_t RO3DIZOREV_CALL get_audio_samples(audio_stream* stream, int16_t* pcm, uint32_t* pcm_bytes,
                                                         const uint8_t* bytes, uint32_t byte_count)
{
    // Without a count there is no capacity and nowhere to report one: the
    // call stores nothing and consumes nothing, as one with a capacity of 0
    // on an object that holds nothing.
    if (pcm_bytes == nullptr)
        return 0;
    pcm_output_desc desc = {pcm, *pcm_bytes};
    send(stream, AUDIO_CTL_SET_OUTPUT, &desc, AUDIO_CTL_OUTPUT_SIZE);
    const int32_t consumed = stream->interface_block.push(&stream->interface_block, bytes, byte_count);
    *pcm_bytes = desc.byte_count;
    return consumed;
}

RO3DIZOREV_API int32_t RO3DIZOREV_CALL get_audio_state(audio_stream* stream)
{
    return send(stream, AUDIO_CTL_GET_STATE);
}

RO3DIZOREV_API const audio_header* RO3DIZOREV_CALL get_audio_header(audio_stream* stream)
{
    audio_header* header = nullptr;
    send(stream, AUDIO_CTL_GET_HEADER, &header, AUDIO_CTL_HEADER_SIZE);
    return header;
}

RO3DIZOREV_API int32_t RO3DIZOREV_CALL reset_audio_decoder(audio_stream* stream)
{
    return send(stream, AUDIO_CTL_RESET);
}

RO3DIZOREV_API int32_t RO3DIZOREV_CALL get_audio_statistics(audio_stream* stream, audio_statistics* statistics)
{
    return copy_statistics(stream, statistics);
}

RO3DIZOREV_API int32_t RO3DIZOREV_CALL enable_audio_lsf(audio_stream* stream, int32_t accept)
{
    uint32_t value = accept != 0 ? 1u : 0u;
    return send(stream, AUDIO_CTL_ACCEPT_LSF, &value, AUDIO_CTL_ACCEPT_LSF_SIZE);
}

}  // extern "C"

// SPDX-License-Identifier: BSD-2-Clause
// Creation of the decoder object, its slot functions (noop, release), the
// reset, and audio_control, the control function behind the `control` slot.
#include "interface/control.h"

#include <cstdlib>
#include <cstring>

#include "interface/audio_stream.h"
#include "interface/frame_pipeline.h"
#include "interface/stages.h"
#include "synthesis/trig_tables.h"

namespace {

// Builds the decoder object, then steers it through control codes that swap its push slot and its
// stage. A new object pairs push_bytes with probe_stage. AUDIO_CTL_OPEN returns it to that pair,
// AUDIO_CTL_START moves the stage to decode_stage, and AUDIO_CTL_SET_OUTPUT, sent before each
// decode push, also puts push_pes in front. Every code that sets the stage puts bytes_wanted back
// to 8.
void* RO3DIZOREV_CALL standard_allocate(uint32_t byte_count)
{
    return std::malloc(byte_count);
}

void RO3DIZOREV_CALL standard_release(void* block)
{
    std::free(block);
}

void RO3DIZOREV_CALL noop_slot()
{
}

void RO3DIZOREV_CALL release_slot(audio_stream* stream)
{
    if (stream == nullptr)
        return;
    stream->release_fn(stream);
}

inline int32_t send(audio_stream* s, uint32_t code)
{
    return s->interface_block.control(s, 0, code, nullptr, 0);
}

// Drops held input, held PCM, synthesis history and PES progress, but keeps the slots, the stage,
// state_word, the output descriptor and the counts. Because state_word survives, a header found by
// probing is still reported after the reset that AUDIO_CTL_START sends.
void reset(audio_stream* s)
{
    s->held_pcm.overflow_pending = 0;
    s->audio_header.synthesis_offset = 64;
    s->held_pcm.overflow_write_pos = s->held_pcm.overflow_buffer;
    std::memset(s->synthesis_history, 0, sizeof s->synthesis_history);
    s->pes_packet_length = 0;
    s->pes_header_data_length = 0;
    s->pes_header_size = 0;
    s->pes_skip = 0;
    s->pes_in_packet = 0;
    s->bytes_wanted = 8;
    s->stage_window.data = nullptr;
    s->stage_window.count = 0;
    bit_reader_init(&s->bit_reader, nullptr, 0);
}

}  // namespace

audio_stream* create_audio_stream(audio_allocator_lookup lookup)
{
    audio_allocate_function allocate = standard_allocate;
    audio_release_function release = standard_release;
    if (lookup != nullptr) {
        const audio_function host_allocate = lookup("malloc");
        const audio_function host_release = lookup("free");
        // Only a complete pair is taken: a block is always released by the
        // allocator that made it.
        if (host_allocate != nullptr && host_release != nullptr) {
            allocate = reinterpret_cast<audio_allocate_function>(host_allocate);
            release = reinterpret_cast<audio_release_function>(host_release);
        }
    }

    auto* s = static_cast<audio_stream*>(allocate(static_cast<uint32_t>(sizeof(audio_stream))));
    if (s == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->allocate_fn = allocate;
    s->release_fn = release;
    init_trig_tables();

    s->interface_block.owner = s;
    s->interface_block.control = audio_control;
    s->interface_block.push = push_bytes;
    s->interface_block.noop = noop_slot;
    s->interface_block.release = release_slot;
    s->bytes_wanted = 8;
    // This points into the block itself, so the object must stay at the address it was created at.
    s->staging_buffer = s->staging_area;
    s->staging_capacity = staging_area_bytes;
    s->stage_window.owner = s;
    s->stage_window.stage = probe_stage;
    return s;
}

int32_t RO3DIZOREV_CALL audio_control(audio_stream* s, uint32_t reserved, uint32_t code, void* pointer, int32_t size)
{
    (void)reserved;
    switch (code) {
    case AUDIO_CTL_RESET:
        reset(s);
        return 0;
    // A wrong size keeps the earlier descriptor, yet the switch to decoding still happens. The
    // pointer is stored, not the contents: the decode stage reads the capacity through it and
    // writes the stored byte count back.
    case AUDIO_CTL_SET_OUTPUT:
        if (size == AUDIO_CTL_OUTPUT_SIZE)
            s->output_desc = static_cast<pcm_output_desc*>(pointer);
        // Replaces the last stage's request while held bytes stay. With 5 bytes held, a push of 2
        // only gathers (8 > 7), while a push of 3 goes on to top up.
        s->bytes_wanted = 8;
        s->interface_block.push = push_pes;
        s->stage_window.stage = decode_stage;
        return 0;
    case AUDIO_CTL_GET_STATE:
        return static_cast<int32_t>(s->state_word);
    case AUDIO_CTL_GET_HEADER:
        if (size == AUDIO_CTL_HEADER_SIZE)
            *static_cast<audio_header**>(pointer) = &s->audio_header;
        return 0;
    case AUDIO_CTL_TAKE_STATE: {
        const uint32_t state = s->state_word;
        s->state_word = 0;
        return static_cast<int32_t>(state);
    }
    case AUDIO_CTL_START:
        s->bytes_wanted = 8;
        s->stage_window.stage = decode_stage;
        // Only an accepted layer causes the reset; the caller gets 0 either way.
        if (take_output_format(s) == 0)
            send(s, AUDIO_CTL_RESET);
        return 0;
    case AUDIO_CTL_ACCEPT_LSF:
        if (size == AUDIO_CTL_ACCEPT_LSF_SIZE && pointer)
            s->accept_lsf = *static_cast<const uint32_t*>(pointer) != 0;
        return 0;
    case AUDIO_CTL_OPEN:
        send(s, AUDIO_CTL_RESET);
        s->interface_block.push = push_bytes;
        s->bytes_wanted = 8;
        s->stage_window.stage = probe_stage;
        return 0;
    default:
        return 0;
    }
}

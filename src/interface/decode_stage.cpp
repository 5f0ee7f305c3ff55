// SPDX-License-Identifier: BSD-2-Clause
// decode_stage: the stage of decode calls, frame after frame through the
// frame pipeline.
#include "interface/audio_stream.h"
#include "interface/frame_pipeline.h"
#include "interface/stages.h"
#include "synthesis/pcm_output.h"

// Decodes every frame whose bytes are all in the window, a whole frame and
// the four bytes after it, until the bytes run short or the caller's buffer
// is full. The bit reader's buffer carries over between calls: it holds the
// last bytes consumed, so the sync search goes on seamlessly.
int32_t decode_stage(stage_window* window)
{
    audio_stream* s = window->owner;
    audio_header* h = &s->audio_header;
    bit_reader* br = &s->bit_reader;

    // Without an output descriptor there is nowhere to put PCM: the call
    // behaves as one with a capacity of 0.
    pcm_output_desc none = {nullptr, 0};
    pcm_output_desc* out = s->output_desc ? s->output_desc : &none;
    int16_t* const pcm = out->pcm_buffer;
    const uint32_t capacity = out->byte_count;
    const uint32_t cap = 2 * (capacity / 2);

    uint32_t stored = drain_overflow(&s->held_pcm, &s->samples_written, pcm, capacity);
    s->state_word = 0;
    if (stored == cap) {
        s->state_word = 1;
        out->byte_count = stored;
        return 0;
    }

    bit_reader_rebind(br, window->data, window->count);
    const uint8_t* const end = window->data + window->count;
    for (;;) {
        const uint32_t word = find_sync(br, 0xFFF00000u, 0xFFF00000u);
        if (word == 0)
            break;
        uint32_t refused = 0;
        if (take_frame_header(s, word, 0) != 0) {
            if (word >= 0xFFFF0000u) {
                // Sixteen ones: a sync word may begin in the next byte.
                get_bits(br, 8);
                continue;
            }
            s->mute_flag = 1;
            h->frame_bytes = 4;
            refused = 1;
        }
        // The header word lies in the four bytes before `after_header`. The
        // frame is decoded once its bytes and the four after it (the next
        // header) are in the window; the reader, whose `cur` runs four bytes
        // ahead of its read position, then leaves the frame with `cur` at
        // `after_header + frame_bytes`.
        const uint8_t* const after_header = br->cur;
        const int32_t frame_bytes = h->frame_bytes;
        if (end - after_header < frame_bytes)
            break;
        prime_bits(br);
        // Counted here, where its frame of silence is output; a word whose
        // bytes run short is found again by the next call.
        if (frames_are_output(s))
            s->refused_header_count += refused;
        stored = static_cast<uint32_t>(decode_frame(s, pcm, capacity));
        if (br->cur < after_header + frame_bytes && h->bitrate_index != 0) {
            align_to_byte(br);
            while (br->cur < after_header + frame_bytes)
                get_bits(br, 8);
        }
        s->state_word |= 1u;
        if (stored >= cap)
            break;
    }

    out->byte_count = stored;
    const int32_t consumed = static_cast<int32_t>(br->cur - br->start);
    window->data += consumed;
    window->count -= consumed;
    return (s->state_word & 1u) ? 0 : h->frame_bytes;
}

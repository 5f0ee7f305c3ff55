// SPDX-License-Identifier: BSD-2-Clause
// probe_stage: the stage of init_audio_decoder, which looks for the
// stream's first header.
#include "interface/audio_stream.h"
#include "interface/frame_pipeline.h"
#include "interface/stages.h"

// Examines only the first sync candidate in the offered bytes; a refused
// candidate is consumed with everything before it and the call ends.
int32_t probe_stage(stage_window* window)
{
    audio_stream* s = window->owner;
    bit_reader* br = &s->bit_reader;
    bit_reader_init(br, window->data, window->count);
    const uint32_t w = find_sync(br, 0xFFF00000u, 0xFFF00000u);
    if (w != 0)
        s->state_word = take_frame_header(s, w, 1) == 0 ? 1u : 0u;
    const int32_t consumed = static_cast<int32_t>(br->cur - br->start);
    window->data += consumed;
    window->count -= consumed;
    return (s->state_word & 1u) ? 0 : 4;
}

// SPDX-License-Identifier: BSD-2-Clause
// The input staging buffer: push_bytes, the push function behind the
// interface block's `push` slot, which offers bytes to the current stage in
// place or joined with the held ones in the staging area, and the flush.
#include <cstdint>
#include <cstring>

#include "interface/audio_stream.h"
#include "interface/stages.h"

namespace {

constexpr uint32_t top_up_limit = staging_area_bytes / 2;

inline int32_t call_stage(stage_window* w)
{
    return w->stage(w);
}

// Moves `count` bytes from `from` (inside the area) to the area start.
inline void move_to_area_start(audio_stream* s, const uint8_t* from, int32_t count)
{
    std::memmove(s->staging_buffer, from, static_cast<size_t>(count));
    s->stage_window.data = s->staging_buffer;
    s->stage_window.count = count;
}

// Whether the decode stage's last call stored PCM into the caller's buffer:
// a second stage call within the same push would start that buffer afresh.
bool stored_pcm(const audio_stream* s)
{
    return s->stage_window.stage == decode_stage && s->output_desc != nullptr && s->output_desc->byte_count != 0;
}

// Pads the held bytes with zeros to the area's end and offers them. The
// window then describes the real bytes the stage left (none when it stopped
// inside the padding): where the stage stopped when it ended the push, at
// the area start when it asks for more. Returns the stage's request.
int32_t offer_padded(audio_stream* s)
{
    stage_window* w = &s->stage_window;
    const uint32_t area = s->staging_capacity;
    if (w->count == 0)
        w->data = s->staging_buffer;
    const uint32_t held_start = static_cast<uint32_t>(w->data - s->staging_buffer);
    const uint32_t real_end = held_start + static_cast<uint32_t>(w->count);
    w->pad_count = area - real_end;
    std::memset(s->staging_buffer + real_end, 0, area - real_end);
    w->count = static_cast<int32_t>(area - held_start);
    const int32_t request = call_stage(w);
    const uint32_t stopped_at = static_cast<uint32_t>(w->data - s->staging_buffer);
    w->count = stopped_at < real_end ? static_cast<int32_t>(real_end - stopped_at) : 0;
    if (request > 0) {
        move_to_area_start(s, w->data, w->count);
        s->bytes_wanted = request;
    }
    return request;
}

int32_t flush(audio_stream* s)
{
    stage_window* w = &s->stage_window;
    const bool from_area_start = w->count == 0 || w->data == s->staging_buffer;
    // The decode stage overwrites the capacity with the bytes it stored.
    const uint32_t capacity = s->output_desc != nullptr ? s->output_desc->byte_count : 0;
    if (offer_padded(s) <= 0)
        return w->count;  // the real bytes left stay where the stage stopped
    // Held bytes that begin late in the area leave the next frame too little
    // room: a flush that then stores nothing would end a host's flushing with
    // that frame undecoded. Such a flush offers the bytes once more from the
    // area start; having stored nothing, it loses nothing by a second call.
    if (from_area_start || w->count == 0 || stored_pcm(s))
        return w->count;
    if (s->output_desc != nullptr)
        s->output_desc->byte_count = capacity;
    offer_padded(s);
    return w->count;
}

// The stage reads the caller's bytes in place from offset `from` on.
int32_t direct_step(audio_stream* s, const uint8_t* bytes, uint32_t byte_count, uint32_t from)
{
    stage_window* w = &s->stage_window;
    w->data = bytes + from;
    w->count = static_cast<int32_t>(byte_count - from);
    const int32_t request = call_stage(w);
    if (request <= 0) {
        const int32_t stopped = static_cast<int32_t>(w->data - bytes);
        w->count = 0;
        return stopped;
    }
    s->bytes_wanted = request;
    // Only what fits the area is held; bytes after it count as not consumed.
    int32_t keep = w->count;
    int32_t consumed = static_cast<int32_t>(byte_count);
    if (keep > static_cast<int32_t>(s->staging_capacity)) {
        keep = static_cast<int32_t>(s->staging_capacity);
        consumed = static_cast<int32_t>(w->data - bytes) + keep;
    }
    std::memcpy(s->staging_buffer, w->data, static_cast<size_t>(keep));
    w->data = s->staging_buffer;
    w->count = keep;
    return consumed;
}

}  // namespace

int32_t RO3DIZOREV_CALL push_bytes(audio_interface* block, const uint8_t* bytes, uint32_t byte_count)
{
    audio_stream* s = stream_of(block);
    stage_window* w = &s->stage_window;
    if (bytes == nullptr)
        return flush(s);

    // Counts are signed 32-bit inside: bytes beyond the first 2^31 - 1 of one
    // push are left unconsumed for the caller to pass again.
    if (byte_count > static_cast<uint32_t>(INT32_MAX))
        byte_count = static_cast<uint32_t>(INT32_MAX);
    w->pad_count = 0;
    if (w->count == 0)
        return direct_step(s, bytes, byte_count, 0);

    const uint32_t cap = s->staging_capacity;
    const uint32_t held = static_cast<uint32_t>(w->count);
    uint8_t* const held_end = s->staging_buffer + (w->data - s->staging_buffer) + held;

    if (static_cast<uint32_t>(s->bytes_wanted) > static_cast<uint64_t>(held) + byte_count) {
        // Gathering: too few bytes for the stage's request; join them all.
        move_to_area_start(s, w->data, static_cast<int32_t>(held));
        uint32_t copied = byte_count;
        if (copied > cap - held)
            copied = cap - held;
        std::memcpy(s->staging_buffer + held, bytes, copied);
        w->count = static_cast<int32_t>(held + copied);
        s->bytes_wanted = call_stage(w);
        return static_cast<int32_t>(copied);
    }

    // Topping up: at most half the area, and only into the room after the
    // held bytes.
    uint32_t copied = byte_count;
    if (copied > top_up_limit)
        copied = top_up_limit;
    const uint32_t room = static_cast<uint32_t>(s->staging_buffer + cap - held_end);
    if (copied > room)
        copied = room;
    std::memcpy(held_end, bytes, copied);
    w->count = static_cast<int32_t>(held + copied);
    const int32_t request = call_stage(w);

    if (w->data < held_end) {
        // The stage stopped inside the bytes held before this push.
        if (request <= 0) {
            move_to_area_start(s, w->data, static_cast<int32_t>(held_end - w->data));
            return 0;
        }
        s->bytes_wanted = request;
        move_to_area_start(s, w->data, w->count);
        return static_cast<int32_t>(copied);
    }

    // The stage read all the held bytes and `used` of the caller's.
    const uint32_t used = static_cast<uint32_t>(w->data - held_end);
    w->count = 0;
    w->data = s->staging_buffer;
    // A decode stage that stored PCM here ends the push even when it asks
    // for more: going on with the caller's bytes in place would call it a
    // second time, which starts the caller's buffer afresh and loses that PCM.
    if (request <= 0 || stored_pcm(s))
        return static_cast<int32_t>(used);
    s->bytes_wanted = request;
    return direct_step(s, bytes, byte_count, used);
}

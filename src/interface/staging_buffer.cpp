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

// Pads the held bytes with zeros to the area's end and offers them; returns
// the stage's request, with *end the offset where the real bytes end.
int32_t offer_padded(audio_stream* s, uint32_t* end)
{
    stage_window* w = &s->stage_window;
    const uint32_t cap = s->staging_capacity;
    if (w->count == 0)
        w->data = s->staging_buffer;
    const uint32_t o = static_cast<uint32_t>(w->data - s->staging_buffer);
    const uint32_t e = o + static_cast<uint32_t>(w->count);
    w->pad_count = cap - e;
    std::memset(s->staging_buffer + e, 0, cap - e);
    w->count = static_cast<int32_t>(cap - o);
    *end = e;
    return call_stage(w);
}

int32_t flush(audio_stream* s)
{
    stage_window* w = &s->stage_window;
    const bool from_area_start = w->count == 0 || w->data == s->staging_buffer;
    // The decode stage overwrites the capacity with the bytes it stored.
    const uint32_t capacity = s->output_desc != nullptr ? s->output_desc->byte_count : 0;
    uint32_t e = 0;
    int32_t r = offer_padded(s, &e);
    uint32_t k = static_cast<uint32_t>(w->data - s->staging_buffer);
    int32_t left = k < e ? static_cast<int32_t>(e - k) : 0;
    w->count = left;
    if (r <= 0)
        return left;  // the real bytes left stay where the stage stopped
    move_to_area_start(s, w->data, left);
    s->bytes_wanted = r;
    // Held bytes that begin late in the area leave the next frame too little
    // room: a flush that then stores nothing would end a host's flushing with
    // that frame undecoded. Such a flush offers the bytes once more from the
    // area start; having stored nothing, it loses nothing by a second call.
    if (from_area_start || left == 0 || stored_pcm(s))
        return left;
    if (s->output_desc != nullptr)
        s->output_desc->byte_count = capacity;
    r = offer_padded(s, &e);
    k = static_cast<uint32_t>(w->data - s->staging_buffer);
    left = k < e ? static_cast<int32_t>(e - k) : 0;
    w->count = left;
    if (r > 0) {
        move_to_area_start(s, w->data, left);
        s->bytes_wanted = r;
    }
    return left;
}

// The stage reads the caller's bytes in place from offset `from` on.
int32_t direct_step(audio_stream* s, const uint8_t* bytes, uint32_t byte_count, uint32_t from)
{
    stage_window* w = &s->stage_window;
    w->data = bytes + from;
    w->count = static_cast<int32_t>(byte_count - from);
    const int32_t r = call_stage(w);
    if (r <= 0) {
        const int32_t stopped = static_cast<int32_t>(w->data - bytes);
        w->count = 0;
        return stopped;
    }
    s->bytes_wanted = r;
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
        uint32_t n = byte_count;
        if (n > cap - held)
            n = cap - held;
        std::memcpy(s->staging_buffer + held, bytes, n);
        w->count = static_cast<int32_t>(held + n);
        s->bytes_wanted = call_stage(w);
        return static_cast<int32_t>(n);
    }

    // Topping up: at most half the area, and only into the room after the
    // held bytes.
    uint32_t n = byte_count;
    if (n > top_up_limit)
        n = top_up_limit;
    const uint32_t room = static_cast<uint32_t>(s->staging_buffer + cap - held_end);
    if (n > room)
        n = room;
    std::memcpy(held_end, bytes, n);
    w->count = static_cast<int32_t>(held + n);
    const int32_t r = call_stage(w);

    if (w->data < held_end) {
        // The stage stopped inside the bytes held before this push.
        if (r <= 0) {
            move_to_area_start(s, w->data, static_cast<int32_t>(held_end - w->data));
            return 0;
        }
        s->bytes_wanted = r;
        move_to_area_start(s, w->data, w->count);
        return static_cast<int32_t>(n);
    }

    const uint32_t c = static_cast<uint32_t>(w->data - held_end);
    w->count = 0;
    w->data = s->staging_buffer;
    // A decode stage that stored PCM here ends the push even when it asks
    // for more: going on with the caller's bytes in place would call it a
    // second time, which starts the caller's buffer afresh and loses that PCM.
    if (r <= 0 || stored_pcm(s))
        return static_cast<int32_t>(c);
    s->bytes_wanted = r;
    return direct_step(s, bytes, byte_count, c);
}

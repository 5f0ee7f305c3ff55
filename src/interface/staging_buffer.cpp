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

int32_t flush(audio_stream* s)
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

    const int32_t r = call_stage(w);
    const uint32_t k = static_cast<uint32_t>(w->data - s->staging_buffer);
    const int32_t left = k < e ? static_cast<int32_t>(e - k) : 0;
    // The real bytes left always go to the area start, also when the stage
    // ended the push: a flush offers the area from the held bytes to its end,
    // and a frame that begins late in the area might not fit the rest of it,
    // so that a later flush would store nothing while the frame still waits.
    move_to_area_start(s, w->data, left);
    if (r > 0)
        s->bytes_wanted = r;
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
    if (r <= 0)
        return static_cast<int32_t>(c);
    s->bytes_wanted = r;
    return direct_step(s, bytes, byte_count, c);
}

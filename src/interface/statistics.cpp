// SPDX-License-Identifier: BSD-2-Clause
#include "interface/statistics.h"

#include <cstddef>
#include <cstring>

#include "interface/audio_stream.h"

static_assert(offsetof(audio_statistics, reserved) == 4, "the reserved word follows the size");
static_assert(offsetof(audio_statistics, frames_output) == 8, "the counters begin at offset 8 on every build");
static_assert(offsetof(audio_statistics, overlong_frames) == 40, "overlong_frames is the last counter");
static_assert(sizeof(audio_statistics) == 48, "the record is 48 bytes");

int32_t copy_statistics(const audio_stream* s, audio_statistics* record)
{
    // The host's record may be shorter than ours: it is reached through its
    // bytes only, never as a whole audio_statistics.
    if (record == nullptr)
        return 0;
    unsigned char* const bytes = reinterpret_cast<unsigned char*>(record);
    uint32_t size = 0;
    std::memcpy(&size, bytes, sizeof size);
    if (size < sizeof size)
        return 0;

    audio_statistics full;
    full.size = size;
    full.reserved = 0;
    full.frames_output = s->frames_output;
    full.frames_muted = s->frames_muted;
    full.crc_failures = (static_cast<uint64_t>(s->crc_error_count_high) << 32) | s->crc_error_count;
    full.refused_headers = s->refused_header_count;
    full.overlong_frames = s->overlong_frame_count;

    // Past the two words of 4 bytes every field is 8 bytes.
    const uint32_t reach = size < sizeof full ? size : static_cast<uint32_t>(sizeof full);
    const uint32_t filled = reach < 8 ? 4 : 8 + (reach - 8) / 8 * 8;
    std::memcpy(bytes + sizeof size, reinterpret_cast<const unsigned char*>(&full) + sizeof size, filled - sizeof size);
    return static_cast<int32_t>(filled);
}

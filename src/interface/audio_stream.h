// SPDX-License-Identifier: BSD-2-Clause
// The decoder object: one zero-filled block per stream, beginning with the
// interface block through which every exported function reaches it. It is
// made of the records of the subsystems below: the header record and the
// bit reader (bitstream/), the held-back PCM and the synthesis history
// (synthesis/).
#ifndef RO3DIZOREV_AUDIO_STREAM_H
#define RO3DIZOREV_AUDIO_STREAM_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "bitstream/bit_reader.h"
#include "ro3dizorev.h"
#include "synthesis/pcm_output.h"

struct stage_window;

// A stage consumes bytes from the front of the window (advancing `data`,
// lowering `count` by the same) and returns its request: a positive byte
// count it wants offered next time, or 0 or less to end the push.
typedef int32_t (*stage_function)(stage_window* window);

// The bytes offered to the current stage. Between pushes it describes the
// held bytes, which always lie inside staging_area.
struct stage_window {
    const uint8_t* data;
    int32_t count;
    uint32_t pad_count;      // zero bytes the last flush appended; 0 after a push with data
    audio_stream* owner;
    stage_function stage;
};

enum : uint32_t {
    staging_area_bytes = 4096,
};

struct audio_stream {
    audio_interface interface_block;
    int32_t bytes_wanted;            // see push_bytes
    uint8_t* staging_buffer;         // start of staging_area
    uint32_t staging_capacity;       // 4096
    struct stage_window stage_window;
    pcm_output_desc* output_desc;    // the current decode call's descriptor; null until the first
    struct audio_header audio_header;
    audio_allocate_function allocate_fn;
    audio_release_function release_fn;
    uint32_t mute_flag;              // the current frame is output as silence
    uint32_t crc_error_count;        // over the object's whole life; the low half of the CRC failures
    uint32_t samples_written;        // samples stored in the caller's buffer during this decode call
    uint32_t state_word;             // bit 0 only
    struct bit_reader bit_reader;
    struct pcm_overflow held_pcm;
    double synthesis_history[2][1024];  // per channel a circle of 16 slots of 32 in the first 512
    uint32_t pes_packet_length;
    uint32_t pes_header_data_length;
    uint32_t pes_header_size;
    uint32_t pes_skip;
    uint32_t pes_in_packet;
    uint8_t staging_area[staging_area_bytes];
    // The counts get_audio_statistics reports, over the object's whole life
    // like crc_error_count: only creation sets them (to 0). They come after
    // everything else so that the members above keep their places.
    uint32_t crc_error_count_high;   // CRC failures beyond crc_error_count's 32 bits, in units of 2^32
    uint64_t frames_output;          // frames decode_frame produced, muted ones included
    uint64_t frames_muted;           // of these, frames output as silence for damage
    uint64_t refused_header_count;   // header words refused and output as a frame of silence
    uint64_t overlong_frame_count;   // frames whose audio data needs more bits than they have
    // Configuration, kept by every reset: first headers of ID 0 (MPEG-2 at
    // low sampling frequencies) are accepted; AUDIO_CTL_ACCEPT_LSF.
    uint32_t accept_lsf;
};

inline audio_stream* stream_of(audio_interface* block)
{
    return block->owner;
}

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(audio_interface) == 56, "interface block is 14 words");
static_assert(offsetof(audio_interface, push) == 3 * 4, "push is word 3");
static_assert(offsetof(audio_interface, control) == 5 * 4, "control is word 5");
static_assert(offsetof(audio_interface, noop) == 7 * 4, "noop is word 7");
static_assert(offsetof(audio_interface, release) == 8 * 4, "release is word 8");
static_assert(offsetof(audio_interface, owner) == 13 * 4, "owner is word 13");
static_assert(sizeof(pcm_output_desc) == 8, "output descriptor is two words");
static_assert(sizeof(stage_window) == 20, "stage window is five words");
static_assert(std::is_pointer<decltype(audio_header::alloc_table)>::value && sizeof(audio_header::alloc_table) == 4,
              "alloc_table is the table's 32-bit address");
#endif
static_assert(sizeof(audio_header) == 104, "header record is 26 four-byte fields");
static_assert(offsetof(audio_header, alloc_table) == 23 * 4, "alloc_table is field 23");
static_assert(offsetof(audio_header, sblimit) == 25 * 4, "sblimit is field 25");
static_assert(offsetof(audio_stream, interface_block) == 0, "the object begins with its interface block");

#endif

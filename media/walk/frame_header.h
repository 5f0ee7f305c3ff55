// SPDX-License-Identifier: BSD-2-Clause
// MPEG audio frame header words as the front end reads them: every field,
// the frame geometry they give, and which kind of audio they announce.
// Besides MPEG-1 and MPEG-2 at low sampling frequencies (16, 22.05 and 24
// kHz), whose Layers I and II the library decodes, MPEG 2.5 (below) and
// Layer III are recognised, so that a stream of them is refused by name
// instead of being decoded from a stray word inside its audio data.
#ifndef RO3DIZOREV_MEDIA_FRAME_HEADER_H
#define RO3DIZOREV_MEDIA_FRAME_HEADER_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "layers/alloc_tables.h"

namespace media {

enum class mpeg_version {
    mpeg1,   // ID 1
    mpeg2,   // ID 0: low sampling frequencies
    mpeg25,  // eleven sync bits only
};

// The fields of one frame header word and the frame geometry they give.
struct frame_header {
    uint32_t word = 0;
    mpeg_version version = mpeg_version::mpeg1;
    int id = 0;
    int layer_code = 0;
    int protection_bit = 0;
    int bitrate_index = 0;
    int sample_rate_index = 0;
    int padding_bit = 0;
    int private_bit = 0;
    int mode = 0;
    int mode_extension = 0;
    int copyright = 0;
    int original_copy = 0;
    int emphasis = 0;

    int layer = 0;             // 1, 2 or 3
    int sample_rate = 0;       // Hz
    int bitrate = 0;           // kbit/s; 500 for free format
    int channels = 0;
    int samples_per_frame = 0; // per channel
    int frame_bytes = 0;       // header, check word and padding included; nominal in free format
    int slot_bytes = 0;        // 4 in Layer I, else 1
    int sblimit = 0;
    int jsbound = 0;
    const alloc_row* table = nullptr;  // the allocation table of sblimit: MPEG-1 Layers II and III only
};

// Any header word that a stream can have: MPEG-1, MPEG-2 or MPEG 2.5, every
// layer. False for the reserved version, layer code 0, sampling-frequency
// index 3 and bitrate index 15, which no stream has.
bool parse_any_header(uint32_t word, frame_header* header);

// The header that starts a stream in the library, which the front end asks
// to accept MPEG-2 at low sampling frequencies too: MPEG-1 or MPEG-2, a
// layer, a sampling frequency and a bitrate index other than 15. False when
// refused.
bool parse_first_header(uint32_t word, frame_header* header);

// A later header: accepted only with the ID, layer and sampling frequency
// of the stream's first header, as the library does.
bool parse_follow_up_header(uint32_t word, const frame_header& first, frame_header* header);

// Whether two headers can belong to one stream: the same version, layer and
// sampling frequency.
bool same_stream_kind(const frame_header& a, const frame_header& b);

// Whether the library decodes a stream that starts with this header:
// Layer I or Layer II of MPEG-1 or of MPEG-2 at low sampling frequencies.
bool is_decoded_kind(const frame_header& h);

// Why a stream that starts with this header is not decoded, in the tool's
// words; empty for the decoded kinds.
std::string refusal_reason(const frame_header& h);

// Why the library refuses a later header word of a stream, for the report
// of muted frames.
enum class refused_word {
    another_version,      // an MPEG-2 header in an MPEG-1 stream
    another_layer,
    another_sample_rate,
    reserved_value,       // layer code 0, sampling-frequency index 3, bitrate index 15
};

refused_word why_refused(uint32_t word, const frame_header& first);

// The 32-bit word at `at`, most significant byte first; bytes beyond `size` read as 0.
uint32_t word_at(const uint8_t* bytes, size_t size, size_t at);

}  // namespace media

#endif

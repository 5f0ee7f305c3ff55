// SPDX-License-Identifier: BSD-2-Clause
// The fields, the tables of MPEG-1 and of MPEG-2 at low sampling
// frequencies and the frame geometry come from the library's sources. The
// front end keeps only what the library never parses: the version bits
// beside the eleven-bit sync and the sampling frequencies of MPEG 2.5.
#include "walk/frame_header.h"

#include "bitstream/header_fields.h"
#include "bitstream/header_tables.h"
#include "walk/frame_tables.h"

namespace media {

// Reads the fields first, turns away the forbidden values, then derives the rates and geometry
// from what is left. Work goes on in a local copy, so *header keeps its old contents whenever the
// result is false.
bool parse_any_header(uint32_t w, frame_header* header)
{
    // Eleven sync bits, then two version bits: 11 MPEG-1, 10 MPEG-2, 00 MPEG 2.5.
    if ((w & 0xFFE00000u) != 0xFFE00000u)
        return false;
    frame_header f;
    f.word = w;
    // Bits 20 and 19 as one number; 1 is the reserved version. A word starting 0xFFFD gives 3,
    // MPEG-1, and one starting 0xFFE3 gives 0, MPEG 2.5.
    switch (header_field(w, 20, 19)) {
    case 3: f.version = mpeg_version::mpeg1; break;
    case 2: f.version = mpeg_version::mpeg2; break;
    case 0: f.version = mpeg_version::mpeg25; break;
    default: return false;
    }
    f.id = header_id(w);
    f.layer_code = header_layer_code(w);
    f.protection_bit = header_protection_bit(w);
    f.bitrate_index = header_bitrate_index(w);
    f.sample_rate_index = header_sample_rate_index(w);
    f.padding_bit = header_padding_bit(w);
    f.private_bit = header_private_bit(w);
    f.mode = header_mode(w);
    f.mode_extension = header_mode_extension(w);
    f.copyright = header_copyright(w);
    f.original_copy = header_original_copy(w);
    f.emphasis = header_emphasis(w);
    // Must stay ahead of the table lookups: layer code 0 would become layer 4 and pick a fourth
    // bitrate row.
    if (f.layer_code == 0 || f.sample_rate_index == 3 || f.bitrate_index == 15)
        return false;

    const bool mpeg1 = f.version == mpeg_version::mpeg1;
    // The code counts down: 3 is Layer I, 2 is Layer II, 1 is Layer III.
    f.layer = 4 - f.layer_code;
    // Chosen by version, since the ID bit is 0 for both MPEG-2 and MPEG 2.5. The bitrates below
    // need only the split between MPEG-1 and the rest.
    f.sample_rate = mpeg1 ? sample_rate_table[f.sample_rate_index]
                          : f.version == mpeg_version::mpeg2 ? lsf_sample_rate_table[f.sample_rate_index]
                                                             : mpeg25_sample_rate_table[f.sample_rate_index];
    f.bitrate = mpeg1 ? bitrate_table[f.layer - 1][f.bitrate_index] : lsf_bitrate_table[f.layer - 1][f.bitrate_index];
    const frame_geometry g =
        frame_geometry_of(f.id, f.layer, static_cast<uint32_t>(f.bitrate), static_cast<uint32_t>(f.sample_rate),
                          static_cast<uint32_t>(f.padding_bit), f.mode, f.mode_extension);
    f.channels = g.channels;
    f.samples_per_frame = g.samples_per_frame;
    f.frame_bytes = g.frame_bytes;
    f.slot_bytes = f.layer == 1 ? 4 : 1;
    f.sblimit = g.sblimit;
    f.jsbound = g.jsbound;
    if (f.layer == 2)
        f.table = mpeg1 ? alloc_table_with_sblimit(f.sblimit) : alloc_table_lsf;
    *header = f;
    return true;
}

bool parse_first_header(uint32_t word, frame_header* header)
{
    frame_header h;
    if (!parse_any_header(word, &h) || h.version == mpeg_version::mpeg25)
        return false;
    *header = h;
    return true;
}

// Compares with the stream's first header, not the previous one; bitrate, padding and mode are not
// passed to the comparison. The second parse fills in the fields.
bool parse_follow_up_header(uint32_t word, const frame_header& first, frame_header* header)
{
    if (follow_up_verdict_of(word, first.id, first.layer_code, first.sample_rate_index) != follow_up_verdict::accepted)
        return false;
    return parse_first_header(word, header);
}

bool same_stream_kind(const frame_header& a, const frame_header& b)
{
    // The index means nothing without the version: 0 is 44100 Hz in MPEG-1 but 22050 Hz in MPEG-2.
    return a.version == b.version && a.layer_code == b.layer_code && a.sample_rate_index == b.sample_rate_index;
}

bool is_decoded_kind(const frame_header& h)
{
    return h.version != mpeg_version::mpeg25 && h.layer <= 2;
}

// Must stay in step with is_decoded_kind: the text is empty exactly where that returns true.
std::string refusal_reason(const frame_header& h)
{
    switch (h.version) {
    case mpeg_version::mpeg1:
        return h.layer == 3 ? "Layer III is recognised but not decoded" : "";
    case mpeg_version::mpeg2:
        return h.layer == 3 ? "MPEG-2 low-sampling-frequency Layer III (" + std::to_string(h.sample_rate) +
                                  " Hz) is recognised but not decoded"
                            : "";
    case mpeg_version::mpeg25:
        return "MPEG 2.5 audio (" + std::to_string(h.sample_rate) + " Hz) is recognised but not decoded";
    }
    return "";
}

refused_word why_refused(uint32_t w, const frame_header& first)
{
    switch (follow_up_verdict_of(w, first.id, first.layer_code, first.sample_rate_index)) {
    case follow_up_verdict::another_version: return refused_word::another_version;
    case follow_up_verdict::another_layer: return refused_word::another_layer;
    case follow_up_verdict::another_sample_rate: return refused_word::another_sample_rate;
    // No separate reason exists for these, so all three are reported as reserved_value.
    case follow_up_verdict::accepted:
    case follow_up_verdict::reserved_layer:
    case follow_up_verdict::reserved_value: break;
    }
    return refused_word::reserved_value;
}

// With only FF FD left, the word is 0xFFFD0000; the scanner relies on this for a header cut off by
// the stream's end.
uint32_t word_at(const uint8_t* bytes, size_t size, size_t at)
{
    uint32_t w = 0;
    for (size_t i = at; i < at + 4; ++i)
        w = (w << 8) | (i < size ? bytes[i] : 0u);
    return w;
}

}  // namespace media

// SPDX-License-Identifier: BSD-2-Clause
// The fields of an MPEG audio frame header word and the frame geometry they
// give, for the library and for the front end's frame walk alike.
//
// A header word is the four bytes from the sync word on, most significant
// first: 12 sync bits (11 in MPEG 2.5), ID, layer code, protection bit,
// bitrate index, sampling-frequency index, padding, private bit, mode, mode
// extension, copyright, original, emphasis.
#ifndef RO3DIZOREV_HEADER_FIELDS_H
#define RO3DIZOREV_HEADER_FIELDS_H

#include <cstdint>

#include "bitstream/header_tables.h"

// Bits hi..lo of the word, hi >= lo.
inline int32_t header_field(uint32_t word, int32_t hi, int32_t lo)
{
    return static_cast<int32_t>((word >> lo) & ((1u << (hi - lo + 1)) - 1));
}

inline int32_t header_id(uint32_t w) { return header_field(w, 19, 19); }
inline int32_t header_layer_code(uint32_t w) { return header_field(w, 18, 17); }  // 3 = Layer I, 0 reserved
inline int32_t header_protection_bit(uint32_t w) { return header_field(w, 16, 16); }  // 0: a check word follows
inline int32_t header_bitrate_index(uint32_t w) { return header_field(w, 15, 12); }  // 0 free format, 15 forbidden
inline int32_t header_sample_rate_index(uint32_t w) { return header_field(w, 11, 10); }  // 3 reserved
inline int32_t header_padding_bit(uint32_t w) { return header_field(w, 9, 9); }
inline int32_t header_private_bit(uint32_t w) { return header_field(w, 8, 8); }
inline int32_t header_mode(uint32_t w) { return header_field(w, 7, 6); }  // 1 joint stereo, 3 single channel
inline int32_t header_mode_extension(uint32_t w) { return header_field(w, 5, 4); }
inline int32_t header_copyright(uint32_t w) { return header_field(w, 3, 3); }
inline int32_t header_original_copy(uint32_t w) { return header_field(w, 2, 2); }
inline int32_t header_emphasis(uint32_t w) { return header_field(w, 1, 0); }

// Frame length in bytes, header and padding included, with truncating
// division; bitrate in kbit/s, sampling rate in Hz. Layer I counts in slots
// of four bytes.
inline uint32_t frame_bytes_l1(uint32_t bitrate, uint32_t sample_rate, uint32_t padding)
{
    return 4 * (12000 * bitrate / sample_rate + padding);
}

inline uint32_t frame_bytes_l2(uint32_t bitrate, uint32_t sample_rate, uint32_t padding)
{
    return 144000 * bitrate / sample_rate + padding;
}

// The most bits a frame's side information can take after its header word:
// a check word, the allocations of 32 subbands of two channels (4 bits
// each in Layer I) and, in Layer II, their selection information.
constexpr int32_t largest_side_information_bits = 16 + 2 * 32 * (4 + 2);

// The Layer II allocation table of a frame, named by its subband limit (27,
// 30, 8 or 12): chosen from the sampling rate in Hz and the bitrate per
// channel in kbit/s.
inline int32_t layer2_sblimit(int32_t sample_rate, uint32_t bitrate_per_channel)
{
    const uint32_t p = bitrate_per_channel;
    const bool at_48k = sample_rate == 48000;
    if ((at_48k && p >= 56) || (!at_48k && p >= 56 && p <= 80))
        return 27;
    if (!at_48k && p >= 96)
        return 30;
    if (sample_rate == 32000 || p > 48)
        return 12;
    return 8;
}

// What the fields make of an MPEG-1 frame (Layer III takes Layer II's
// length and table choice here).
struct frame_geometry {
    int32_t channels;
    int32_t samples_per_frame;  // per channel
    int32_t frame_bytes;        // header, check word and padding included
    int32_t sblimit;            // the subbands that carry audio data (Layer II: the table's limit)
    int32_t jsbound;            // the first subband of the joint-stereo region; sblimit where there is none
};

// `bitrate` in kbit/s, `sample_rate` in Hz; `mode` and `mode_extension` as the fields give them.
inline frame_geometry mpeg1_frame_geometry(int32_t layer, uint32_t bitrate, uint32_t sample_rate, uint32_t padding,
                                           int32_t mode, int32_t mode_extension)
{
    frame_geometry g;
    g.channels = mode == 3 ? 1 : 2;
    if (layer == 1) {
        g.samples_per_frame = 384;
        g.sblimit = 32;
        g.frame_bytes = static_cast<int32_t>(frame_bytes_l1(bitrate, sample_rate, padding));
    } else {
        g.samples_per_frame = 1152;
        g.frame_bytes = static_cast<int32_t>(frame_bytes_l2(bitrate, sample_rate, padding));
        g.sblimit = layer2_sblimit(static_cast<int32_t>(sample_rate), bitrate / static_cast<uint32_t>(g.channels));
    }
    g.jsbound = mode == 1 ? jsbound_table[mode_extension] : g.sblimit;
    return g;
}

// The same for either ID: at the low sampling frequencies (ID 0, also MPEG
// 2.5) Layer II has one table of 30 subbands, and Layer III frames half as
// many samples.
inline frame_geometry frame_geometry_of(int32_t id, int32_t layer, uint32_t bitrate, uint32_t sample_rate,
                                        uint32_t padding, int32_t mode, int32_t mode_extension)
{
    frame_geometry g = mpeg1_frame_geometry(layer, bitrate, sample_rate, padding, mode, mode_extension);
    if (id == 1 || layer == 1)
        return g;
    g.sblimit = 30;
    g.jsbound = mode == 1 ? jsbound_table[mode_extension] : g.sblimit;
    if (layer == 3) {
        g.samples_per_frame = 576;
        g.frame_bytes = static_cast<int32_t>(72000 * bitrate / sample_rate + padding);
    }
    return g;
}

// Whether a later header word belongs to a stream whose first header had
// these ID, layer code and sampling-frequency index, and where it does not,
// the first field that says so, in the order the fields are checked.
enum class follow_up_verdict {
    accepted,
    another_version,      // another ID
    reserved_layer,       // layer code 0
    another_layer,
    reserved_value,       // sampling-frequency index 3 or bitrate index 15
    another_sample_rate,
};

inline follow_up_verdict follow_up_verdict_of(uint32_t w, int32_t first_id, int32_t first_layer_code,
                                              int32_t first_sample_rate_index)
{
    if (header_id(w) != first_id)
        return follow_up_verdict::another_version;
    const int32_t layer_code = header_layer_code(w);
    if (layer_code == 0)
        return follow_up_verdict::reserved_layer;
    if (layer_code != first_layer_code)
        return follow_up_verdict::another_layer;
    const int32_t rate_index = header_sample_rate_index(w);
    if (rate_index == 3 || header_bitrate_index(w) == 15)
        return follow_up_verdict::reserved_value;
    if (rate_index != first_sample_rate_index)
        return follow_up_verdict::another_sample_rate;
    return follow_up_verdict::accepted;
}

#endif

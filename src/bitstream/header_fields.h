// The fields of an MPEG audio frame header word and the frame geometry they
// give. Only <cstdint>: the command-line tool compiles the same facts for its
// own frame walk.
//
// A header word is the four bytes from the sync word on, most significant
// first: 12 sync bits (11 in MPEG 2.5), ID, layer code, protection bit,
// bitrate index, sampling-frequency index, padding, private bit, mode, mode
// extension, copyright, original, emphasis.
#ifndef RO3DIZOREV_HEADER_FIELDS_H
#define RO3DIZOREV_HEADER_FIELDS_H

#include <cstdint>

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

#endif

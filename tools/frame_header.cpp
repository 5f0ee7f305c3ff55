/*
 * Turns 32-bit MPEG audio header words into frame_header values and sorts out which of them belong
 * to a stream. parse_any_header does the decoding; the stricter parsers call it and then narrow
 * the result, first to MPEG-1 and then to the kind of the stream's first header. For words that do
 * not pass, refusal_reason and why_refused give the cause. The functions share no changing state,
 * and the parsers write to their output only when they return true.
 */
#include "frame_header.h"

namespace tool {

namespace {

// Bits hi down to lo of w, both included, with bit 0 the lowest: field(0xFFFD8400, 15, 12) is 8.
// The mask is built by a 32-bit shift, so a field must be narrower than 32 bits.
int field(uint32_t w, int hi, int lo)
{
    return static_cast<int>((w >> lo) & ((1u << (hi - lo + 1)) - 1));
}

const int jsbound_table[4] = {4, 8, 12, 16};

}  // namespace

bool parse_any_header(uint32_t w, frame_header* header)
{
    // Eleven sync bits, then two version bits: 11 MPEG-1, 10 MPEG-2, 00 MPEG 2.5.
    if ((w & 0xFFE00000u) != 0xFFE00000u)
        return false;
    frame_header f;
    f.word = w;
    switch (field(w, 20, 19)) {
    case 3: f.version = mpeg_version::mpeg1; break;
    case 2: f.version = mpeg_version::mpeg2; break;
    case 0: f.version = mpeg_version::mpeg25; break;
    default: return false;
    }
    f.id = field(w, 19, 19);
    f.layer_code = field(w, 18, 17);
    f.protection_bit = field(w, 16, 16);
    f.bitrate_index = field(w, 15, 12);
    f.sample_rate_index = field(w, 11, 10);
    f.padding_bit = field(w, 9, 9);
    f.private_bit = field(w, 8, 8);
    f.mode = field(w, 7, 6);
    f.mode_extension = field(w, 5, 4);
    f.copyright = field(w, 3, 3);
    f.original_copy = field(w, 2, 2);
    f.emphasis = field(w, 1, 0);
    // These values must be refused before the lookups below: layer code 0 would make layer 4, and
    // the reserved indexes have no rate to look up. Bitrate index 0, free format, is let through.
    if (f.layer_code == 0 || f.sample_rate_index == 3 || f.bitrate_index == 15)
        return false;

    const bool mpeg1 = f.version == mpeg_version::mpeg1;
    f.layer = 4 - f.layer_code;
    f.sample_rate = mpeg1 ? sample_rate_table[f.sample_rate_index]
                          : f.version == mpeg_version::mpeg2 ? lsf_sample_rate_table[f.sample_rate_index]
                                                             : mpeg25_sample_rate_table[f.sample_rate_index];
    f.bitrate = mpeg1 ? bitrate_table[f.layer - 1][f.bitrate_index] : lsf_bitrate_table[f.layer - 1][f.bitrate_index];
    f.channels = f.mode == 3 ? 1 : 2;
    const uint32_t bitrate = static_cast<uint32_t>(f.bitrate);
    const uint32_t rate = static_cast<uint32_t>(f.sample_rate);
    const uint32_t padding = static_cast<uint32_t>(f.padding_bit);
    if (f.layer == 1) {
        f.samples_per_frame = 384;
        f.slot_bytes = 4;
        f.sblimit = 32;
        f.frame_bytes = static_cast<int>(4 * (12000 * bitrate / rate + padding));
    } else if (f.layer == 3 && !mpeg1) {
        f.samples_per_frame = 576;
        f.slot_bytes = 1;
        f.frame_bytes = static_cast<int>(72000 * bitrate / rate + padding);
    } else {
        f.samples_per_frame = 1152;
        f.slot_bytes = 1;
        // 1152 samples are 144 bytes for each bit per sample, and the bitrate is in kbit/s, hence
        // 144000. At 192 kbit/s and 44100 Hz this gives 626 bytes, or 627 with padding.
        f.frame_bytes = static_cast<int>(144000 * bitrate / rate + padding);
        if (mpeg1) {
            // The table depends on the bitrate of one channel: 192 kbit/s in two channels is
            // looked up as 96.
            f.table = &layer2_table_for(f.sample_rate, f.bitrate / f.channels);
            f.sblimit = f.table->sblimit;
        }
    }
    // Subbands from jsbound up share their allocation in joint stereo; mode extension 2 puts the
    // bound at 12. In other modes it equals sblimit, so no subband is shared.
    f.jsbound = f.mode == 1 ? jsbound_table[f.mode_extension] : f.sblimit;
    *header = f;
    return true;
}

bool parse_first_header(uint32_t word, frame_header* header)
{
    frame_header h;
    // Layer III passes here as long as it is MPEG-1; is_decoded_kind is the test that excludes it.
    if (!parse_any_header(word, &h) || h.version != mpeg_version::mpeg1)
        return false;
    *header = h;
    return true;
}

bool parse_follow_up_header(uint32_t word, const frame_header& first, frame_header* header)
{
    frame_header h;
    if (!parse_first_header(word, &h) || !same_stream_kind(h, first))
        return false;
    *header = h;
    return true;
}

bool same_stream_kind(const frame_header& a, const frame_header& b)
{
    // Bitrate, padding and channel mode are left out because they may change from frame to frame
    // within a stream.
    return a.version == b.version && a.layer_code == b.layer_code && a.sample_rate_index == b.sample_rate_index;
}

bool is_decoded_kind(const frame_header& h)
{
    return h.version == mpeg_version::mpeg1 && h.layer <= 2;
}

std::string refusal_reason(const frame_header& h)
{
    switch (h.version) {
    case mpeg_version::mpeg1:
        return h.layer == 3 ? "Layer III is recognised but not decoded" : "";
    case mpeg_version::mpeg2:
        return "MPEG-2 low-sampling-frequency audio (" + std::to_string(h.sample_rate) +
               " Hz) is recognised but not decoded";
    case mpeg_version::mpeg25:
        return "MPEG 2.5 audio (" + std::to_string(h.sample_rate) + " Hz) is recognised but not decoded";
    }
    return "";
}

// Expects a word that was already refused as a follow-up to first. The first difference found
// decides, so a word that differs in both version and layer is reported as another_version.
refused_word why_refused(uint32_t w, const frame_header& first)
{
    if (field(w, 19, 19) != first.id)
        return refused_word::another_version;
    const int layer_code = field(w, 18, 17);
    // Tested before the comparison, which would otherwise report the reserved code as another
    // layer.
    if (layer_code == 0)
        return refused_word::reserved_value;
    if (layer_code != first.layer_code)
        return refused_word::another_layer;
    const int rate_index = field(w, 11, 10);
    if (rate_index == 3 || field(w, 15, 12) == 15)
        return refused_word::reserved_value;
    return rate_index != first.sample_rate_index ? refused_word::another_sample_rate : refused_word::reserved_value;
}

// Reads four bytes, most significant first, with zeros for those past the end: if only FF FD
// remain at `at`, the word is 0xFFFD0000.
uint32_t word_at(const uint8_t* bytes, size_t size, size_t at)
{
    uint32_t w = 0;
    for (size_t i = at; i < at + 4; ++i)
        w = (w << 8) | (i < size ? bytes[i] : 0u);
    return w;
}

}  // namespace tool

// SPDX-License-Identifier: BSD-2-Clause
#include "bitstream/frame_header.h"

#include "bitstream/header_fields.h"
#include "bitstream/header_tables.h"

int32_t parse_frame_header(audio_header* h, uint32_t w, int32_t first, int32_t accept_lsf)
{
    // An all-zero word is refused before anything is stored, so the record stays untouched.
    if (w == 0)
        return 1;

    if (first) {
        h->id = header_id(w);
        if (h->id == 0 && !accept_lsf)
            return 1;
        h->layer_code = header_layer_code(w);
        if (h->layer_code == 0)
            return 1;
        h->protection_bit = header_protection_bit(w);
        h->bitrate_index = header_bitrate_index(w);
        h->sample_rate_index = header_sample_rate_index(w);
        // Either index would break the lookups below: rate index 3 yields 0 Hz, a zero divisor in
        // the frame length, and bitrate index 15 lies past the 15 entries of a row.
        if (h->sample_rate_index == 3 || h->bitrate_index == 15)
            return 1;
        h->private_bit = header_private_bit(w);
        h->mode = header_mode(w);
        h->padding_bit = header_padding_bit(w);
        // Codes 3, 2 and 1 become Layers I, II and III. This is stored only once every check has
        // passed, so a refused first header leaves the previous layer in place, which the
        // comparison for later headers relies on.
        h->layer = 4 - h->layer_code;
    } else {
        const follow_up_verdict v = follow_up_verdict_of(w, h->id, h->layer_code, h->sample_rate_index);
        // A record whose last first header was refused after its layer code
        // was stored (for its bitrate index 15) has no layer of that code to
        // decode with: nothing is accepted until a first header is.
        if ((h->id == 0 && !accept_lsf) || v == follow_up_verdict::another_version || v == follow_up_verdict::reserved_layer ||
            v == follow_up_verdict::another_layer || h->layer != 4 - header_layer_code(w))
            return 1;
        // The protection bit and the bitrate index are taken before the
        // sampling frequency is checked.
        h->protection_bit = header_protection_bit(w);
        h->bitrate_index = header_bitrate_index(w);
        // Only a reserved value or another sampling frequency can still be the verdict here. The
        // two fields just stored then keep the refused header's values, while the derived fields
        // below stay as they were.
        if (v != follow_up_verdict::accepted)
            return 1;
        h->private_bit = header_private_bit(w);
        h->padding_bit = header_padding_bit(w);
        h->mode = header_mode(w);
    }

    h->copyright = header_copyright(w);
    h->original_copy = header_original_copy(w);
    h->header_word = w;
    h->mode_extension = header_mode_extension(w);
    h->emphasis = header_emphasis(w);
    const bool mpeg1 = h->id == 1;
    h->sample_rate = (mpeg1 ? sample_rate_table : lsf_sample_rate_table)[h->sample_rate_index];
    h->bitrate = (mpeg1 ? bitrate_table : lsf_bitrate_table)[h->layer - 1][h->bitrate_index];
    h->channels = h->mode == 3 ? 1 : 2;
    // For example, Layer II at 192 kbit/s and 44100 Hz without padding gives 144000 * 192 / 44100
    // = 626 bytes. In joint stereo that is 96 kbit/s per channel, so sblimit is 30, and mode
    // extension 1 sets jsbound to 8.
    const frame_geometry g =
        frame_geometry_of(h->id, h->layer, static_cast<uint32_t>(h->bitrate), static_cast<uint32_t>(h->sample_rate),
                          static_cast<uint32_t>(h->padding_bit), h->mode, h->mode_extension);
    h->samples_per_frame = g.samples_per_frame;
    h->frame_bytes = g.frame_bytes;
    h->sblimit = g.sblimit;
    h->jsbound = g.jsbound;
    return 0;
}

int32_t prepare_output_format(audio_header* h)
{
    // Cleared first, so that a refused Layer III leaves the output marked not ready, although the
    // format fields are filled in by then.
    h->output_ready = 0;
    h->bits_per_sample = 16;
    h->channels = h->mode == 3 ? 1 : 2;
    // Two bytes per 16-bit sample: 4 for two channels, 2 for one.
    h->bytes_per_sample_frame = 2 * h->channels;
    if (h->layer > 2)
        return 1;
    h->output_ready = 1;
    return 0;
}

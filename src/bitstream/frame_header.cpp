/*
 * Turns a header word into the record the decoder works from, in two steps: the raw fields are
 * checked and stored, then rates, frame length and subband limits are derived from them. A first
 * header sets the identity of the stream, and later ones are compared with it. The output format
 * is filled in separately, from the mode and layer an accepted header has left in the record.
 */
#include "bitstream/frame_header.h"

#include "bitstream/header_fields.h"
#include "bitstream/header_tables.h"

int32_t parse_frame_header(audio_header* h, uint32_t w, int32_t first)
{
    if (w == 0)
        return 1;

    if (first) {
        h->id = header_id(w);
        if (h->id == 0)
            return 1;
        h->layer_code = header_layer_code(w);
        if (h->layer_code == 0)
            return 1;
        h->protection_bit = header_protection_bit(w);
        h->bitrate_index = header_bitrate_index(w);
        h->sample_rate_index = header_sample_rate_index(w);
        if (h->sample_rate_index == 3 || h->bitrate_index == 15)
            return 1;
        h->private_bit = header_private_bit(w);
        h->mode = header_mode(w);
        h->padding_bit = header_padding_bit(w);
        // Layer codes run backwards: 3 is Layer I, 1 is Layer III.
        h->layer = 4 - h->layer_code;
    } else {
        const int32_t id = header_id(w);
        const int32_t layer_code = header_layer_code(w);
        // A record whose last first header was refused after its layer code
        // was stored (for its bitrate index 15) has no layer of that code to
        // decode with: nothing is accepted until a first header is.
        if (id == 0 || id != h->id || layer_code == 0 || layer_code != h->layer_code || h->layer != 4 - layer_code)
            return 1;
        h->protection_bit = header_protection_bit(w);
        h->bitrate_index = header_bitrate_index(w);
        // Held in a local until compared, so a refused word cannot replace the stream's
        // sampling-frequency index.
        const int32_t sample_rate_index = header_sample_rate_index(w);
        if (sample_rate_index == 3 || sample_rate_index != h->sample_rate_index || h->bitrate_index == 15)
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
    h->sample_rate = sample_rate_table[h->sample_rate_index];
    // The checks above keep both indexes inside the table: layer 1 to 3, bitrate index 0 to 14.
    h->bitrate = bitrate_table[h->layer - 1][h->bitrate_index];
    h->channels = h->mode == 3 ? 1 : 2;

    const uint32_t bitrate = static_cast<uint32_t>(h->bitrate);
    const uint32_t sample_rate = static_cast<uint32_t>(h->sample_rate);
    const uint32_t padding = static_cast<uint32_t>(h->padding_bit);
    if (h->layer == 1) {
        h->samples_per_frame = 384;
        h->sblimit = 32;
        h->frame_bytes = static_cast<int32_t>(frame_bytes_l1(bitrate, sample_rate, padding));
    } else {
        h->samples_per_frame = 1152;
        // At 192 kbit/s and 44100 Hz this gives 626 bytes, or 627 with padding.
        h->frame_bytes = static_cast<int32_t>(frame_bytes_l2(bitrate, sample_rate, padding));
        h->sblimit = layer2_sblimit(h->sample_rate, bitrate / static_cast<uint32_t>(h->channels));
    }
    // Outside joint stereo the bound equals sblimit, so no subband is shared; sblimit must
    // therefore be set first.
    h->jsbound = h->mode == 1 ? jsbound_table[h->mode_extension] : h->sblimit;
    return 0;
}

int32_t prepare_output_format(audio_header* h)
{
    // Cleared first, so that a refused Layer III leaves it 0 although the sizes below are filled
    // in.
    h->output_ready = 0;
    h->bits_per_sample = 16;
    h->channels = h->mode == 3 ? 1 : 2;
    h->bytes_per_sample_frame = 2 * h->channels;
    if (h->layer > 2)
        return 1;
    h->output_ready = 1;
    return 0;
}

#include "bitstream/frame_header.h"

#include "bitstream/header_tables.h"
#include "interface/audio_stream.h"
#include "layers/alloc_tables.h"

namespace {

inline int32_t field(uint32_t w, int hi, int lo)
{
    return static_cast<int32_t>((w >> lo) & ((1u << (hi - lo + 1)) - 1));
}

// The Layer II table and subband limit, chosen from the bitrate per channel.
void choose_alloc_table(audio_header* h)
{
    const uint32_t per_channel = static_cast<uint32_t>(h->bitrate) / static_cast<uint32_t>(h->channels);
    const bool at_48k = h->sample_rate == 48000;
    if ((at_48k && per_channel >= 56) || (!at_48k && per_channel >= 56 && per_channel <= 80))
        set_alloc_table(h, alloc_table_27, 27);
    else if (!at_48k && per_channel >= 96)
        set_alloc_table(h, alloc_table_30, 30);
    else if (h->sample_rate == 32000 || per_channel > 48)
        set_alloc_table(h, alloc_table_12, 12);
    else
        set_alloc_table(h, alloc_table_8, 8);
}

}  // namespace

int32_t parse_frame_header(audio_stream* decoder, uint32_t w, int32_t first)
{
    audio_header* h = &decoder->audio_header;
    if (w == 0)
        return 1;

    if (first) {
        h->id = field(w, 19, 19);
        if (h->id == 0)
            return 1;
        h->layer_code = field(w, 18, 17);
        if (h->layer_code == 0)
            return 1;
        h->protection_bit = field(w, 16, 16);
        h->bitrate_index = field(w, 15, 12);
        h->sample_rate_index = field(w, 11, 10);
        if (h->sample_rate_index == 3 || h->bitrate_index == 15)
            return 1;
        h->private_bit = field(w, 8, 8);
        h->mode = field(w, 7, 6);
        h->padding_bit = field(w, 9, 9);
        h->layer = 4 - h->layer_code;
    } else {
        const int32_t id = field(w, 19, 19);
        const int32_t layer_code = field(w, 18, 17);
        // A record whose last first header was refused after its layer code
        // was stored (for its bitrate index 15) has no layer of that code to
        // decode with: nothing is accepted until a first header is.
        if (id == 0 || id != h->id || layer_code == 0 || layer_code != h->layer_code || h->layer != 4 - layer_code)
            return 1;
        h->protection_bit = field(w, 16, 16);
        h->bitrate_index = field(w, 15, 12);
        const int32_t sample_rate_index = field(w, 11, 10);
        if (sample_rate_index == 3 || sample_rate_index != h->sample_rate_index || h->bitrate_index == 15)
            return 1;
        h->private_bit = field(w, 8, 8);
        h->padding_bit = field(w, 9, 9);
        h->mode = field(w, 7, 6);
    }

    h->copyright = field(w, 3, 3);
    h->original_copy = field(w, 2, 2);
    h->header_word = w;
    h->mode_extension = field(w, 5, 4);
    h->emphasis = field(w, 1, 0);
    h->sample_rate = sample_rate_table[h->sample_rate_index];
    h->bitrate = bitrate_table[h->layer - 1][h->bitrate_index];
    h->channels = h->mode == 3 ? 1 : 2;

    const uint32_t bitrate = static_cast<uint32_t>(h->bitrate);
    const uint32_t sample_rate = static_cast<uint32_t>(h->sample_rate);
    const uint32_t padding = static_cast<uint32_t>(h->padding_bit);
    if (h->layer == 1) {
        h->samples_per_frame = 384;
        h->sblimit = 32;
        h->frame_bytes = static_cast<int32_t>(4 * (12000 * bitrate / sample_rate + padding));
    } else {
        h->samples_per_frame = 1152;
        h->frame_bytes = static_cast<int32_t>(144000 * bitrate / sample_rate + padding);
        choose_alloc_table(h);
    }
    h->jsbound = h->mode == 1 ? jsbound_table[h->mode_extension] : h->sblimit;
    decoder->mute_flag = 0;
    return 0;
}

int32_t prepare_output_format(audio_stream* decoder)
{
    audio_header* h = &decoder->audio_header;
    h->output_ready = 0;
    h->bits_per_sample = 16;
    h->channels = h->mode == 3 ? 1 : 2;
    h->bytes_per_sample_frame = 2 * h->channels;
    if (h->layer > 2)
        return 1;
    decoder->samples_written = 0;
    h->output_ready = 1;
    return 0;
}

uint32_t read_crc_word(audio_stream* decoder)
{
    return get_bits(&decoder->bit_reader, 16);
}

#include "layers/layer2.h"

#include "interface/audio_stream.h"
#include "layers/scalefactor_table.h"

void read_allocation_l2(audio_stream* decoder, int32_t allocation[2][32])
{
    const audio_header* h = &decoder->audio_header;
    const alloc_row* table = alloc_table_of(h);
    bit_reader* br = &decoder->bit_reader;
    const int32_t channels = h->channels;
    const int32_t sblimit = h->sblimit;
    // A bound above the subband limit (joint stereo with a small table) leaves
    // no shared region: those subbands have nbal 0 and stay unallocated.
    const int32_t bound = h->jsbound < sblimit ? h->jsbound : sblimit;
    for (int32_t sb = 0; sb < bound; ++sb) {
        const int32_t nbal = table[sb][0].bits;
        for (int32_t ch = 0; ch < channels; ++ch)
            allocation[ch][sb] = static_cast<int32_t>(get_bits(br, nbal));
    }
    for (int32_t sb = bound; sb < sblimit; ++sb) {
        const int32_t shared = static_cast<int32_t>(get_bits(br, table[sb][0].bits));
        allocation[0][sb] = shared;
        allocation[1][sb] = shared;
    }
    for (int32_t sb = sblimit; sb < 32; ++sb) {
        allocation[0][sb] = 0;
        allocation[1][sb] = 0;
    }
}

void read_scalefactors_l2(audio_stream* decoder, const int32_t allocation[2][32], int32_t scfsi[2][32],
                          int32_t scalefactor_index[2][3][32])
{
    const audio_header* h = &decoder->audio_header;
    bit_reader* br = &decoder->bit_reader;
    const int32_t channels = h->channels;
    const int32_t sblimit = h->sblimit;
    for (int32_t sb = 0; sb < sblimit; ++sb)
        for (int32_t ch = 0; ch < channels; ++ch)
            scfsi[ch][sb] = allocation[ch][sb] ? static_cast<int32_t>(get_bits(br, 2)) : 4;
    for (int32_t sb = sblimit; sb < 32; ++sb) {
        scfsi[0][sb] = 4;
        scfsi[1][sb] = 4;
    }

    for (int32_t sb = 0; sb < sblimit; ++sb) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            int32_t* part0 = &scalefactor_index[ch][0][sb];
            int32_t* part1 = &scalefactor_index[ch][1][sb];
            int32_t* part2 = &scalefactor_index[ch][2][sb];
            if (!allocation[ch][sb]) {
                *part0 = *part1 = *part2 = 63;
                continue;
            }
            const int32_t a = static_cast<int32_t>(get_bits(br, 6));
            switch (scfsi[ch][sb]) {
            case 0:
                *part0 = a;
                *part1 = static_cast<int32_t>(get_bits(br, 6));
                *part2 = static_cast<int32_t>(get_bits(br, 6));
                break;
            case 1:
                *part0 = *part1 = a;
                *part2 = static_cast<int32_t>(get_bits(br, 6));
                break;
            case 2:
                *part0 = *part1 = *part2 = a;
                break;
            default:
                *part0 = a;
                *part1 = *part2 = static_cast<int32_t>(get_bits(br, 6));
                break;
            }
        }
    }
    for (int32_t ch = 0; ch < channels; ++ch)
        for (int32_t p = 0; p < 3; ++p)
            for (int32_t sb = sblimit; sb < 32; ++sb)
                scalefactor_index[ch][p][sb] = 63;
}

void read_samples_l2(audio_stream* decoder, const int32_t allocation[2][32], uint32_t sample_code[2][3][32])
{
    const audio_header* h = &decoder->audio_header;
    const alloc_row* table = alloc_table_of(h);
    bit_reader* br = &decoder->bit_reader;
    const int32_t channels = h->channels;
    const int32_t sblimit = h->sblimit;
    for (int32_t sb = 0; sb < sblimit; ++sb) {
        const int32_t coded_channels = sb < h->jsbound ? channels : 1;
        for (int32_t ch = 0; ch < coded_channels; ++ch) {
            const int32_t a = allocation[ch][sb];
            if (!a) {
                sample_code[ch][0][sb] = sample_code[ch][1][sb] = sample_code[ch][2][sb] = 0;
                continue;
            }
            const alloc_entry& e = table[sb][a];
            if (e.grouping == 3) {
                sample_code[ch][0][sb] = get_bits(br, e.bits);
                sample_code[ch][1][sb] = get_bits(br, e.bits);
                sample_code[ch][2][sb] = get_bits(br, e.bits);
            } else {
                const uint32_t n = static_cast<uint32_t>(e.steps);
                const uint32_t c = get_bits(br, e.bits);
                sample_code[ch][0][sb] = c % n;
                sample_code[ch][1][sb] = (c / n) % n;
                sample_code[ch][2][sb] = ((c / n) / n) % n;
            }
        }
        if (coded_channels < channels) {
            sample_code[1][0][sb] = sample_code[0][0][sb];
            sample_code[1][1][sb] = sample_code[0][1][sb];
            sample_code[1][2][sb] = sample_code[0][2][sb];
        }
    }
    for (int32_t ch = 0; ch < channels; ++ch)
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t sb = sblimit; sb < 32; ++sb)
                sample_code[ch][r][sb] = 0;
}

void requantize_l2(audio_stream* decoder, const int32_t allocation[2][32], const uint32_t sample_code[2][3][32],
                   double subband_samples[2][36][32], int32_t granule)
{
    const audio_header* h = &decoder->audio_header;
    const alloc_row* table = alloc_table_of(h);
    const int32_t sblimit = h->sblimit;
    for (int32_t ch = 0; ch < h->channels; ++ch) {
        for (int32_t r = 0; r < 3; ++r) {
            double* out = subband_samples[ch][3 * granule + r];
            for (int32_t sb = 0; sb < sblimit; ++sb) {
                const int32_t a = allocation[ch][sb];
                out[sb] = a ? requantize_sample_l2(table[sb][a], sample_code[ch][r][sb]) : 0.0;
            }
            for (int32_t sb = sblimit; sb < 32; ++sb)
                out[sb] = 0.0;
        }
    }
}

void scale_l2(audio_stream* decoder, double subband_samples[2][36][32], const int32_t scalefactor_index[2][3][32],
              int32_t granule)
{
    const audio_header* h = &decoder->audio_header;
    const int32_t part = granule / 4;
    for (int32_t ch = 0; ch < h->channels; ++ch) {
        const int32_t* index = scalefactor_index[ch][part];
        for (int32_t r = 0; r < 3; ++r) {
            double* s = subband_samples[ch][3 * granule + r];
            for (int32_t sb = 0; sb < h->sblimit; ++sb)
                s[sb] = scalefactor_table[index[sb]] * s[sb];
        }
    }
}

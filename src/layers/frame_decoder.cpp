#include "layers/frame_decoder.h"

#include <cstring>

#include "bitstream/crc16.h"
#include "bitstream/frame_header.h"
#include "layers/layer1.h"
#include "layers/layer2.h"

namespace {

void read_subband_samples_l1(const audio_header* h, bit_reader* br, frame_work* fw, const requantize_kernels* k)
{
    plan_requantize_l1(fw, h->channels);
    list_coded_subbands_l1(h, fw->allocation, &fw->coded);
    std::memset(fw->sample_code, 0, sizeof fw->sample_code);
    for (int32_t g = 0; g < 12; ++g) {
        read_coded_samples_l1(br, &fw->coded, fw->sample_code);
        k->requantize_scale_l1(fw, h->channels, g);
    }
}

void read_subband_samples_l2(const audio_header* h, bit_reader* br, frame_work* fw, const requantize_kernels* k)
{
    plan_requantize_l2(fw, h->channels, alloc_table_of(h), h->sblimit);
    list_coded_subbands_l2(h, fw->allocation, &fw->coded);
    std::memset(fw->sample_code, 0, sizeof fw->sample_code);
    for (int32_t g = 0; g < 12; ++g) {
        read_coded_samples_l2(br, &fw->coded, fw->sample_code);
        k->requantize_scale_l2(fw, h->channels, g);
    }
}

uint32_t crc_of_side_information_l2(const audio_header* h, const frame_work* fw)
{
    int32_t allocation_bits[32];
    allocation_field_widths(alloc_table_of(h), h->sblimit, allocation_bits);
    return crc_layer2(h, allocation_bits, fw->allocation, fw->scfsi);
}

}  // namespace

int32_t read_frame_audio(const audio_header* h, bit_reader* br, int32_t muted, const requantize_kernels* kernels,
                         frame_work* fw)
{
    // Layer III is recognised but not decoded: its frames come out as silence
    // of their full length, so the output stays in step with the frames.
    const bool decodable = h->layer == 1 || h->layer == 2;
    const bool protected_frame = h->protection_bit == 0;
    int32_t crc_failed = 0;

    if (decodable && !muted) {
        const uint32_t check_word = protected_frame ? read_crc_word(br) : 0;
        if (h->layer == 1) {
            read_allocation_l1(h, br, fw->allocation);
            read_scalefactors_l1(h->channels, br, fw->allocation, fw->scalefactor_index);
        } else {
            read_allocation_l2(h, br, fw->allocation);
            read_scalefactors_l2(h, br, fw->allocation, fw->scfsi, fw->scalefactor_index);
        }
        if (protected_frame) {
            const uint32_t crc = h->layer == 1 ? crc_layer1(h, fw->allocation) : crc_of_side_information_l2(h, fw);
            crc_failed = crc != check_word;
        }
    }

    if (!decodable || muted || crc_failed)
        std::memset(fw->subband_samples, 0, sizeof fw->subband_samples);
    else if (h->layer == 1)
        read_subband_samples_l1(h, br, fw, kernels);
    else
        read_subband_samples_l2(h, br, fw, kernels);
    return crc_failed;
}

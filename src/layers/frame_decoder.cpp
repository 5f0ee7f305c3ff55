#include "layers/frame_decoder.h"

#include <cstring>

#include "bitstream/crc16.h"
#include "bitstream/frame_header.h"
#include "interface/audio_stream.h"
#include "layers/frame_work.h"
#include "layers/layer1.h"
#include "layers/layer2.h"
#include "synthesis/pcm_output.h"
#include "synthesis/synthesis.h"

namespace {

void read_subband_samples_l1(audio_stream* decoder, frame_work* fw)
{
    for (int32_t g = 0; g < 12; ++g) {
        read_samples_l1(decoder, fw->allocation, fw->sample_code);
        requantize_l1(decoder, fw->allocation, fw->sample_code, fw->subband_samples, g);
        scale_l1(decoder, fw->subband_samples, fw->scalefactor_index, g);
    }
}

void read_subband_samples_l2(audio_stream* decoder, frame_work* fw)
{
    for (int32_t g = 0; g < 12; ++g) {
        read_samples_l2(decoder, fw->allocation, fw->sample_code);
        requantize_l2(decoder, fw->allocation, fw->sample_code, fw->subband_samples, g);
        scale_l2(decoder, fw->subband_samples, fw->scalefactor_index, g);
    }
}

}  // namespace

int32_t decode_frame(audio_stream* decoder, int16_t* pcm, uint32_t capacity)
{
    frame_work fw;
    const audio_header* h = &decoder->audio_header;
    // Layer III is recognised but not decoded: its frames come out as silence
    // of their full length, so the output stays in step with the frames.
    const bool decodable = h->layer == 1 || h->layer == 2;
    const bool protected_frame = h->protection_bit == 0;

    uint32_t check_word = 0;
    if (decodable && !decoder->mute_flag && protected_frame)
        check_word = read_crc_word(decoder);

    if (decodable && !decoder->mute_flag) {
        if (h->layer == 1) {
            read_allocation_l1(decoder, fw.allocation);
            read_scalefactors_l1(decoder, fw.allocation, fw.scalefactor_index);
        } else {
            read_allocation_l2(decoder, fw.allocation);
            read_scalefactors_l2(decoder, fw.allocation, fw.scfsi, fw.scalefactor_index);
        }
        if (protected_frame) {
            const uint32_t crc = h->layer == 1 ? crc_layer1(h, fw.allocation)
                                               : crc_layer2(h, fw.allocation, fw.scfsi);
            if (crc != check_word) {
                ++decoder->crc_error_count;
                decoder->mute_flag = 1;
            }
        }
    }

    if (!decodable || decoder->mute_flag)
        std::memset(fw.subband_samples, 0, sizeof fw.subband_samples);
    else if (h->layer == 1)
        read_subband_samples_l1(decoder, &fw);
    else
        read_subband_samples_l2(decoder, &fw);

    const int32_t groups = h->layer == 1 ? 4 : 12;
    const int32_t channels = h->channels;
    for (int32_t k = 0; k < groups; ++k) {
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t ch = 0; ch < channels; ++ch)
                synthesis_step(ch, fw.subband_samples[ch][3 * k + r], decoder, fw.pcm_block[ch][r]);
        emit_pcm(decoder, 3, fw.pcm_block, pcm, capacity);
    }
    return static_cast<int32_t>(2 * decoder->samples_written);
}

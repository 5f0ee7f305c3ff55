#include "layers/frame_decoder.h"

#include <cstring>

#include "bitstream/crc16.h"
#include "bitstream/frame_header.h"
#include "interface/audio_stream.h"
#include "kernels/code_path.h"
#include "layers/frame_work.h"
#include "layers/layer1.h"
#include "layers/layer2.h"
#include "synthesis/pcm_output.h"
#include "synthesis/synthesis.h"

namespace {

void read_subband_samples_l1(audio_stream* decoder, frame_work* fw, const requantize_kernels* k)
{
    plan_requantize_l1(decoder, fw);
    list_coded_subbands_l1(decoder, fw->allocation, &fw->coded);
    std::memset(fw->sample_code, 0, sizeof fw->sample_code);
    for (int32_t g = 0; g < 12; ++g) {
        read_coded_samples_l1(decoder, &fw->coded, fw->sample_code);
        k->requantize_scale_l1(decoder, fw, g);
    }
}

void read_subband_samples_l2(audio_stream* decoder, frame_work* fw, const requantize_kernels* k)
{
    plan_requantize_l2(decoder, fw);
    list_coded_subbands_l2(decoder, fw->allocation, &fw->coded);
    std::memset(fw->sample_code, 0, sizeof fw->sample_code);
    for (int32_t g = 0; g < 12; ++g) {
        read_coded_samples_l2(decoder, &fw->coded, fw->sample_code);
        k->requantize_scale_l2(decoder, fw, g);
    }
}

}  // namespace

int32_t decode_frame(audio_stream* decoder, int16_t* pcm, uint32_t capacity)
{
    frame_work fw;
    const decoder_kernels& kernels = active_kernels();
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
        read_subband_samples_l1(decoder, &fw, kernels.requantize);
    else
        read_subband_samples_l2(decoder, &fw, kernels.requantize);

    // The DCTs of the frame's time slots do not depend on each other, so
    // they are all taken first, in place, several at a time; each synthesis
    // step then only stores its slot and windows.
    const synthesis_kernels* sk = kernels.synthesis;
    const int32_t groups = h->layer == 1 ? 4 : 12;
    const int32_t channels = h->channels;
    for (int32_t ch = 0; ch < channels; ++ch)
        sk->dct32_blocks(fw.subband_samples[ch][0], 3 * groups);
    for (int32_t k = 0; k < groups; ++k) {
        for (int32_t r = 0; r < 3; ++r) {
            const int32_t slot = 3 * k + r;
            // Channel 0's slot moves the offset that channel 1 then uses;
            // each window reads its own channel's circle only, so both
            // slots are stored before the windows.
            if (channels == 2) {
                const int32_t off = push_synthesis_slot(0, fw.subband_samples[0][slot], decoder);
                push_synthesis_slot(1, fw.subband_samples[1][slot], decoder);
                sk->window_pcm_pair(decoder->synthesis_history[0], decoder->synthesis_history[1], off,
                                    fw.pcm_block[0][r], fw.pcm_block[1][r]);
            } else if (channels == 1) {
                const int32_t off = push_synthesis_slot(0, fw.subband_samples[0][slot], decoder);
                sk->window_pcm(decoder->synthesis_history[0], off, fw.pcm_block[0][r]);
            }
        }
        sk->emit_pcm(decoder, 3, fw.pcm_block, pcm, capacity);
    }
    return static_cast<int32_t>(2 * decoder->samples_written);
}

#include "interface/frame_pipeline.h"

#include "bitstream/frame_header.h"
#include "code_path/code_path.h"
#include "interface/audio_stream.h"
#include "layers/alloc_tables.h"
#include "layers/frame_decoder.h"
#include "layers/frame_work.h"
#include "synthesis/synthesis.h"

int32_t take_frame_header(audio_stream* decoder, uint32_t word, int32_t first)
{
    audio_header* h = &decoder->audio_header;
    if (parse_frame_header(h, word, first, static_cast<int32_t>(decoder->accept_lsf)) != 0)
        return 1;
    if (h->layer != 1)
        set_alloc_table(h);
    decoder->mute_flag = 0;
    return 0;
}

int32_t take_output_format(audio_stream* decoder)
{
    if (prepare_output_format(&decoder->audio_header) != 0)
        return 1;
    decoder->samples_written = 0;
    return 0;
}

int32_t decode_frame(audio_stream* decoder, int16_t* pcm, uint32_t capacity)
{
    frame_work fw;
    const decoder_kernels& kernels = active_kernels();
    const audio_header* h = &decoder->audio_header;
    switch (read_frame_audio(h, &decoder->bit_reader, decoder->mute_flag, kernels.requantize, &fw)) {
    case frame_audio_decoded:
        break;
    case frame_audio_crc_failed:
        if (++decoder->crc_error_count == 0)
            ++decoder->crc_error_count_high;
        decoder->mute_flag = 1;
        break;
    case frame_audio_too_long:
        ++decoder->overlong_frame_count;
        decoder->mute_flag = 1;
        break;
    }
    // Every call outputs one whole frame; a refused header came in muted.
    ++decoder->frames_output;
    decoder->frames_muted += decoder->mute_flag;

    // The DCTs of the frame's time slots do not depend on each other, so
    // they are all taken first, in place, several at a time; each synthesis
    // step then only stores its slot and windows.
    const synthesis_kernels* sk = kernels.synthesis;
    const int32_t groups = h->layer == 1 ? 4 : 12;
    const int32_t channels = h->channels;
    int32_t* const offset = &decoder->audio_header.synthesis_offset;
    double* const circle0 = decoder->synthesis_history[0];
    double* const circle1 = decoder->synthesis_history[1];
    // A Layer II frame fills each channel's 36 blocks, so the two channels'
    // blocks lie one after the other and go in one call, in groups that
    // then also span the channel boundary.
    if (3 * groups == 36)
        sk->dct32_blocks(fw.subband_samples[0][0], 36 * channels);
    else
        for (int32_t ch = 0; ch < channels; ++ch)
            sk->dct32_blocks(fw.subband_samples[ch][0], 3 * groups);
    for (int32_t k = 0; k < groups; ++k) {
        if (channels == 1 && sk->store_window_pcm_granule) {
            // The granule's three steps in one call.
            *offset = (*offset - 32) & 511;
            sk->store_window_pcm_granule(fw.subband_samples[0][3 * k], circle0, *offset, fw.pcm_block[0][0]);
            *offset = (*offset - 64) & 511;
        } else {
            for (int32_t r = 0; r < 3; ++r) {
                const int32_t slot = 3 * k + r;
                // Channel 0's slot moves the offset that channel 1 then uses;
                // each window reads its own channel's circle only, so both
                // slots are stored before the windows.
                if (channels == 2) {
                    if (sk->store_window_pcm_pair) {
                        *offset = (*offset - 32) & 511;
                        sk->store_window_pcm_pair(fw.subband_samples[0][slot], fw.subband_samples[1][slot], circle0,
                                                  circle1, *offset, fw.pcm_block[0][r], fw.pcm_block[1][r]);
                    } else {
                        const int32_t off = push_synthesis_slot(0, fw.subband_samples[0][slot], circle0, offset);
                        push_synthesis_slot(1, fw.subband_samples[1][slot], circle1, offset);
                        sk->window_pcm_pair(circle0, circle1, off, fw.pcm_block[0][r], fw.pcm_block[1][r]);
                    }
                } else if (channels == 1) {
                    if (sk->store_window_pcm) {
                        *offset = (*offset - 32) & 511;
                        sk->store_window_pcm(fw.subband_samples[0][slot], circle0, *offset, fw.pcm_block[0][r]);
                    } else {
                        const int32_t off = push_synthesis_slot(0, fw.subband_samples[0][slot], circle0, offset);
                        sk->window_pcm(circle0, off, fw.pcm_block[0][r]);
                    }
                }
            }
        }
        sk->emit_pcm(&decoder->held_pcm, &decoder->samples_written, channels, 3, fw.pcm_block, pcm, capacity);
    }
    return static_cast<int32_t>(2 * decoder->samples_written);
}

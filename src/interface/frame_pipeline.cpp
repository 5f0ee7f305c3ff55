// SPDX-License-Identifier: BSD-2-Clause
#include "interface/frame_pipeline.h"

#include "bitstream/frame_header.h"
#include "code_path/code_path.h"
#include "interface/audio_stream.h"
#include "layers/alloc_tables.h"
#include "layers/frame_decoder.h"
#include "layers/frame_work.h"
#include "synthesis/synthesis.h"

// Takes one frame from its header word to PCM. The decode stage calls take_frame_header and then
// decode_frame for each frame, while take_output_format runs once, when decoding starts. They are
// tied together by mute_flag: an accepted header clears it, and damage found while reading the
// audio sets it again.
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

bool frames_are_output(const audio_stream* decoder)
{
    return decoder->audio_header.bytes_per_sample_frame != 0;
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
        // Carries into the high word: after 0xFFFFFFFF failures the next one wraps the low word to
        // 0 and makes the high word 1.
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
    if (frames_are_output(decoder)) {
        ++decoder->frames_output;
        // Relies on mute_flag being exactly 0 or 1.
        decoder->frames_muted += decoder->mute_flag;
    }

    // Runs for muted frames too, so the history and offset advance with every frame.
    synthesise_frame(kernels.synthesis, fw.subband_samples, h->channels, h->layer == 1 ? 4 : 12,
                     decoder->synthesis_history, &decoder->audio_header.synthesis_offset, fw.pcm_block,
                     &decoder->held_pcm, &decoder->samples_written, pcm, capacity);
    // Two bytes per sample, summed over the decode call: 2304 samples give 4608.
    return static_cast<int32_t>(2 * decoder->samples_written);
}

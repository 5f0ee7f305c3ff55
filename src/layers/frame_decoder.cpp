// SPDX-License-Identifier: BSD-2-Clause
#include "layers/frame_decoder.h"

#include <cstring>

#include "bitstream/crc16.h"
#include "bitstream/frame_header.h"
#include "layers/layer1.h"
#include "layers/layer2.h"

namespace {

// The codes of the listed subbands, granule by granule, requantised and scaled.
void read_subband_samples_l1(const audio_header* h, bit_reader* br, frame_work* fw, const requantize_kernels* k)
{
    plan_requantize_l1(fw, h->channels);
    std::memset(fw->sample_code, 0, sizeof fw->sample_code);
    for (int32_t g = 0; g < 12; ++g) {
        read_coded_samples_l1(br, &fw->coded, fw->sample_code);
        k->requantize_scale_l1(fw, h->channels, g);
    }
}

void read_subband_samples_l2(const audio_header* h, bit_reader* br, frame_work* fw, const requantize_kernels* k)
{
    plan_requantize_l2(fw, h->channels, alloc_table_of(h), h->sblimit);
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

// Where reading may go: to the end of a frame of a listed bitrate, or
// anywhere in free format, whose audio data sets the frame's length.
struct frame_bound {
    bool bounded;
    int32_t end;  // in bits, as bit_reader_position counts them

    bool holds(const bit_reader* br, int32_t bits) const
    {
        return !bounded || bit_reader_position(br) + bits <= end;
    }
};

// Reads the side information as far as the frame holds it. Nothing is read
// that would end beyond the frame: each step's length is known from the
// steps before it. Returns false where the side information or the samples
// it announces do not fit; *checked tells whether the bits a check word
// covers were read.
bool read_side_information(const audio_header* h, bit_reader* br, const frame_bound& frame, frame_work* fw,
                           bool* checked)
{
    *checked = false;
    if (h->layer == 1) {
        if (!frame.holds(br, allocation_bits_l1(h)))
            return false;
        read_allocation_l1(h, br, fw->allocation);
        *checked = true;
        list_coded_subbands_l1(h, fw->allocation, &fw->coded);
        if (!frame.holds(br, scalefactor_bits_l1(h, &fw->coded) + 12 * fw->coded.granule_bits))
            return false;
        read_scalefactors_l1(h->channels, br, fw->allocation, fw->scalefactor_index);
        return true;
    }
    if (!frame.holds(br, allocation_bits_l2(h)))
        return false;
    read_allocation_l2(h, br, fw->allocation);
    list_coded_subbands_l2(h, fw->allocation, &fw->coded);
    // One 2-bit selection per transmitted subband and channel; a shared
    // subband has one for each of the two channels.
    const int32_t* kinds = fw->coded.kind_count;
    const int32_t selections = fw->coded.count + kinds[coded_grouped_shared] + kinds[coded_three_shared];
    if (!frame.holds(br, 2 * selections))
        return false;
    const int32_t scalefactor_bits = read_selection_l2(h, br, fw->allocation, fw->scfsi);
    *checked = true;
    if (!frame.holds(br, scalefactor_bits + 12 * fw->coded.granule_bits))
        return false;
    read_scalefactor_indices_l2(h, br, fw->scfsi, fw->scalefactor_index);
    return true;
}

}  // namespace

frame_audio_result read_frame_audio(const audio_header* h, bit_reader* br, int32_t muted,
                                    const requantize_kernels* kernels, frame_work* fw)
{
    // Layer III is recognised but not decoded: its frames come out as silence
    // of their full length, so the output stays in step with the frames.
    const bool decodable = h->layer == 1 || h->layer == 2;
    if (!decodable || muted) {
        std::memset(fw->subband_samples, 0, sizeof fw->subband_samples);
        return frame_audio_decoded;
    }

    // A frame of a listed bitrate holds its length less the header word.
    const frame_bound frame{h->bitrate_index != 0, bit_reader_position(br) + 8 * (h->frame_bytes - 4)};
    const bool protected_frame = h->protection_bit == 0;
    const uint32_t check_word = protected_frame ? read_crc_word(br) : 0;
    bool checked = false;
    const bool fits = read_side_information(h, br, frame, fw, &checked);
    bool crc_failed = false;
    if (protected_frame && checked) {
        const uint32_t crc = h->layer == 1 ? crc_layer1(h, fw->allocation) : crc_of_side_information_l2(h, fw);
        crc_failed = crc != check_word;
    }

    if (crc_failed || !fits) {
        std::memset(fw->subband_samples, 0, sizeof fw->subband_samples);
        return crc_failed ? frame_audio_crc_failed : frame_audio_too_long;
    }
    if (h->layer == 1)
        read_subband_samples_l1(h, br, fw, kernels);
    else
        read_subband_samples_l2(h, br, fw, kernels);
    return frame_audio_decoded;
}

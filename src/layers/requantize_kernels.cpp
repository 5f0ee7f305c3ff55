#include "layers/requantize_kernels.h"

#include "interface/audio_stream.h"
#include "layers/alloc_tables.h"
#include "layers/layer1.h"
#include "layers/layer2.h"
#include "layers/scalefactor_table.h"

namespace {

void requantize_scale_l1_scalar(audio_stream* decoder, frame_work* fw, int32_t granule)
{
    requantize_l1(decoder, fw->allocation, fw->sample_code, fw->subband_samples, granule);
    scale_l1(decoder, fw->subband_samples, fw->scalefactor_index, granule);
}

void requantize_scale_l2_scalar(audio_stream* decoder, frame_work* fw, int32_t granule)
{
    requantize_l2(decoder, fw->allocation, fw->sample_code, fw->subband_samples, granule);
    scale_l2(decoder, fw->subband_samples, fw->scalefactor_index, granule);
}

// The code width nb and the unallocated case shared by both layers.
void plan_subband(requantize_plan* p, int32_t ch, int32_t sb, int32_t nb)
{
    if (nb == 0) {
        p->half[ch][sb] = 0;
        p->inv_half[ch][sb] = 0.0;
        p->offset[ch][sb] = 0.0;
        p->factor[ch][sb] = 0.0;
        p->divisor[ch][sb] = 1.0;
        return;
    }
    const uint32_t h = 1u << (nb - 1);
    p->half[ch][sb] = static_cast<int32_t>(h);
    p->inv_half[ch][sb] = 1.0 / static_cast<double>(h);
}

}  // namespace

const requantize_kernels requantize_kernels_scalar = {requantize_scale_l1_scalar, requantize_scale_l2_scalar};

void plan_requantize_l1(const audio_stream* decoder, frame_work* fw)
{
    requantize_plan* p = &fw->plan;
    const int32_t channels = decoder->audio_header.channels;
    for (int32_t ch = 0; ch < channels; ++ch) {
        for (int32_t sb = 0; sb < 32; ++sb) {
            p->scale[ch][0][sb] = scalefactor_table[fw->scalefactor_index[ch][0][sb]];
            const int32_t a = fw->allocation[ch][sb];
            const int32_t nb = a ? a + 1 : 0;
            plan_subband(p, ch, sb, nb);
            if (nb) {
                p->factor[ch][sb] = static_cast<double>(1u << nb);
                p->divisor[ch][sb] = static_cast<double>((1u << nb) - 1);
            }
        }
    }
}

void plan_requantize_l2(const audio_stream* decoder, frame_work* fw)
{
    const audio_header* h = &decoder->audio_header;
    const alloc_row* table = alloc_table_of(h);
    requantize_plan* p = &fw->plan;
    for (int32_t ch = 0; ch < h->channels; ++ch) {
        for (int32_t sb = 0; sb < 32; ++sb) {
            for (int32_t part = 0; part < 3; ++part)
                p->scale[ch][part][sb] = scalefactor_table[fw->scalefactor_index[ch][part][sb]];
            const int32_t a = sb < h->sblimit ? fw->allocation[ch][sb] : 0;
            if (!a) {
                plan_subband(p, ch, sb, 0);
                continue;
            }
            const alloc_entry& e = table[sb][a];
            plan_subband(p, ch, sb, code_width_l2(e.steps));
            p->offset[ch][sb] = quant_class_d[e.quant_class];
            p->factor[ch][sb] = quant_class_c[e.quant_class];
        }
    }
}

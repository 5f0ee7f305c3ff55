#include "layers/requantize_kernels.h"

#include "interface/audio_stream.h"
#include "layers/alloc_tables.h"
#include "layers/layer1.h"
#include "layers/layer2.h"
#include "layers/requantize_tables.h"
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

// The constants of code width nb, 0 where nothing is allocated.
inline void plan_width(requantize_plan* p, int32_t ch, int32_t sb, const code_width_constants& c)
{
    p->half[ch][sb] = c.half;
    p->inv_half[ch][sb] = c.inv_half;
    p->factor[ch][sb] = c.power;
    p->divisor[ch][sb] = c.power_less_one;
}

}  // namespace

const requantize_kernels requantize_kernels_scalar = {requantize_scale_l1_scalar, requantize_scale_l2_scalar};

// Only the groups of four subbands below `active` are filled in: the
// kernels store 0.0 for the others without reading their constants.
void plan_requantize_l1(const audio_stream* decoder, frame_work* fw)
{
    requantize_plan* p = &fw->plan;
    const int32_t channels = decoder->audio_header.channels;
    for (int32_t ch = 0; ch < channels; ++ch) {
        int32_t end = 0;
        for (int32_t sb = 0; sb < 32; ++sb) {
            const int32_t a = fw->allocation[ch][sb];
            // nb = a + 1 bits; factor 2^nb, divisor 2^nb - 1
            plan_width(p, ch, sb, code_width_table.of_width[a ? a + 1 : 0]);
            end = a ? sb + 1 : end;
        }
        const int32_t active = (end + 3) & ~3;
        p->active[ch] = active;
        for (int32_t sb = 0; sb < active; ++sb)
            p->scale[ch][0][sb] = scalefactor_table[fw->scalefactor_index[ch][0][sb]];
    }
}

void plan_requantize_l2(const audio_stream* decoder, frame_work* fw)
{
    const audio_header* h = &decoder->audio_header;
    const alloc_row* table = alloc_table_of(h);
    requantize_plan* p = &fw->plan;
    const int32_t sblimit = h->sblimit;
    for (int32_t ch = 0; ch < h->channels; ++ch) {
        int32_t end = 0;
        for (int32_t sb = 0; sb < sblimit; ++sb) {
            const int32_t a = fw->allocation[ch][sb];
            end = a ? sb + 1 : end;
            const int32_t quant_class = table[sb][a].quant_class;
            const code_width_constants& c = code_width_table.of_width[a ? quant_class_width[quant_class] : 0];
            p->half[ch][sb] = c.half;
            p->inv_half[ch][sb] = c.inv_half;
            // D and C of the class; 0.0 where nothing is allocated.
            p->offset[ch][sb] = a ? quant_class_d[quant_class] : 0.0;
            p->factor[ch][sb] = a ? quant_class_c[quant_class] : 0.0;
        }
        const int32_t active = (end + 3) & ~3;
        p->active[ch] = active;
        // The rest of the last group, above the limit: nothing allocated.
        for (int32_t sb = sblimit; sb < active; ++sb) {
            p->half[ch][sb] = 0;
            p->inv_half[ch][sb] = 0.0;
            p->offset[ch][sb] = 0.0;
            p->factor[ch][sb] = 0.0;
        }
        for (int32_t part = 0; part < 3; ++part)
            for (int32_t sb = 0; sb < active; ++sb)
                p->scale[ch][part][sb] = scalefactor_table[fw->scalefactor_index[ch][part][sb]];
    }
}

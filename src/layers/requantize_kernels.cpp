// SPDX-License-Identifier: BSD-2-Clause
#include "layers/requantize_kernels.h"

#include <cstring>

#include "layers/alloc_tables.h"
#include "layers/layer1.h"
#include "layers/layer2.h"
#include "layers/requantize_tables.h"
#include "layers/scalefactor_table.h"

namespace {

void requantize_scale_l1_scalar(frame_work* fw, int32_t channels, int32_t granule)
{
    requantize_l1(channels, fw->allocation, fw->sample_code, fw->subband_samples, granule);
    scale_l1(channels, fw->subband_samples, fw->scalefactor_index, granule);
}

void requantize_scale_l2_scalar(frame_work* fw, int32_t channels, int32_t granule)
{
    requantize_l2(fw->alloc_table, fw->sblimit, channels, fw->allocation, fw->sample_code, fw->subband_samples,
                  granule);
    scale_l2(fw->sblimit, channels, fw->subband_samples, fw->scalefactor_index, granule);
}

// The constants of code width nb, 0 where nothing is allocated.
inline void plan_width(requantize_plan* p, int32_t ch, int32_t sb, const code_width_constants& c)
{
    p->half[ch][sb] = c.half;
    p->inv_half[ch][sb] = c.inv_half;
    p->factor[ch][sb] = c.power;
    p->divisor[ch][sb] = c.power_less_one;
}

// v where `mask` is all ones, +0.0 where it is 0: the bits of v, masked.
inline double masked_value(double v, int32_t mask)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= static_cast<uint64_t>(static_cast<int64_t>(mask));
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

const requantize_kernels requantize_kernels_scalar = {requantize_scale_l1_scalar, requantize_scale_l2_scalar};

// Only the groups of four subbands below `active` are filled in: the
// kernels store 0.0 for the others without reading their constants.
void plan_requantize_l1(frame_work* fw, int32_t channels)
{
    requantize_plan* p = &fw->plan;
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

void plan_requantize_l2(frame_work* fw, int32_t channels, const alloc_row* table, int32_t sblimit)
{
    fw->alloc_table = table;
    fw->sblimit = sblimit;
    requantize_plan* p = &fw->plan;
    for (int32_t ch = 0; ch < channels; ++ch) {
        int32_t end = 0;
        for (int32_t sb = 0; sb < sblimit; ++sb) {
            const int32_t a = fw->allocation[ch][sb];
            // In masks, which the compiler does not turn into branches on
            // the allocation: all ones where something is allocated, else 0.
            const int32_t allocated = -static_cast<int32_t>(a != 0);
            end += (sb + 1 - end) & allocated;
            const int32_t quant_class = table[sb][a].quant_class;
            const code_width_constants& c = code_width_table.of_width[quant_class_width[quant_class] & allocated];
            p->half[ch][sb] = c.half;
            p->inv_half[ch][sb] = c.inv_half;
            // D and C of the class; 0.0 (all bits 0) where nothing is allocated.
            p->offset[ch][sb] = masked_value(quant_class_d[quant_class], allocated);
            p->factor[ch][sb] = masked_value(quant_class_c[quant_class], allocated);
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

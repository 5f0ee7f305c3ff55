// SPDX-License-Identifier: BSD-2-Clause
// The reading of one granule's sample codes in a single call: clears the
// codes, lists the frame's transmitted subbands and reads them, as the frame
// decoder does in two steps (listing once per frame, reading per granule).
// The tests of the readers use it where listing and reading are not what is
// tested.
#ifndef RO3DIZOREV_TESTS_SAMPLE_READING_REFERENCE_H
#define RO3DIZOREV_TESTS_SAMPLE_READING_REFERENCE_H

#include <cstring>

#include "layers/frame_work.h"
#include "layers/layer1.h"
#include "layers/layer2.h"

inline void read_samples_l1(const audio_header* h, bit_reader* br, const int32_t allocation[2][32],
                            uint32_t sample_code[2][3][32])
{
    for (int32_t ch = 0; ch < h->channels; ++ch)
        for (int32_t sb = 0; sb < 32; ++sb)
            sample_code[ch][0][sb] = 0;
    coded_subbands list;
    list_coded_subbands_l1(h, allocation, &list);
    read_coded_samples_l1(br, &list, sample_code);
}

inline void read_samples_l2(const audio_header* h, bit_reader* br, const int32_t allocation[2][32],
                            uint32_t sample_code[2][3][32])
{
    for (int32_t ch = 0; ch < h->channels; ++ch)
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t sb = 0; sb < 32; ++sb)
                sample_code[ch][r][sb] = 0;
    coded_subbands list;
    list_coded_subbands_l2(h, allocation, &list);
    read_coded_samples_l2(br, &list, sample_code);
}

#endif

// SPDX-License-Identifier: BSD-2-Clause
#include "bitstream/header_tables.h"

const int32_t sample_rate_table[4] = {44100, 48000, 32000, 0};

const int32_t bitrate_table[3][15] = {
    {500, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {500, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {500, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};

const int32_t lsf_sample_rate_table[4] = {22050, 24000, 16000, 0};

// Free format's nominal rate of Layers II and III is 250 here: at 16000 Hz
// it gives the frame of 2250 bytes that MPEG-1's 500 gives at 32000 Hz, the
// longest the staging area holds.
const int32_t lsf_bitrate_table[3][15] = {
    {500, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {250, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {250, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

const int32_t jsbound_table[4] = {4, 8, 12, 16};

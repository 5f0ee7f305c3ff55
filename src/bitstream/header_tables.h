// SPDX-License-Identifier: BSD-2-Clause
// Constant tables of the MPEG-1 audio frame header.
#ifndef RO3DIZOREV_HEADER_TABLES_H
#define RO3DIZOREV_HEADER_TABLES_H

#include <cstdint>

// Hz by sampling-frequency index; the 0 stands for the refused index 3.
extern const int32_t sample_rate_table[4];
// kbit/s by layer (row = layer - 1) and bitrate index 0..14; index 0 (free
// format) has the nominal 500, at least the rate of every listed index.
extern const int32_t bitrate_table[3][15];
// The same of MPEG-2 at low sampling frequencies (ID 0): Hz by index, and
// kbit/s by layer, where Layers II and III share a row; free format's
// nominal rate keeps its frames within the staging area.
extern const int32_t lsf_sample_rate_table[4];
extern const int32_t lsf_bitrate_table[3][15];
// Joint-stereo bound by mode extension.
extern const int32_t jsbound_table[4];

#endif

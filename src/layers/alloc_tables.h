// SPDX-License-Identifier: BSD-2-Clause
// Layer II bit allocation tables and requantisation constants. Data and the
// header record only: the command-line tool's frame walk reads the same
// tables.
#ifndef RO3DIZOREV_ALLOC_TABLES_H
#define RO3DIZOREV_ALLOC_TABLES_H

#include <cstdint>

#include "ro3dizorev.h"

// One allocation index of one subband. Entry 0 of a row holds {0, nbal, 0, 0},
// nbal being the width of the subband's allocation field; entries from
// 2^nbal on, and every row from the table's sblimit on, are all zero.
struct alloc_entry {
    int32_t steps;        // quantisation steps, 3 to 65535
    int32_t bits;         // bits per codeword (nbal in entry 0)
    int32_t grouping;     // 1: one codeword carries three samples; 3: one codeword each
    int32_t quant_class;  // row of quant_class_c and quant_class_d
};

typedef alloc_entry alloc_row[16];

extern const alloc_row alloc_table_27[32];
extern const alloc_row alloc_table_30[32];
extern const alloc_row alloc_table_8[32];
extern const alloc_row alloc_table_12[32];
// The table of MPEG-2 at low sampling frequencies (ID 0): 30 subbands, like
// alloc_table_30, but other rows.
extern const alloc_row alloc_table_lsf[32];

// C and D of the requantisation, eleven decimals as printed.
extern const double quant_class_c[17];
extern const double quant_class_d[17];

// The table with the given subband limit (27, 30, 8 or 12); null for any
// other value.
inline const alloc_row* alloc_table_with_sblimit(int32_t sblimit)
{
    switch (sblimit) {
    case 27: return alloc_table_27;
    case 30: return alloc_table_30;
    case 8: return alloc_table_8;
    case 12: return alloc_table_12;
    default: return nullptr;
    }
}

// The width of each subband's allocation field (nbal) below sblimit, 0 from
// there on: what the CRC of a Layer II frame covers.
inline void allocation_field_widths(const alloc_row* table, int32_t sblimit, int32_t widths[32])
{
    for (int32_t sb = 0; sb < 32; ++sb)
        widths[sb] = sb < sblimit ? table[sb][0].bits : 0;
}

// Field 23 of audio_header names the table: its address where pointers are
// 32 bits, its subband limit where they are wider (with the record's ID,
// which tells the low sampling frequencies' table from alloc_table_30).
inline const alloc_row* alloc_table_of(const audio_header* h)
{
#if UINTPTR_MAX == 0xFFFFFFFFu
    return static_cast<const alloc_row*>(h->alloc_table);
#else
    return h->id == 0 ? alloc_table_lsf : alloc_table_with_sblimit(static_cast<int32_t>(h->alloc_table));
#endif
}

// Names the table of the header in field 23, once a Layer II (or III)
// header has been parsed: the one of its sblimit, or at low sampling
// frequencies their own.
inline void set_alloc_table(audio_header* h)
{
#if UINTPTR_MAX == 0xFFFFFFFFu
    h->alloc_table = h->id == 0 ? alloc_table_lsf : alloc_table_with_sblimit(h->sblimit);
#else
    h->alloc_table = static_cast<uint32_t>(h->sblimit);
#endif
}

#endif

// SPDX-License-Identifier: BSD-2-Clause
#ifndef RO3DIZOREV_SCALEFACTOR_TABLE_H
#define RO3DIZOREV_SCALEFACTOR_TABLE_H

// Layer I and II scalefactors: 2^(1 - i/3) with fourteen decimals as printed,
// and 1e-20 for the undefined index 63.
extern const double scalefactor_table[64];

#endif

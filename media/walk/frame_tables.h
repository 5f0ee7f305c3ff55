// SPDX-License-Identifier: BSD-2-Clause
// The sampling frequencies of MPEG 2.5, which the front end only recognises:
// Hz by sampling-frequency index 0 to 2. Its bitrates are those of MPEG-2 at
// low sampling frequencies; those tables, the MPEG-1 ones and the Layer II
// allocation tables are the library's own (bitstream/header_tables.h,
// layers/alloc_tables.h), which the front end compiles.
#ifndef RO3DIZOREV_MEDIA_FRAME_TABLES_H
#define RO3DIZOREV_MEDIA_FRAME_TABLES_H

namespace media {

extern const int mpeg25_sample_rate_table[3];

}  // namespace media

#endif

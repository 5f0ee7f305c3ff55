// Constant tables of the frame headers of the low-sampling-frequency kinds,
// MPEG-2 at 16, 22.05 and 24 kHz and MPEG 2.5 below, which the tool only
// recognises. The MPEG-1 tables, and the Layer II allocation tables, are the
// library's own (bitstream/header_tables.h, layers/alloc_tables.h): the tool
// compiles them.
#ifndef RO3DIZOREV_MEDIA_FRAME_TABLES_H
#define RO3DIZOREV_MEDIA_FRAME_TABLES_H

namespace media {

// Hz by sampling-frequency index 0 to 2.
extern const int lsf_sample_rate_table[3];
extern const int mpeg25_sample_rate_table[3];

// kbit/s by layer (row 0 = Layer I) and bitrate index 0 to 14, for MPEG-2
// low sampling frequencies and MPEG 2.5 (Layers II and III share a row);
// 500 stands for free format, as in the MPEG-1 table.
extern const int lsf_bitrate_table[3][15];

}  // namespace media

#endif

// Constant tables of MPEG audio frame headers and of the Layer II bit
// allocation layout: MPEG-1, whose Layers I and II are decoded, and the
// low-sampling-frequency kinds, which are only recognised.
#ifndef RO3DIZOREV_TOOL_FRAME_TABLES_H
#define RO3DIZOREV_TOOL_FRAME_TABLES_H

#include <cstdint>

namespace tool {

// Hz by sampling-frequency index 0 to 2.
extern const int sample_rate_table[3];
// The same for MPEG-2 low sampling frequencies and for MPEG 2.5.
extern const int lsf_sample_rate_table[3];
extern const int mpeg25_sample_rate_table[3];

// kbit/s by layer (row 0 = Layer I) and bitrate index 0 to 14; 500 stands
// for free format, as in the decoder.
extern const int bitrate_table[3][15];
// The same for MPEG-2 low sampling frequencies and MPEG 2.5 (Layers II and
// III share a row).
extern const int lsf_bitrate_table[3][15];

// One allocation index of one Layer II subband: bits per codeword in the
// stream, and whether one codeword carries all three samples of a granule.
struct layer2_quantizer {
    int bits;
    bool grouped;
};

// A Layer II bit allocation table: per subband the width of the allocation
// field (0 from sblimit on) and the quantizer of every allocation index.
struct layer2_table {
    int sblimit;
    int nbal[32];
    layer2_quantizer quantizer[32][16];
};

// The table for a sampling rate and a bitrate per channel in kbit/s.
const layer2_table& layer2_table_for(int sample_rate, int bitrate_per_channel);

}  // namespace tool

#endif

// SPDX-License-Identifier: BSD-2-Clause
// Frame header parsing and frame geometry, into the header record the host
// reads.
#ifndef RO3DIZOREV_FRAME_HEADER_H
#define RO3DIZOREV_FRAME_HEADER_H

#include <cstdint>

#include "bitstream/bit_reader.h"
#include "ro3dizorev.h"

// Checks a header word and stores it in the record. `first` nonzero: the
// stream's first header, which fixes ID, layer and sampling frequency; zero:
// a later header, refused unless it matches them. Returns 0 when accepted, 1
// when refused. A refusal leaves the fields stored before the failing check
// with their new values. Bitrate index 15 is refused in both modes.
//
// An accepted header of Layer II or III gets its allocation table's subband
// limit in `sblimit`; field 23, `alloc_table`, is the allocation tables'
// own, and the caller fills it in (set_alloc_table).
//
// A first header of ID 0 (MPEG-2 at the low sampling frequencies 22050,
// 24000 and 16000 Hz) is refused unless `accept_lsf` is nonzero; the
// stream's later headers must then be of ID 0 too.
int32_t parse_frame_header(audio_header* header, uint32_t word, int32_t first, int32_t accept_lsf = 0);

// Fills the PCM output format when decoding starts. Returns 0 when the layer
// is decoded (I or II), 1 when it is refused (III).
int32_t prepare_output_format(audio_header* header);

// The 16-bit check word that follows a protected header.
inline uint32_t read_crc_word(bit_reader* br)
{
    return get_bits(br, 16);
}

#endif

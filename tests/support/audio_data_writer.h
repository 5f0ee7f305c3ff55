// SPDX-License-Identifier: BSD-2-Clause
// Layer I and Layer II frames written bit by bit in stream order from a
// description of their audio data, and what a decoder must make of them.
#ifndef RO3DIZOREV_AUDIO_DATA_WRITER_H
#define RO3DIZOREV_AUDIO_DATA_WRITER_H

#include <cstdint>
#include <random>
#include <vector>

#include "ro3dizorev.h"

namespace testing_support {

// One frame's audio data. Arrays are indexed like the decoder's: channel
// first, subband last. Where the stream carries a value once for both
// channels (the joint-stereo region), both channels hold it here.
struct audio_data {
    int32_t allocation[2][32];        // 0 from sblimit on
    int32_t scfsi[2][32];             // Layer II; read only where allocated
    int32_t scalefactor_field[2][3][32];  // the fields a, b, c in the order sent (Layer I: a only)
    uint32_t codeword[12][2][3][32];  // per granule; a grouped codeword sits in row 0
};

// Random audio data that fits the header: about one subband in five
// unallocated, every allocation index, selection, scalefactor and codeword
// value that the fields can carry.
audio_data random_audio_data(std::mt19937_64& rng, const audio_header& h);

// Every allocation 0.
audio_data silent_audio_data();

// Random audio data that also fits in a frame of the header's length, with
// or without a check word: the highest subbands are left unallocated where
// the bits would run past the frame's end. Free format fits anything.
audio_data fitting_audio_data(std::mt19937_64& rng, const audio_header& h);

struct written_frame {
    std::vector<uint8_t> bytes;  // header, check word if protected, audio data, padding
    int64_t audio_bits;          // bits after the header and check word
    int64_t side_bits;           // of those, the allocation, selection and scalefactors
};

// Writes the frame with header.header_word. A protected header gets the
// check word of the protected bits, with its lowest bit inverted when
// `corrupt_check_word`. The frame is padded to frame_bytes where it fits.
written_frame write_frame(const audio_header& h, const audio_data& a, bool corrupt_check_word = false);

// The library's CRC-16 fed bits [from, to) of `bytes`, most significant bit
// of each byte first, one at a time; bits beyond the bytes count as 0, as
// after the end of a stream.
uint32_t crc_over_bits(const std::vector<uint8_t>& bytes, int64_t from, int64_t to, uint32_t crc = 0xFFFF);

// What the decoder must hold after reading `a`: the scalefactor index of a
// part, the sample code of a row of a granule, and the scaled subband sample
// of a time slot.
int32_t expected_scalefactor(const audio_header& h, const audio_data& a, int ch, int part, int sb);
uint32_t expected_code(const audio_header& h, const audio_data& a, int granule, int ch, int row, int sb);
double expected_sample(const audio_header& h, const audio_data& a, int ch, int slot, int sb);

}  // namespace testing_support

#endif

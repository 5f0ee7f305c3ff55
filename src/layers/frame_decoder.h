// SPDX-License-Identifier: BSD-2-Clause
// The audio data of one frame, from the first bit after its header word to
// the requantised and scaled subband samples.
#ifndef RO3DIZOREV_FRAME_DECODER_H
#define RO3DIZOREV_FRAME_DECODER_H

#include <cstdint>

#include "bitstream/bit_reader.h"
#include "layers/frame_work.h"
#include "layers/requantize_kernels.h"
#include "ro3dizorev.h"

enum frame_audio_result : int32_t {
    frame_audio_decoded,
    frame_audio_crc_failed,  // a protected frame whose check word does not match
    frame_audio_too_long,    // its side information and samples need more bits than the frame has
};

// Reads the check word of a protected frame, the side information and the
// samples of Layer I or II from `br`, which stands after the header word,
// checks the CRC and leaves 36 time slots of subband samples per channel in
// fw->subband_samples. A frame that is `muted` already (its header was
// refused) or whose layer is not decoded (III) reads nothing and gives
// zeros; so does a frame whose CRC fails, once its side information is read.
//
// A frame of a listed bitrate reads nothing beyond its end: where its side
// information and samples need more bits than it has, it gives zeros too,
// and what it has read of its side information is left unused. Its check
// word is compared where the bits it covers lie in the frame, and a failed
// check is what is reported then. Free-format frames have no length of
// their own to be held to.
frame_audio_result read_frame_audio(const audio_header* header, bit_reader* br, int32_t muted,
                                    const requantize_kernels* kernels, frame_work* fw);

#endif

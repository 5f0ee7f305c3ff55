// SPDX-License-Identifier: BSD-2-Clause
// The road of one frame through the decoder object: its header into the
// header record, its audio data through the frame decoder, synthesis and
// emission into the caller's buffer. Only this and the rest of interface/
// see the whole object; the subsystems below take its parts.
#ifndef RO3DIZOREV_FRAME_PIPELINE_H
#define RO3DIZOREV_FRAME_PIPELINE_H

#include <cstdint>

struct audio_stream;

// parse_frame_header on the object's header record; an accepted header also
// names its allocation table in the record (Layers II and III) and clears
// mute_flag. Returns 0 when accepted, 1 when refused.
int32_t take_frame_header(audio_stream* decoder, uint32_t word, int32_t first);

// prepare_output_format on the object's header record when decoding starts;
// an accepted layer also starts the caller's buffer afresh (samples_written
// 0). Returns 0 when the layer is decoded, 1 when it is refused.
int32_t take_output_format(audio_stream* decoder);

// Decodes one frame whose header has been taken, the bit reader standing at
// the first bit after the header word. A muted frame (refused header, failed
// CRC, audio data longer than the frame) reads nothing more and comes out as
// the synthesis of zeros, with a full frame's length; a frame of a listed
// bitrate leaves the reader inside its bytes. Counts the frame as output,
// and as muted with its cause where it is (the caller counts a refused
// header), once decoding has started: before, there is no output format and
// nothing comes out. Returns the bytes stored in the caller's buffer so far
// in this decode call.
int32_t decode_frame(audio_stream* decoder, int16_t* pcm, uint32_t capacity);

// Whether decoding has started on a header, so that a frame comes out with
// the output format in the header record: what the counts of frames output,
// and of the causes of muting, go by.
bool frames_are_output(const audio_stream* decoder);

#endif

// Frame header parsing and frame geometry.
#ifndef RO3DIZOREV_FRAME_HEADER_H
#define RO3DIZOREV_FRAME_HEADER_H

#include <cstdint>

struct audio_stream;

// Checks a header word and stores it in the decoder's audio_header.
// `first` nonzero: the stream's first header, which fixes ID, layer and
// sampling frequency; zero: a later header, refused unless it matches them.
// Returns 0 when accepted (and clears mute_flag), 1 when refused. A refusal
// leaves the fields stored before the failing check with their new values.
// Bitrate index 15 is refused in both modes.
int32_t parse_frame_header(audio_stream* decoder, uint32_t word, int32_t first);

// Fills the PCM output format when decoding starts. Returns 0 when the layer
// is decoded (I or II), 1 when it is refused (III).
int32_t prepare_output_format(audio_stream* decoder);

// The 16-bit check word that follows a protected header.
uint32_t read_crc_word(audio_stream* decoder);

#endif

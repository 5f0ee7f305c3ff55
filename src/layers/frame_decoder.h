#ifndef RO3DIZOREV_FRAME_DECODER_H
#define RO3DIZOREV_FRAME_DECODER_H

#include <cstdint>

struct audio_stream;

// Decodes one frame whose header has been parsed, the bit reader standing at
// the first bit after the header word. A muted frame (refused header, failed
// CRC) reads nothing more and comes out as the synthesis of zeros, with a full
// frame's length. Returns the bytes stored in the caller's buffer so far in
// this decode call.
int32_t decode_frame(audio_stream* decoder, int16_t* pcm, uint32_t capacity);

#endif

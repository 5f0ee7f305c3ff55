// Clipped, interleaved 16-bit PCM into the caller's buffer, with an overflow
// buffer for what does not fit.
#ifndef RO3DIZOREV_PCM_OUTPUT_H
#define RO3DIZOREV_PCM_OUTPUT_H

#include <cstdint>

struct audio_stream;

// Emits the first n rows of each channel of pcm_block, interleaved. Samples go
// to the caller's buffer while it has room (capacity in bytes, used as whole
// samples) and to the overflow buffer after that.
void emit_pcm(audio_stream* decoder, int32_t n, const int32_t pcm_block[2][3][32], int16_t* pcm,
              uint32_t capacity);

// Starts a decode call: hands out held-back samples, oldest first. Returns the
// bytes stored; a result of twice the whole samples the capacity holds means
// the buffer is full, anything less that nothing is held back any more.
uint32_t drain_overflow(audio_stream* decoder, int16_t* pcm, uint32_t capacity);

#endif

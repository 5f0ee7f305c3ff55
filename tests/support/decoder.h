// SPDX-License-Identifier: BSD-2-Clause
// Decoders for tests, all of one type that releases them through
// free_audio_decoder: new ones, started ones, ones in the state decoding
// starts from; and direct access to the decoding engine: a first header
// parsed into the record, hand-made bytes bound to the bit reader, and the
// reader's position in bits.
#ifndef RO3DIZOREV_TEST_DECODER_H
#define RO3DIZOREV_TEST_DECODER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "interface/audio_stream.h"

namespace testing_support {

struct decoder_release {
    void operator()(audio_stream* s) const;
};
using decoder_ptr = std::unique_ptr<audio_stream, decoder_release>;

// A new decoder from open_VADIdu_Audio_stream: every field of its record is
// 0, it probes for a first header. A failed creation fails the test.
decoder_ptr new_decoder();

// A new decoder that init_audio_decoder started on `first_bytes` (the test
// fails if it does not start).
decoder_ptr started_decoder(const std::vector<uint8_t>& first_bytes);

// A new decoder after reset_audio_decoder: synthesis offset 64, an empty
// history, nothing held back; the trigonometric tables are built.
decoder_ptr new_reset_decoder();

// Parses `word` as the stream's first header; a refusal fails the test. A
// word of ID 0 (low sampling frequencies) makes the decoder accept them.
void set_first_header(audio_stream* decoder, uint32_t word);

// Binds the decoder's bit reader to `frame` (a header word and what follows)
// the way the decode stage does: four zero bytes are appended (the stage
// always has the four bytes after a frame), the header is found and dropped,
// and the 32 bits after it are loaded. `frame` must outlive the reads.
// Returns the header word found.
uint32_t bind_frame(audio_stream* decoder, std::vector<uint8_t>& frame);

// Bits taken from the reader since it was bound to its range.
int64_t bits_read(const bit_reader& br);

}  // namespace testing_support

#endif

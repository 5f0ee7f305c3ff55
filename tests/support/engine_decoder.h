// Direct access to the decoding engine for tests: a decoder object in the
// state decoding starts from, hand-made bytes bound to its bit reader, and
// the reader's position in bits.
#ifndef RO3DIZOREV_ENGINE_DECODER_H
#define RO3DIZOREV_ENGINE_DECODER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "interface/audio_stream.h"

namespace testing_support {

struct decoder_release {
    void operator()(audio_stream* s) const;
};
using decoder_ptr = std::unique_ptr<audio_stream, decoder_release>;

// A new decoder after reset_audio_decoder: synthesis offset 64, an empty
// history, nothing held back; the trigonometric tables are built.
decoder_ptr new_reset_decoder();

// Parses `word` as the stream's first header; a refusal fails the test.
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

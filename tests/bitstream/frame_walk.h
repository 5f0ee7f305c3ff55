// Walks a stream frame by frame with the sync search and the header parser,
// the way the decoder moves through it, without decoding audio data.
#ifndef RO3DIZOREV_TESTS_FRAME_WALK_H
#define RO3DIZOREV_TESTS_FRAME_WALK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ro3dizorev.h"

namespace bitstream_testing {

struct walked_frame {
    size_t offset;        // of the header's first byte
    size_t length;        // bytes to the next header, or to the end of the stream
    audio_header header;  // the record right after parsing this header
};

struct frame_walk {
    std::vector<walked_frame> frames;
    size_t skipped = 0;   // bytes the sync search passed over before a header
    size_t end = 0;       // where the walk stopped
    std::string failure;  // why it stopped early; empty when it reached the end
};

// From the first byte: find_sync, parse (first mode on the first header,
// follow-up mode on every later one), then on to the frame's end. A
// free-format frame's length is not in its header, so there the walk
// searches for the next header instead, matching the stream's fixed fields
// so that twelve one bits inside the audio data do not pass for one.
frame_walk walk_frames(const std::vector<uint8_t>& stream);

}  // namespace bitstream_testing

#endif

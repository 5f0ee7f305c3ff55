// SPDX-License-Identifier: BSD-2-Clause
// Where an audio stream starts: the first header that the stream itself
// confirms. A word that merely looks like a header is common in the bytes
// before the audio (tags, chunk headers, sector headers, junk) and inside the
// audio data of other kinds of stream, so a candidate counts only when the
// next frame's header follows where the candidate says, or when its frame
// is the last one before the end of the input. Candidates of every kind are
// looked at, MPEG-2 low sampling frequencies, MPEG 2.5 and Layer III
// included, so that a stream of a kind the library does not decode is
// refused by name. Tags met on the way are reported, to be cut out.
//
// Some encoders write frames longer than their headers say: a few bytes
// after each frame's audio data, so that only the frames whose padding bit
// makes up the difference are confirmed. A confirmed start therefore moves
// back to a header of the same kind shortly before it that leads there:
// a frame whose audio data lies before the start and after whose nominal
// end the decoder's search meets nothing else on its way to the start.
#ifndef RO3DIZOREV_MEDIA_STREAM_START_H
#define RO3DIZOREV_MEDIA_STREAM_START_H

#include <cstddef>
#include <cstdint>

#include "walk/audio_tags.h"
#include "walk/frame_header.h"

namespace media {

// Where the run of frames of a listed bitrate that begins at b[from] ends
// in b[0 .. n): each frame's next header, of the same kind, lies where the
// frame says, up to the last frame that ends by n. `from` when no such
// frame begins there. A tag known only by its end may claim any length; it
// never claims the frames that carry the stream on.
size_t frame_run_end(const uint8_t* b, size_t n, size_t from);

struct start_stop {
    enum stop_kind {
        waiting,  // more bytes are needed (or, at the end, none was found)
        tag,      // a tag begins at `at`: cut it out, then search again
        found,    // the stream starts at `at` with `header`
    } kind = waiting;
    uint64_t at = 0;  // stream position
    uint64_t length = 0;
    frame_header header;
};

struct start_search {
    // Searches bytes[0 .. size), the stream from position `base` on, from
    // position() on. `at_end`: nothing follows them.
    start_stop search(const uint8_t* bytes, uint64_t base, size_t size, bool at_end);

    // The next candidate position.
    uint64_t position() const { return next_; }

    // The bytes before this are of no more use: those of a few longest
    // frames before the next candidate are kept, where a confirmed start
    // may move back to.
    uint64_t keep_from() const { return next_ > look_back_bytes ? next_ - look_back_bytes : 0; }

    // Four frames of the longest kind (Layer II at 384 kbit/s and 32 kHz).
    static constexpr uint64_t look_back_bytes = 4 * 1729;

private:
    uint64_t next_ = 0;
};

}  // namespace media

#endif

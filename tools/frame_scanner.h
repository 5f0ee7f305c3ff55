// The tool's own walk over an MPEG-1 audio elementary stream from its first
// frame on: header fields, frame lengths, the bits each frame's audio data
// takes and the CRC-16 of protected frames. It searches the stream as the
// decoder does when it is given the whole stream in one piece, so it knows
// every frame the decoder outputs, and which of them come out as silence:
// words that look like a header but do not belong to the stream, and frames
// whose CRC fails.
//
// It also paces the decoder. The decoder reads a frame's audio data as far
// as the allocations say, which for a damaged frame may be beyond the frame's
// end; given the stream in pieces it would read zeros at a piece's end where
// a decoder given the whole stream reads the following bytes. The walk tells
// up to where the decoder may be given bytes so that it never meets the end
// of its bytes inside a frame (safe_end): then its output is that of the
// whole stream in one piece, whatever the pieces of the input were.
//
// At every place where the decoder would search for the next frame, a
// metadata tag that begins there is reported, so that it can be cut out of
// the stream before the decoder sees it.
#ifndef RO3DIZOREV_TOOL_FRAME_SCANNER_H
#define RO3DIZOREV_TOOL_FRAME_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <deque>

#include "audio_tags.h"
#include "frame_header.h"

namespace tool {

// How far the decoder reads one frame whose header lies at bytes[at].
struct frame_extent {
    bool crc_failed = false;  // a protected frame whose check word does not match: muted
    uint64_t end_bits = 0;    // where its reading of the audio data ends, in bits from bytes[0]
};

// Bits beyond `size` read as 0, as after the end of a stream.
frame_extent measure_frame(const frame_header& h, const uint8_t* bytes, size_t size, size_t at);

// One frame that the decoder outputs, muted or not.
struct scanned_frame {
    int channels;
    int samples_per_frame;  // per channel
};

// A header word the decoder meets (a frame, or a word it mutes), and how far
// its bytes must reach before the decoder decodes it: the frame's nominal
// length (in free format, that of 500 kbit/s) and four bytes more.
struct scanned_word {
    uint64_t at;        // stream position
    uint64_t decodable; // the decoder must have the bytes before this
};

enum class muted_cause {
    crc_error,
    another_version,
    another_layer,
    another_sample_rate,
    reserved_value,
};
constexpr int muted_cause_count = 5;

// "CRC errors", "headers of another layer", ...
const char* muted_cause_text(muted_cause cause);

struct scan_counts {
    uint64_t frames = 0;           // frames output, muted ones included
    uint64_t muted_frames = 0;     // refused header words and CRC failures
    uint64_t crc_errors = 0;
    uint64_t samples_per_channel = 0;
    int min_bitrate = 0;           // kbit/s over the frames with a listed bitrate; 0 when none
    int max_bitrate = 0;
    bool free_format = false;      // some frame has bitrate index 0
    uint64_t muted_by[muted_cause_count] = {};
    uint64_t first_muted_at[muted_cause_count] = {};  // stream positions, where muted_by is not 0
};

// Why a scan() call returned.
struct scan_stop {
    enum stop_kind {
        waiting,  // everything possible is done; more bytes are needed (or the stream has ended)
        tag,      // a tag begins at `at`: cut it out, then scan again
    } kind = waiting;
    tag_kind tag_found = tag_kind::id3v2;
    uint64_t at = 0;      // stream position
    uint64_t length = 0;
};

struct frame_scanner {
    // Starts on a stream whose first header, accepted, lies at stream position `start`.
    frame_scanner(const frame_header& first, uint64_t start);

    // Walks on over bytes[0 .. size), the stream from position `base` on;
    // they hold at least every byte from position() on. `finished`: nothing
    // follows them, and the last frame is completed with zeros, as the
    // decoder's end-of-stream flush does.
    scan_stop scan(const uint8_t* bytes, uint64_t base, size_t size, bool finished);

    // Where the walk goes on: the word it waits for, or the next byte to search.
    uint64_t position() const { return next_; }

    // The decoder may be given the stream's bytes up to this position: every
    // frame it can decode from them it decodes exactly as from the whole
    // stream, and it stops at a header whose frame it cannot yet decode, or
    // in the middle of a search. (To keep it from setting bytes aside, the
    // host gives it a header's frame only together with all of it: words.)
    uint64_t safe_end() const { return safe_end_; }

    scan_counts counts;
    // Every frame found, in order, until taken by the caller.
    std::deque<scanned_frame> frames;
    // Every header word the decoder meets, in order, until taken by the caller.
    std::deque<scanned_word> words;

private:
    void add_frame(const frame_header& h, bool muted);
    void count_muted(muted_cause cause, uint64_t at);

    // A header word at `at` that the decoder decodes once it has the bytes
    // before `decodable`: listed once, and the bytes up to its end are safe.
    void word_found(uint64_t at, uint64_t decodable);

    frame_header first_;
    frame_header current_;     // the last accepted header
    uint64_t next_;            // stream position
    uint64_t listed_to_;       // words before this are listed
    // From here on the decoder may stop in the middle of a search: it then
    // has the last word's audio data and the four bytes after it.
    uint64_t settled_;
    uint64_t safe_end_;
};

// CRC-16 with the generator 0x8005, fed the low n bits of value, most
// significant first.
void crc16_update(int n, uint32_t value, uint32_t* crc);

}  // namespace tool

#endif

// SPDX-License-Identifier: BSD-2-Clause
// The tool's own walk over an MPEG-1 audio elementary stream from its first
// frame on: header fields, frame lengths, the bits each frame's audio data
// takes and the CRC-16 of protected frames. It searches the stream as the
// decoder does when it is given the whole stream in one piece, so it knows
// every frame the decoder outputs, and which of them come out as silence:
// words that look like a header but do not belong to the stream, frames
// whose CRC fails and frames whose audio data needs more bits than they have. The header fields, the allocation tables and the CRC it
// reads them with are the library's own sources, compiled into the tool: the
// library's interface does not report muted frames.
//
// It also paces the decoder. What the decoder makes of the bytes depends on
// where each call's bytes end and begin: it reads a free-format frame's
// audio data as far as the allocations say, and would read zeros where a
// call's bytes end; it takes a PES packet header at the start
// of a call's bytes for one and skips it; and it keeps bytes aside when a
// call gives it part of a frame and nothing it can decode. The walk lists the
// places to stop the decoder at (stops): they follow from the stream's
// content alone, never fall inside a frame or its audio data, and never
// before bytes that look like a PES header. A decoder given the stream stop
// by stop takes the same steps whatever the pieces in which the input came,
// and, barring such lookalikes, the steps of a decoder given all of it.
//
// At every place where the decoder would search for the next frame, a
// metadata tag that begins there is reported, so that it can be cut out of
// the stream before the decoder sees it.
//
// The decoder outputs a whole frame of silence for every refused header word
// of four bytes: a damaged stretch would play far longer than its bytes. Of
// a run of them after a frame with a bitrate, only as many frames are output
// as the stretch's bytes would play at that bitrate, and one more (two in
// Layer I) for the synthesis tail of the frames before; the others are left
// out of the output. The decoder still takes all of them.
#ifndef RO3DIZOREV_MEDIA_FRAME_SCANNER_H
#define RO3DIZOREV_MEDIA_FRAME_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <deque>

#include "walk/audio_tags.h"
#include "walk/frame_header.h"

namespace media {

// How far the decoder reads one frame whose header lies at bytes[at].
struct frame_extent {
    bool crc_failed = false;  // a protected frame whose check word does not match: muted
    bool too_long = false;    // a frame of a listed bitrate whose audio data needs more bits than it has: muted
    uint64_t end_bits = 0;    // where its reading of the audio data ends, in bits from bytes[0]
    uint64_t data_end_bits = 0;  // where its side information and samples end when read in full
};

// Bits beyond `size` read as 0, as after the end of a stream.
frame_extent measure_frame(const frame_header& h, const uint8_t* bytes, size_t size, size_t at);

// One frame that the decoder outputs, muted or not.
struct scanned_frame {
    int channels;
    int samples_per_frame;  // per channel
    uint64_t at;            // stream position of its header word
    bool left_out = false;  // silence the decoder outputs and the tool leaves out (see frame_scanner)
};

// A place where the decoder may be stopped: it is given the bytes before
// `at` and takes them whole. Right after a header word (`decodable` is then
// where that word's frame can be decoded, its nominal length and four bytes
// after its start: the decoder holds the word until it has the bytes before
// that), or in the middle of a long search (`decodable` 0).
//
// A stop right after the header word of a frame that starts a run of plain
// frames is a part start (`part` set) once every so many samples: every
// decoder given the stream stop by stop makes a call end there, and a new
// decoder given the stream from `warm_up` on (a whole frame's synthesis
// history before it, of frames that are not muted, all of the stream's
// channel count, one right after the other) decodes the frames from the
// header on as one that was given all of it. The stream can be decoded in
// parts from part start to part start, each on a decoder of its own. A
// single-channel stream has no part starts after a frame of two channels,
// whose second channel's synthesis history a later decoder would lack.
struct decoder_stop {
    uint64_t at;
    uint64_t decodable;
    bool part = false;
    uint64_t warm_up = 0;
};

enum class muted_cause {
    crc_error,
    audio_too_long,
    another_version,
    another_layer,
    another_sample_rate,
    reserved_value,
};
constexpr int muted_cause_count = 6;

// "CRC errors", "headers of another layer", ...
const char* muted_cause_text(muted_cause cause);

struct scan_counts {
    uint64_t frames = 0;           // frames output, muted ones included; not those left out
    uint64_t muted_frames = 0;     // refused header words, CRC failures and frames too short for their data
    uint64_t crc_errors = 0;
    uint64_t too_long_frames = 0;  // frames whose audio data needs more bits than they have
    uint64_t left_out_frames = 0;  // muted frames of refused words beyond what their bytes would play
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
    // Starts on a stream whose first header, accepted, lies at stream
    // position `start`. Part starts come at most once every `part_samples`
    // samples per channel (0: none).
    frame_scanner(const frame_header& first, uint64_t start, uint64_t part_samples = 0);

    // Frames of warm-up a part start needs before it: one Layer II frame
    // has 36 time slots, more than the 16 the synthesis reaches back; a
    // Layer I frame has 12.
    int warm_up_frames() const { return first_.layer == 1 ? 2 : 1; }

    // Walks on over bytes[0 .. size), the stream from position `base` on;
    // they hold at least every byte from position() on. `finished`: nothing
    // follows them, and the last frame is completed with zeros, as the
    // decoder's end-of-stream flush does.
    scan_stop scan(const uint8_t* bytes, uint64_t base, size_t size, bool finished);

    // Where the walk goes on: the word it waits for, or the next byte to search.
    uint64_t position() const { return next_; }

    scan_counts counts;
    // Every frame found, in order, until taken by the caller.
    std::deque<scanned_frame> frames;
    // The places to stop the decoder at, in order, until taken by the caller.
    std::deque<decoder_stop> stops;

private:
    // `decodable`: where the decoder can decode it (see decoder_stop).
    void add_frame(const frame_header& h, bool muted, uint64_t at, uint64_t decodable, bool left_out = false);
    // Whether the muted frame of a refused word ending at `word_end` is left out.
    bool leaves_out_refused_word(uint64_t word_end);
    void count_muted(muted_cause cause, uint64_t at);

    // A header word the decoder meets at bytes[i], which it decodes once it
    // has the bytes before `decodable`.
    void word_found(const uint8_t* bytes, uint64_t base, size_t size, size_t i, uint64_t decodable, bool finished,
                    bool accepted);
    // The search has gone past bytes[i - 1].
    void searched_to(const uint8_t* bytes, uint64_t base, size_t i);
    bool add_stop(uint64_t at, uint64_t decodable);
    // A frame that the decoder reads within its own length, not muted, of
    // the stream's channel count and a listed bitrate; false for every other.
    void note_plain(bool plain, uint64_t at, uint64_t frame_bytes);

    frame_header first_;
    frame_header current_;     // the last accepted header
    uint64_t next_;            // stream position
    uint64_t listed_to_;       // stops before this are listed
    // From here on the decoder may stop in the middle of a search: it then
    // has the last word's audio data and the four bytes after it.
    uint64_t settled_;

    uint64_t part_samples_;
    uint64_t next_part_samples_;   // counts.samples_per_channel from which the next part start may come
    bool parts_ended_ = false;     // no part starts from here on
    uint64_t decodable_before_ = 0;  // the frames found so far are decodable from the bytes before this
    uint64_t plain_end_ = 0;       // where a frame must begin to follow the run of plain frames
    int plain_run_ = 0;            // plain frames in a row that end at plain_end_
    uint64_t plain_at_[2] = {};    // the starts of the last two of them, newest first

    uint64_t last_frame_end_;      // of the last accepted frame: where a damaged stretch begins
    uint64_t refused_output_ = 0;  // frames of refused words output since then
};

}  // namespace media

#endif

// SPDX-License-Identifier: BSD-2-Clause
// An independent walk over a compressed stream by the decode stage's rules,
// frame by frame: where each frame lies and how long it is, the header record
// right after its header was parsed, the bytes the sync search passes over,
// and which frames a host decoding the stream in one piece (and then
// flushing) gets, muted or not, and how many samples each yields:
//   - a header word that the stream's first header refuses is skipped by one
//     byte when its first sixteen bits are ones, and is otherwise a muted
//     frame of four bytes;
//   - an accepted frame is left at its end, or where its audio data ended
//     in free format;
//   - a protected frame whose check word does not match is muted after its
//     side information;
//   - a frame of a listed bitrate whose side information and samples need
//     more bits than it has is muted, and nothing beyond it is read: each
//     step of its side information is read only where it fits, and its
//     check word only counts where the bits it covers were read.
// The bits the audio data takes are counted from the allocation fields; the
// check word is recomputed from the stream's own bits.
#ifndef RO3DIZOREV_FRAME_WALK_H
#define RO3DIZOREV_FRAME_WALK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/host_loop.h"

namespace testing_support {

struct walked_frame {
    size_t position = 0;     // first byte of the header word
    // Bytes the frame takes: its header's frame length (4 when refused); in
    // free format, whose header tells none, the bytes to the next header or
    // to the end of the stream.
    size_t length = 0;
    audio_header header{};   // the record right after parsing this header
    bool refused = false;    // header refused: a muted frame of 4 bytes
    bool crc_failed = false;
    bool too_long = false;   // audio data longer than the frame: muted
    int channels = 0;
    size_t samples = 0;      // all channels
    size_t pcm_offset = 0;   // samples of the frames before it
};

struct frame_walk {
    bool started = false;    // a header the first mode accepts was found
    uint32_t first_header = 0;
    int layer = 0;
    std::vector<walked_frame> frames;
    size_t total_samples = 0;
    // Bytes the sync search passed over outside any frame: before the first
    // header, between frames, after the last one.
    size_t skipped = 0;
    size_t end = 0;          // where the walk stopped
    // The first thing in the way of a clean walk from the first byte to the
    // end (no header accepted, a refused header, bytes without a header at
    // the end); empty when there was none.
    std::string failure;
    // Some frame's audio data ran past the end of its frame (only a frame
    // of free format can: its length is where its audio data ends). Its
    // decoding then depends on how many bytes the decoder was offered at
    // that moment, so only a decode of the stream in one piece is predicted
    // exactly.
    bool overran = false;
    // Some frame's audio data reached into the last four bytes of the stream
    // while the frame could be decoded before the flush; the walk assumes
    // zeros after the stream, which such a decoder does not see.
    bool reached_end = false;

    // Index of the frame that starts at `position`, or -1.
    long frame_at(size_t position) const;
};

// `flushed`: whether the host's flush reaches the decoder (it does not when
// the end of a PES header is still being skipped); without it only frames
// with their four following bytes in the stream are decoded. `accept_lsf`:
// the decoder accepts MPEG-2 at low sampling frequencies (enable_audio_lsf).
frame_walk walk_frames(const std::vector<uint8_t>& stream, bool flushed = true, bool accept_lsf = false);

// Where each accepted frame of the stream begins, as the walk finds them.
std::vector<size_t> frame_positions(const std::vector<uint8_t>& stream);

// The counts get_audio_statistics gives after a decoder has output the
// walked frames (size: the whole record).
audio_statistics walked_statistics(const frame_walk& walk);

// Decodes the stream as the walk assumes a host does: in one piece, into a
// buffer with room for all the samples the walk predicts, then flushes.
host_result decode_in_one_piece(const std::vector<uint8_t>& stream, const frame_walk& walk);

}  // namespace testing_support

#endif

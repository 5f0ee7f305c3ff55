// SPDX-License-Identifier: BSD-2-Clause
// A stream decoded in parts on several threads. The walk marks part starts
// (see decoder_stop): the bytes, stops and frames from one part start to the
// next go to a part of their own, which a decoder of its own decodes from the
// warm-up frames before the part start on; the warm-up frames' samples are
// dropped, and the parts' samples are handed on in stream order. Every
// decoder makes a call end at every part start, so each part's decoder takes
// the same steps as one decoder given the whole stream: the samples are the
// same on any number of threads.
//
// Memory stays bounded whatever the stream's length: at most two parts per
// thread are under way or waiting to be written. A part is closed at the
// first part start after about a million samples per channel (4 MiB of PCM
// for a two-channel stream, and its input: 0.5 MiB at 192 kbit/s); a
// stretch with no part start for four times that long (damage, junk, free
// format) is decoded on the calling thread as it comes, after the parts
// before it, so that no part holds more than 4 times a part's frames and
// 8 bytes of PCM per sample frame (at most 17 MiB) and about 8 MiB of input.
// That makes at most about 50 MiB per thread; a clean stream takes about
// 10 MiB per thread.
#ifndef RO3DIZOREV_MEDIA_PARALLEL_PARTS_H
#define RO3DIZOREV_MEDIA_PARALLEL_PARTS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "walk/frame_header.h"
#include "walk/frame_scanner.h"
#include "input/stream_buffer.h"

namespace media {

struct part_job;
struct part_workers;

struct parallel_parts {
    // `probe`: the stream's first bytes from its first header, at stream
    // position `start`; `part_frames`: the frames of a part.
    // `channels`: of the output.
    parallel_parts(int threads, const frame_header& first, int channels, uint64_t start, std::vector<uint8_t> probe,
                   uint64_t call_bytes, uint64_t part_frames, std::function<void(const int16_t*, size_t)> pcm);
    ~parallel_parts();
    parallel_parts(const parallel_parts&) = delete;
    parallel_parts& operator=(const parallel_parts&) = delete;

    // Takes over the stops the walk has measured, with their frames and
    // bytes, from `stream` and `scanner`. `at_end`: the stream has ended;
    // everything is decoded and handed on before it returns.
    void take(const stream_buffer& stream, frame_scanner& scanner, bool at_end);

    // The stream bytes before this are of no more use.
    uint64_t needed_from() const;

private:
    void copy_to(const stream_buffer& stream, uint64_t to);
    void move_frames(std::deque<scanned_frame>& frames, uint64_t before);
    std::unique_ptr<part_job> next_part(const stream_buffer& stream, const decoder_stop& s);
    void run(part_job& job) const;
    void submit();
    void start_in_place();
    void decode_in_place();
    void write_ready(bool wait_all);

    int threads_;
    frame_header first_;
    uint64_t start_;
    std::vector<uint8_t> probe_;
    uint64_t call_bytes_;
    uint64_t part_frames_;
    int channels_ = 0;
    std::function<void(const int16_t*, size_t)> pcm_;
    std::unique_ptr<part_job> current_;
    std::deque<std::unique_ptr<part_job>> under_way_;
    // The input and PCM buffers of parts written, for parts to come: a
    // buffer used again needs no new pages. A deque, which never moves its
    // elements: a vector would copy the input buffers as it grows, since a
    // stream_buffer's move may throw.
    std::deque<stream_buffer> spare_bytes_;
    std::vector<std::vector<int16_t>> spare_pcm_;
    std::unique_ptr<part_workers> workers_;
    uint64_t copied_to_;
};

}  // namespace media

#endif

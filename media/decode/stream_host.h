// SPDX-License-Identifier: BSD-2-Clause
// One audio stream decoded through the library's entry points. The host
// finds where the stream starts (the first header the stream confirms),
// refuses a stream of a kind the library does not decode, cuts metadata
// tags out, and hands the library every byte from the start on. The frame
// scanner walks the same bytes ahead of the library and lists where to stop
// it; the host calls the library from stop to stop, so that every call's
// bytes begin and end where the stream's content says, never where the input
// happened to be cut: the PCM does not depend on how the input arrived. The
// scanner also knows each frame's channel count, so that a stream that
// switches between one and two channels still comes out with the channel
// count it started with.
#ifndef RO3DIZOREV_MEDIA_STREAM_HOST_H
#define RO3DIZOREV_MEDIA_STREAM_HOST_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "walk/frame_scanner.h"
#include "decode/parallel_parts.h"
#include "ro3dizorev.h"
#include "input/stream_buffer.h"
#include "walk/stream_start.h"
#include "decode/stop_decoder.h"

namespace media {

enum class stream_state {
    searching,   // no confirmed header yet
    decoding,
    refused,     // a kind that is recognised but not decoded
    no_frame,    // the input ended without a confirmed MPEG audio frame
};

// How the host feeds the decoder. The tool's figures; the fuzz target takes
// smaller ones, so that short inputs are decoded as they arrive.
struct host_pacing {
    // The newest input bytes held back from the walk: tags at the end of the
    // input up to this size are recognised by their end before any of their
    // bytes are walked (an APEv2 tag without header has nothing else to tell
    // it by).
    size_t held_back = 64 << 10;
    // The bytes of one decode call, at least: the decoder reads the audio
    // data of frames well inside its bytes faster than near their end.
    uint64_t call_bytes = 32 << 10;
    // The samples per channel from one part start to the next (see
    // decoder_stop). They decide where every decoder makes a call end, so
    // the output is the same on any number of threads only for the same value.
    uint64_t part_samples = 1 << 20;
    // Threads that decode parts; 1 decodes the stream on the calling thread.
    int threads = 1;
};

struct stream_host {
    // `started` is called once decoding starts (the format is then known);
    // `pcm` receives interleaved samples of the starting channel count.
    // Either may be empty.
    stream_host(std::function<void(const stream_host&)> started,
                std::function<void(const int16_t*, size_t)> pcm, host_pacing pacing = host_pacing());
    ~stream_host();
    stream_host(const stream_host&) = delete;
    stream_host& operator=(const stream_host&) = delete;

    // The stream's next bytes, which lie in the input from `input_offset` on.
    void piece(const uint8_t* bytes, size_t size, uint64_t input_offset);
    void finish();

    stream_state state = stream_state::searching;
    frame_header first;           // the stream's first header, once found
    uint64_t start_offset = 0;    // where it lies in the input
    std::string refusal;          // why the stream is not decoded, when refused
    int sample_rate = 0;          // of the output
    int channels = 0;
    uint64_t samples_out = 0;     // output samples, all channels
    uint64_t frames_out = 0;      // frames output, muted ones included; known at the end
    std::unique_ptr<frame_scanner> scanner;
    // Input offsets of the first frame muted for each cause, where one was.
    uint64_t first_muted_offset[muted_cause_count] = {};

private:
    void release(size_t size);
    void advance(bool at_end);
    bool search(bool at_end);
    bool scan(bool at_end);
    void cut_tag(uint64_t at, uint64_t length);
    void strip_end_tags(uint64_t from);
    void start_at(uint64_t at, const frame_header& h);
    void output(const int16_t* samples, size_t count);
    void complete_last_frame();
    void note_muted_offsets();

    std::function<void(const stream_host&)> started_;
    std::function<void(const int16_t*, size_t)> pcm_;
    std::unique_ptr<stop_decoder> decoder_;   // on one thread
    std::unique_ptr<parallel_parts> parts_;   // on several

    // The newest bytes are held back a little, so that a tag at the end of
    // the input is known by its end before any of it is walked.
    host_pacing pacing_;
    stream_buffer held_;
    uint64_t skip_ = 0;         // bytes still to come of a tag being cut out
    stream_buffer stream_;      // the bytes from the search, or the decoder's position, on
    start_search start_;
    bool muted_noted_[muted_cause_count] = {};
};

}  // namespace media

#endif

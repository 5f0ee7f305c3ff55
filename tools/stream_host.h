// One audio stream decoded through the library's entry points, as a careful
// host does it: find the stream's first header (one followed by a second
// one where the first says), start the decoder there, push every packet from
// its start and pass the unconsumed rest again, flush at the end. The frame
// scanner walks the same bytes alongside and knows each frame's channel count,
// so that a stream that switches between one and two channels still comes out
// with the channel count it started with.
#ifndef RO3DIZOREV_TOOL_STREAM_HOST_H
#define RO3DIZOREV_TOOL_STREAM_HOST_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "demux.h"
#include "frame_scanner.h"
#include "ro3dizorev.h"

namespace tool {

enum class stream_state {
    searching,      // no first header found yet
    decoding,
    not_decoded,    // a Layer III stream: recognised, not decoded
    no_frame,       // the input ended without an MPEG audio frame
};

struct stream_host {
    // `started` is called once decoding starts (the format is then known);
    // `pcm` receives interleaved samples of the starting channel count.
    // Either may be empty.
    stream_host(std::function<void(const stream_host&)> started,
                std::function<void(const int16_t*, size_t)> pcm);
    ~stream_host();
    stream_host(const stream_host&) = delete;
    stream_host& operator=(const stream_host&) = delete;

    void packet(const audio_packet& p);
    void finish();

    stream_state state = stream_state::searching;
    frame_header first;           // the stream's first header, once found
    int sample_rate = 0;          // of the output
    int channels = 0;
    uint64_t samples_out = 0;     // output samples, all channels
    std::unique_ptr<frame_scanner> scanner;

private:
    struct held_packet {
        packet_form form;
        std::vector<uint8_t> bytes;
        size_t payload_offset;
        size_t audio_start;  // where its audio bytes begin in probe_
    };

    void try_start(bool at_end);
    void start_at(size_t at);
    void push(const audio_packet& p);
    void push_bytes(const uint8_t* bytes, size_t size);
    void take_pcm(uint32_t bytes);

    std::function<void(const stream_host&)> started_;
    std::function<void(const int16_t*, size_t)> pcm_;
    audio_stream* decoder_ = nullptr;
    std::unique_ptr<int16_t[]> buffer_;  // decoded PCM of one call
    std::vector<int16_t> converted_;
    uint64_t frame_done_ = 0;  // samples of the scanner's front frame already output

    // While searching: every packet so far and their audio bytes joined.
    std::vector<held_packet> held_;
    std::vector<uint8_t> probe_;
    size_t probe_next_ = 0;   // where the search goes on
    bool have_candidate_ = false;
    size_t candidate_ = 0;    // the first header found, confirmed or not
};

}  // namespace tool

#endif

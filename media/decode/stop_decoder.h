// SPDX-License-Identifier: BSD-2-Clause
// One library decoder given an audio stream stop by stop, and the samples
// it outputs matched with the walk's frames and handed on in the channel
// count the stream started with. The stream host drives one over the whole
// stream; a part of the stream decoded on a thread of its own has one too,
// over the bytes, stops and frames of that part.
#ifndef RO3DIZOREV_MEDIA_STOP_DECODER_H
#define RO3DIZOREV_MEDIA_STOP_DECODER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "walk/frame_header.h"
#include "walk/frame_scanner.h"
#include "ro3dizorev.h"
#include "input/stream_buffer.h"

namespace media {

struct stop_decoder {
    // Decodes `bytes` from stream position `from` on, which the walk's
    // `stops` and `frames` describe; `probe` holds the stream's first bytes
    // from its first header on, which start the decoder.
    stop_decoder(const stream_buffer& bytes, std::deque<decoder_stop>& stops, std::deque<scanned_frame>& frames,
                 const frame_header& first, uint64_t call_bytes, const uint8_t* probe,
                 size_t probe_size, uint64_t from, std::function<void(const int16_t*, size_t)> pcm);
    ~stop_decoder();
    stop_decoder(const stop_decoder&) = delete;
    stop_decoder& operator=(const stop_decoder&) = delete;

    // Calls the decoder at the stops up to `limit` (the walk has measured
    // the frames before it).
    void decode_stops(uint64_t limit);
    // The bytes up to the end, and the flushes.
    void finish();
    // The samples the decoder still holds back, of frames before the last
    // stop used; the decoder is of no further use afterwards.
    void drain();

    uint64_t decoded_to() const { return decoded_to_; }
    const audio_header* header() const { return get_audio_header(decoder_); }

private:
    bool decode_to(uint64_t end, bool at_end);
    uint64_t decodable_end_of_held_word() const;
    void flush();
    void take_pcm(uint32_t bytes, uint64_t frames_before);
    void drop_frames_not_output();

    const stream_buffer& stream_;
    std::deque<decoder_stop>& stops_;
    std::deque<scanned_frame>& frames_;
    frame_header first_;
    int channels_ = 0;
    uint64_t call_bytes_;
    std::function<void(const int16_t*, size_t)> pcm_;
    audio_stream* decoder_ = nullptr;
    std::unique_ptr<int16_t[]> buffer_;  // decoded PCM of one call
    std::vector<int16_t> converted_;
    uint64_t frame_done_ = 0;   // samples of the front frame already output
    uint64_t decoded_to_;       // the decoder has been given the bytes before this
    uint64_t held_until_;       // it holds a header word whose frame needs the bytes before this
};

}  // namespace media

#endif

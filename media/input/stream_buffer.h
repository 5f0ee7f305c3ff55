// SPDX-License-Identifier: BSD-2-Clause
// The bytes of one audio stream that are still needed, addressed by their
// position in the stream, each with the input offset it came from. Tags are
// cut out where they are found, so positions count the bytes the decoder
// sees; input offsets stay those of the file, for messages that point into it.
#ifndef RO3DIZOREV_MEDIA_STREAM_BUFFER_H
#define RO3DIZOREV_MEDIA_STREAM_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace media {

struct stream_buffer {
    uint64_t begin() const { return base_; }
    uint64_t end() const { return base_ + (bytes_.size() - head_); }
    size_t size() const { return bytes_.size() - head_; }

    // The byte at stream position `pos`, from begin() to end().
    const uint8_t* data(uint64_t pos) const { return bytes_.data() + head_ + (pos - base_); }

    // Forgets every byte, keeping the memory; the bytes appended next begin
    // at stream position `pos`.
    void restart_at(uint64_t pos)
    {
        bytes_.clear();
        head_ = 0;
        base_ = pos;
        segments_.clear();
    }

    // Bytes that lie at input offsets from `input_offset` on.
    void append(const uint8_t* bytes, size_t size, uint64_t input_offset);

    // Cuts the `length` bytes from `pos` out of the stream; returns how many
    // of them lie beyond end(), still to come.
    uint64_t cut(uint64_t pos, uint64_t length);

    // Forgets the bytes before `pos`.
    void drop_before(uint64_t pos);

    // Moves the first `size` bytes, with their input offsets, to the end of `to`.
    void move_front(size_t size, stream_buffer& to);

    // Calls f(bytes, size, input_offset) for the runs of the bytes from
    // `from` to `to` that follow each other in the input, in order.
    template <typename F>
    void for_each_run(uint64_t from, uint64_t to, F f) const
    {
        for (size_t k = 0; k < segments_.size() && segments_[k].pos < to; ++k) {
            const uint64_t start = segments_[k].pos > from ? segments_[k].pos : from;
            uint64_t stop = k + 1 < segments_.size() ? segments_[k + 1].pos : to;
            stop = stop < to ? stop : to;
            if (stop > start)
                f(data(start), static_cast<size_t>(stop - start), segments_[k].input_offset + (start - segments_[k].pos));
        }
    }

    // Where the byte at `pos` (from begin() to end()) lies in the input.
    uint64_t input_offset(uint64_t pos) const;

private:
    // From `pos` on, up to the next segment, the bytes follow each other in
    // the input from `input_offset` on.
    struct segment {
        uint64_t pos;
        uint64_t input_offset;
    };

    std::vector<uint8_t> bytes_;
    size_t head_ = 0;   // bytes_ before it are forgotten
    uint64_t base_ = 0; // the stream position of bytes_[head_]
    std::deque<segment> segments_;
};

}  // namespace media

#endif

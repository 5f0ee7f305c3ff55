// SPDX-License-Identifier: BSD-2-Clause
#include "input/stream_buffer.h"

#include <algorithm>

namespace media {

// Keeps a window of stream bytes together with segments that map stream positions to input
// offsets. Appending adds a segment where the input jumps, cutting closes the gap and shifts later
// positions down, and dropping moves the front forward. Both lookups, by run and by position, rely
// on the segments being sorted by position.
void stream_buffer::append(const uint8_t* bytes, size_t size, uint64_t input_offset)
{
    if (size == 0)
        return;
    const uint64_t at = end();
    if (segments_.empty() || segments_.back().input_offset + (at - segments_.back().pos) != input_offset)
        segments_.push_back({at, input_offset});
    // The forgotten front goes once it is the larger part, so that appending
    // stays linear in the bytes appended.
    if (head_ > 0 && head_ >= bytes_.size() - head_) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    bytes_.insert(bytes_.end(), bytes, bytes + size);
}

// pos must lie between begin() and end(). Cutting 20 bytes where 8 are left removes 8 and returns
// 12.
uint64_t stream_buffer::cut(uint64_t pos, uint64_t length)
{
    const uint64_t stop = pos + length;
    const uint64_t last = end();
    const bool rest_remains = stop < last;
    // Looked up before the segments change, while stop still names the old position.
    const uint64_t resumed_offset = rest_remains ? input_offset(stop) : 0;
    const uint64_t removed = std::min(stop, last) - pos;

    const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(head_ + (pos - base_));
    bytes_.erase(first, first + static_cast<std::ptrdiff_t>(removed));

    std::deque<segment> kept;
    for (const segment& s : segments_) {
        if (s.pos < pos)
            kept.push_back(s);
        else if (s.pos >= stop)
            kept.push_back({s.pos - removed, s.input_offset});
        // Segments that begin inside the cut are gone.
    }
    // The bytes after the cut now begin at pos and need a segment there. With one segment {0,
    // 100}, cut(10, 5) adds {10, 115}. A segment that began exactly at stop has already moved to
    // pos and serves.
    if (rest_remains) {
        const auto at = std::find_if(kept.begin(), kept.end(), [&](const segment& s) { return s.pos >= pos; });
        if (at == kept.end() || at->pos != pos)
            kept.insert(at, {pos, resumed_offset});
    }
    segments_.swap(kept);
    return length - removed;
}

void stream_buffer::drop_before(uint64_t pos)
{
    if (pos <= base_)
        return;
    const uint64_t n = std::min(pos, end()) - base_;
    // The bytes stay in memory until append() erases them or the buffer runs empty.
    head_ += static_cast<size_t>(n);
    base_ += n;
    if (head_ == bytes_.size()) {
        bytes_.clear();
        head_ = 0;
    }
    // The segment that holds the new first byte stays.
    while (segments_.size() > 1 && segments_[1].pos <= base_)
        segments_.pop_front();
}

// The target must be another buffer, since appending changes the bytes and segments being walked.
void stream_buffer::move_front(size_t size, stream_buffer& to)
{
    const uint64_t stop = base_ + size;
    for_each_run(base_, stop, [&](const uint8_t* b, size_t n, uint64_t offset) { to.append(b, n, offset); });
    drop_before(stop);
}

uint64_t stream_buffer::input_offset(uint64_t pos) const
{
    // Finds the first segment beyond pos; the one before it holds the byte.
    auto s = std::upper_bound(segments_.begin(), segments_.end(), pos,
                              [](uint64_t p, const segment& seg) { return p < seg.pos; });
    if (s == segments_.begin())
        return 0;
    --s;
    return s->input_offset + (pos - s->pos);
}

}  // namespace media

// SPDX-License-Identifier: BSD-2-Clause
#include "input/mp4_sample_tally.h"

#include <algorithm>
#include <cstring>

namespace media {

namespace {

// A box header: a 32-bit size (1: a 64-bit size follows the type; 0: the box
// reaches to the end of the file) and a four-letter type.
constexpr size_t header_size = 8;
constexpr size_t long_header_size = 16;

uint64_t load_be(const uint8_t* b, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | b[i];
    return v;
}

uint64_t saturating_add(uint64_t a, uint64_t b)
{
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

void mp4_sample_tally::read(const uint8_t* bytes, size_t size, uint64_t offset)
{
    const uint64_t end = offset + size;
    if (lost || end <= seen_)
        return;
    if (offset > seen_) {
        if (seen_ < index_end_ || !header_.empty() || offset > next_box_) {
            lost = true;
            return;
        }
        seen_ = offset;
    }
    for (size_t i = static_cast<size_t>(seen_ - offset); i < size && !lost;) {
        const uint64_t at = offset + i;
        if (at < index_end_) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(size - i, index_end_ - at));
            for (size_t k = 0; k < n; ++k)
                index_byte(bytes[i + k]);
            i += n;
        } else if (at < next_box_) {
            i += static_cast<size_t>(std::min<uint64_t>(size - i, next_box_ - at));
        } else {
            top_level_byte(bytes[i], at);
            ++i;
        }
    }
    seen_ = end;
}

uint64_t mp4_sample_tally::next_wanted() const
{
    return seen_ < index_end_ ? seen_ : std::max(seen_, next_box_);
}

uint64_t mp4_sample_tally::wanted_until() const
{
    return seen_ < index_end_ ? index_end_ : saturating_add(next_wanted(), long_header_size - header_.size());
}

void mp4_sample_tally::top_level_byte(uint8_t b, uint64_t at)
{
    header_.push_back(b);
    if (header_.size() < header_size)
        return;
    const uint64_t size32 = load_be(header_.data(), 4);
    if (size32 == 1 && header_.size() < long_header_size)
        return;
    const uint64_t start = at + 1 - header_.size();
    const uint64_t size = size32 == 1 ? load_be(header_.data() + 8, 8) : size32 == 0 ? UINT64_MAX - start : size32;
    if (size < header_.size()) {
        lost = true;  // libavformat reads no box after it either
        return;
    }
    const uint64_t box_end = saturating_add(start, size);
    if (std::memcmp(header_.data() + 4, "moov", 4) == 0 || std::memcmp(header_.data() + 4, "moof", 4) == 0) {
        index_end_ = box_end;
        box_bytes_ = 0;
        std::memset(recent_, 0, sizeof recent_);
    }
    next_box_ = box_end;
    header_.clear();
}

// The tables end at their count, the newest byte: stsz and stz2 are a size,
// the type, version and flags, the sample size (or field size) and the
// count, 20 bytes; trun is a size, the type, version and flags and the
// count, 16. A size that could not hold those bytes is no table.
void mp4_sample_tally::index_byte(uint8_t b)
{
    std::memmove(recent_, recent_ + 1, sizeof recent_ - 1);
    recent_[sizeof recent_ - 1] = b;
    ++box_bytes_;
    ++index_bytes;
    const uint8_t* r = recent_;
    if (box_bytes_ >= 20 && (std::memcmp(r + 4, "stsz", 4) == 0 || std::memcmp(r + 4, "stz2", 4) == 0) &&
        load_be(r, 4) >= 20)
        samples += load_be(r + 16, 4);
    if (box_bytes_ >= 16 && std::memcmp(r + 8, "trun", 4) == 0 && load_be(r + 4, 4) >= 16)
        samples += load_be(r + 16, 4);
    if (box_bytes_ >= 8 && std::memcmp(r + 16, "cmov", 4) == 0 && load_be(r + 12, 4) >= 8)
        compressed_index = true;
}

}  // namespace media

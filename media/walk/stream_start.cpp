// SPDX-License-Identifier: BSD-2-Clause
#include "walk/stream_start.h"

#include <algorithm>

#include "bitstream/header_fields.h"
#include "walk/frame_scanner.h"

namespace media {

namespace {

enum class verdict { confirmed, rejected, need_more };

// The most bytes from a header to the end of its side information.
constexpr size_t side_information_reach = 4 + largest_side_information_bits / 8;

// A candidate with a bitrate: the next header must lie where its frame ends,
// and the one after it where that frame ends. In bytes that are no MPEG
// audio, raw PCM among them, one header of the same kind in the right place
// turns up now and then; two in a row hardly ever. At the end of the input,
// a frame that ends there (with fewer than four bytes after it) is the last
// frame, and the candidate's follower needs no follower of its own when its
// frame reaches the end.
//
// Frames that some encoders write a few bytes longer than their headers say
// are followed the same way: the next header may lie up to a few bytes after
// the frame's nominal end, where the decoder's search finds it, when nothing
// else the search would stop at lies before it and the frame's audio data
// ends before it.
verdict confirm_fixed(const frame_header& h, const uint8_t* b, size_t n, size_t at, bool at_end)
{
    constexpr size_t most_extra_bytes = 8;
    size_t frame = at;
    frame_header current = h;
    for (int link = 0; link < 2; ++link) {
        const size_t nominal_end = frame + static_cast<size_t>(current.frame_bytes);
        if (nominal_end + 4 > n) {
            if (!at_end)
                return verdict::need_more;
            return link > 0 || nominal_end <= n ? verdict::confirmed : verdict::rejected;
        }
        size_t next = nominal_end;
        while (next < nominal_end + most_extra_bytes && next + 4 <= n &&
               (word_at(b, n, next) & 0xFFF00000u) != 0xFFF00000u)
            ++next;
        if (next + 4 > n) {
            if (!at_end)
                return verdict::need_more;
            return link > 0 ? verdict::confirmed : verdict::rejected;
        }
        frame_header follower;
        if (!parse_any_header(word_at(b, n, next), &follower) || !same_stream_kind(h, follower))
            return verdict::rejected;
        if (next > nominal_end && is_decoded_kind(current) &&
            measure_frame(current, b, n, frame).data_end_bits > 8 * static_cast<uint64_t>(next))
            return verdict::rejected;
        if (follower.bitrate_index == 0)
            return verdict::confirmed;  // a free-format follower: no length to go by
        frame = next;
        current = follower;
    }
    return verdict::confirmed;
}

// Whether a header of the kind of `h` begins `distance` bytes after the
// one at `at`, or a padding slot more or less; at the end of the input, a
// frame that reaches it counts.
verdict follows_at_same_distance(const frame_header& h, const uint8_t* b, size_t n, size_t at, size_t distance,
                                 bool at_end)
{
    const size_t slot = static_cast<size_t>(h.slot_bytes);
    const size_t first = at + distance - slot;
    const size_t last = at + distance + slot;
    if (last + 4 > n) {
        if (!at_end)
            return verdict::need_more;
        return first <= n ? verdict::confirmed : verdict::rejected;
    }
    for (size_t j = first; j <= last; ++j) {
        frame_header next;
        if (b[j] == 0xFF && parse_any_header(word_at(b, n, j), &next) && same_stream_kind(h, next))
            return verdict::confirmed;
    }
    return verdict::rejected;
}

// A free-format candidate gives no frame length: a header of the same
// stream must follow within the longest frame the library stages, from
// where the candidate's audio data ends on (for the decoded kinds, whose
// audio data the tool can measure). A last frame must have all its audio
// data before the end.
verdict confirm_free_format(const frame_header& h, const uint8_t* b, size_t n, size_t at, bool at_end)
{
    size_t from = at + 4;
    const bool measured = is_decoded_kind(h);
    if (measured) {
        if (at + side_information_reach > n && !at_end)
            return verdict::need_more;
        from = static_cast<size_t>((measure_frame(h, b, n, at).end_bits + 7) / 8);
    }
    const size_t last = at + static_cast<size_t>(h.frame_bytes) + static_cast<size_t>(h.slot_bytes);
    for (size_t j = from; j <= last; ++j) {
        if (j + 4 > n) {
            if (!at_end)
                return verdict::need_more;
            return measured && from <= n ? verdict::confirmed : verdict::rejected;
        }
        frame_header follower;
        if (b[j] != 0xFF || !parse_any_header(word_at(b, n, j), &follower) || !same_stream_kind(h, follower))
            continue;
        // A header in the longest frame is weak evidence, weaker still
        // without the audio data's end to go by: in random bytes one turns
        // up about once in a few hundred. The frame after it must begin as
        // far on again (give or take a padding slot), as free-format frames do.
        const verdict second = follows_at_same_distance(h, b, n, j, j - at, at_end);
        if (second != verdict::rejected)
            return second;
    }
    return verdict::rejected;
}

// The longest frame of the kind of `h`: the highest bitrate, padded.
size_t longest_frame_bytes(const frame_header& h)
{
    frame_header longest;
    const uint32_t word = (h.word & ~0x0000F200u) | (14u << 12) | (1u << 9);
    return parse_any_header(word, &longest) ? static_cast<size_t>(longest.frame_bytes) : 0;
}

// The earliest header before the start at `at`, within the longest frame of
// its kind and from `floor` on, that leads the decoder there: of the same
// kind and a listed bitrate, its nominal end before the start, its audio
// data read in full before the start too, and no sync pattern from its
// nominal end on, where the decoder's search goes on. `at` itself when
// there is none.
size_t leading_frame(const frame_header& start, const uint8_t* b, size_t n, size_t floor, size_t at)
{
    const size_t reach = longest_frame_bytes(start);
    for (size_t p = std::max(floor, at > reach ? at - reach : 0); p + 4 <= at; ++p) {
        frame_header h;
        if (b[p] != 0xFF || !parse_any_header(word_at(b, n, p), &h) || !same_stream_kind(h, start) ||
            h.bitrate_index == 0)
            continue;
        const size_t nominal_end = p + static_cast<size_t>(h.frame_bytes);
        if (nominal_end >= at || measure_frame(h, b, n, p).data_end_bits > 8 * static_cast<uint64_t>(at))
            continue;
        size_t j = nominal_end;
        while (j < at && (word_at(b, n, j) & 0xFFF00000u) != 0xFFF00000u)
            ++j;
        if (j == at)
            return p;
    }
    return at;
}

}  // namespace

size_t frame_run_end(const uint8_t* b, size_t n, size_t from)
{
    frame_header first;
    if (from + 4 > n || b[from] != 0xFF || !parse_any_header(word_at(b, n, from), &first) || first.bitrate_index == 0)
        return from;
    size_t q = from;
    frame_header h = first;
    for (;;) {
        const size_t next = q + static_cast<size_t>(h.frame_bytes);
        if (next > n)
            return q;
        q = next;
        if (q + 4 > n || b[q] != 0xFF || !parse_any_header(word_at(b, n, q), &h) || !same_stream_kind(first, h) ||
            h.bitrate_index == 0)
            return q;
    }
}

start_stop start_search::search(const uint8_t* b, uint64_t base, size_t n, bool at_end)
{
    size_t i = static_cast<size_t>(next_ - base);
    start_stop stop;
    for (; i < n; ++i) {
        if (b[i] != 0xFF) {
            const tag_match t = tag_at(b, n, i, at_end);
            if (t.status == tag_match::need_more)
                break;
            if (t.status == tag_match::found) {
                stop.kind = start_stop::tag;
                stop.at = base + i;
                stop.length = t.length;
                break;
            }
            continue;
        }
        if (i + 4 > n)
            break;
        frame_header h;
        if (!parse_any_header(word_at(b, n, i), &h))
            continue;
        const verdict v = h.bitrate_index == 0 ? confirm_free_format(h, b, n, i, at_end)
                                                : confirm_fixed(h, b, n, i, at_end);
        if (v == verdict::need_more)
            break;
        if (v == verdict::confirmed) {
            if (is_decoded_kind(h) && h.bitrate_index != 0) {
                // The bytes kept before the start, whatever pieces the
                // input came in: so far back, and no further, it may move.
                const uint64_t at = base + i;
                const size_t floor =
                    at > look_back_bytes ? static_cast<size_t>(std::max(base, at - look_back_bytes) - base) : 0;
                for (size_t p = leading_frame(h, b, n, floor, i); p != i; p = leading_frame(h, b, n, floor, i)) {
                    i = p;
                    parse_any_header(word_at(b, n, i), &h);
                }
            }
            stop.kind = start_stop::found;
            stop.at = base + i;
            stop.header = h;
            break;
        }
    }
    next_ = base + i;
    return stop;
}

}  // namespace media

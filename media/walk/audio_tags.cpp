// SPDX-License-Identifier: BSD-2-Clause
#include "walk/audio_tags.h"

#include <cstring>

namespace media {

namespace {

constexpr size_t id3v2_header_bytes = 10;
constexpr size_t id3v1_bytes = 128;
constexpr size_t ape_header_bytes = 32;
constexpr uint32_t ape_flag_has_header = 1u << 31;
constexpr uint32_t ape_flag_is_header = 1u << 29;
// An APEv2 tag larger than this is taken for damage, not for a tag.
constexpr uint32_t ape_max_size = 1u << 28;
// Lyrics3: "LYRICSBEGIN", at most 5100 bytes of lyrics and "LYRICSEND"
// (version 1), or up to 999999 bytes of fields, a six-digit size and
// "LYRICS200" (version 2).
constexpr size_t lyrics_begin_bytes = 11;
constexpr size_t lyrics_end_bytes = 9;
constexpr size_t lyrics1_max_bytes = lyrics_begin_bytes + 5100 + lyrics_end_bytes;
// How far ahead of "LYRICSBEGIN" the end marker is looked for: lyrics are a
// few kilobytes; a longer tag is still recognised by its end, at the end of
// the input.
constexpr size_t lyrics_look_ahead = 64 << 10;

const char id3v2_magic[] = "ID3";
const char id3v2_footer_magic[] = "3DI";
const char id3v1_magic[] = "TAG";
const char ape_magic[] = "APETAGEX";
const char lyrics_begin[] = "LYRICSBEGIN";
const char lyrics1_end[] = "LYRICSEND";
const char lyrics2_end[] = "LYRICS200";

uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool equal_at(const uint8_t* b, size_t n, size_t at, const char* text)
{
    const size_t len = std::strlen(text);
    return at + len <= n && std::memcmp(b + at, text, len) == 0;
}

// How the bytes from `at` compare with the start of `text`: 1 when all of
// it is there, 0 when they differ, -1 when they match as far as they go.
int prefix_match(const uint8_t* b, size_t n, size_t at, const char* text)
{
    const size_t len = std::strlen(text);
    const size_t have = at < n ? n - at : 0;
    const size_t k = have < len ? have : len;
    if (std::memcmp(b + at, text, k) != 0)
        return 0;
    return k == len ? 1 : -1;
}

// The 10 bytes of an ID3v2 header or footer (after its three magic bytes):
// a version from 2 to 4, a revision, flags and a size of four 7-bit bytes.
// Returns the size, or -1 when the bytes are not such a header.
int64_t id3v2_size(const uint8_t* p)
{
    if (p[3] < 2 || p[3] > 4 || p[4] == 0xFF || ((p[6] | p[7] | p[8] | p[9]) & 0x80) != 0)
        return -1;
    return (static_cast<int64_t>(p[6]) << 21) | (p[7] << 14) | (p[8] << 7) | p[9];
}

// The 128 bytes of an ID3v1 tag hold text fields padded with zeros or
// spaces: a byte 0xFF before the genre (where it means none) says that
// "TAG" begins something else.
bool id3v1_body(const uint8_t* p)
{
    return std::memchr(p + 3, 0xFF, id3v1_bytes - 4) == nullptr;
}

// The six ASCII digits of a Lyrics3 v2 size, or -1.
int64_t six_digits(const uint8_t* p)
{
    int64_t v = 0;
    for (int i = 0; i < 6; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = 10 * v + (p[i] - '0');
    }
    return v;
}

tag_match found(tag_kind kind, uint64_t length)
{
    tag_match m;
    m.status = tag_match::found;
    m.kind = kind;
    m.length = length;
    return m;
}

tag_match need_more()
{
    tag_match m;
    m.status = tag_match::need_more;
    return m;
}

// The end marker is looked for up to the next "LYRICSBEGIN", which no tag
// holds: that one is looked at in its turn, so that every byte is searched
// once however many of them follow each other.
tag_match lyrics3_at(const uint8_t* b, size_t n, size_t at, bool at_end)
{
    const size_t last = at + lyrics_look_ahead;
    for (size_t q = at + lyrics_begin_bytes; q + lyrics_end_bytes <= n && q + lyrics_end_bytes <= last; ++q) {
        const void* hit = std::memchr(b + q, 'L', n - q);
        if (!hit)
            break;
        q = static_cast<size_t>(static_cast<const uint8_t*>(hit) - b);
        if (equal_at(b, n, q, lyrics1_end) && q + lyrics_end_bytes - at <= lyrics1_max_bytes)
            return found(tag_kind::lyrics3, q + lyrics_end_bytes - at);
        if (equal_at(b, n, q, lyrics2_end) && q >= at + lyrics_begin_bytes + 6 &&
            six_digits(b + q - 6) == static_cast<int64_t>(q - 6 - at))
            return found(tag_kind::lyrics3, q + lyrics_end_bytes - at);
        if (prefix_match(b, n, q, lyrics_begin) == 1)
            return tag_match();
    }
    return at_end || n >= last ? tag_match() : need_more();
}

}  // namespace

const char* tag_name(tag_kind kind)
{
    switch (kind) {
    case tag_kind::id3v2: return "ID3v2";
    case tag_kind::id3v1: return "ID3v1";
    case tag_kind::apev2: return "APEv2";
    case tag_kind::lyrics3: return "Lyrics3";
    }
    return "";
}

tag_match tag_at(const uint8_t* b, size_t n, size_t at, bool at_end)
{
    if (at >= n)
        return at_end ? tag_match() : need_more();
    // Only the bytes that begin a tag's magic are looked at further.
    switch (b[at]) {
    case 'I': {
        const int m = prefix_match(b, n, at, id3v2_magic);
        if (m == 0)
            return tag_match();
        if (at + id3v2_header_bytes > n)
            return at_end ? tag_match() : need_more();
        const int64_t size = id3v2_size(b + at);
        if (size < 0)
            return tag_match();
        const bool footer = b[at + 3] == 4 && (b[at + 5] & 0x10) != 0;
        return found(tag_kind::id3v2, id3v2_header_bytes + static_cast<uint64_t>(size) + (footer ? 10 : 0));
    }
    case 'T': {
        const int m = prefix_match(b, n, at, id3v1_magic);
        if (m == 0)
            return tag_match();
        if (m < 0)
            return at_end ? tag_match() : need_more();
        if (at + id3v1_bytes > n)
            return at_end ? found(tag_kind::id3v1, id3v1_bytes) : need_more();
        return id3v1_body(b + at) ? found(tag_kind::id3v1, id3v1_bytes) : tag_match();
    }
    case 'A': {
        const int m = prefix_match(b, n, at, ape_magic);
        if (m == 0)
            return tag_match();
        if (at + ape_header_bytes > n)
            return at_end ? tag_match() : need_more();
        const uint32_t size = le32(b + at + 12);
        if (size < ape_header_bytes || size > ape_max_size)
            return tag_match();
        const uint32_t flags = le32(b + at + 20);
        // A footer here means a tag without header whose items have gone by:
        // only the footer itself is left to remove.
        return found(tag_kind::apev2, (flags & ape_flag_is_header) ? ape_header_bytes + size : ape_header_bytes);
    }
    case 'L': {
        const int m = prefix_match(b, n, at, lyrics_begin);
        if (m < 0)
            return at_end ? tag_match() : need_more();
        return m ? lyrics3_at(b, n, at, at_end) : tag_match();
    }
    default:
        return tag_match();
    }
}

tag_match tag_ending_at(const uint8_t* b, size_t n)
{
    if (n >= id3v1_bytes && equal_at(b, n, n - id3v1_bytes, id3v1_magic) && id3v1_body(b + n - id3v1_bytes))
        return found(tag_kind::id3v1, id3v1_bytes);
    if (n >= ape_header_bytes && equal_at(b, n, n - ape_header_bytes, ape_magic)) {
        const uint8_t* footer = b + n - ape_header_bytes;
        const uint32_t size = le32(footer + 12);
        const uint32_t flags = le32(footer + 20);
        if (size >= ape_header_bytes && size <= ape_max_size && !(flags & ape_flag_is_header))
            return found(tag_kind::apev2, size + ((flags & ape_flag_has_header) ? ape_header_bytes : 0));
    }
    if (n >= lyrics_end_bytes + 6 && equal_at(b, n, n - lyrics_end_bytes, lyrics2_end)) {
        const int64_t size = six_digits(b + n - lyrics_end_bytes - 6);
        const uint64_t length = static_cast<uint64_t>(size) + 6 + lyrics_end_bytes;
        if (size >= 0 && (length > n || equal_at(b, n, n - length, lyrics_begin)))
            return found(tag_kind::lyrics3, length);
    }
    if (n >= lyrics_end_bytes && equal_at(b, n, n - lyrics_end_bytes, lyrics1_end)) {
        const size_t earliest = n > lyrics1_max_bytes ? n - lyrics1_max_bytes : 0;
        for (size_t q = n - lyrics_end_bytes; q-- > earliest;)
            if (equal_at(b, n, q, lyrics_begin))
                return found(tag_kind::lyrics3, n - q);
    }
    if (n >= id3v2_header_bytes && equal_at(b, n, n - id3v2_header_bytes, id3v2_footer_magic)) {
        const int64_t size = id3v2_size(b + n - id3v2_header_bytes);
        const uint64_t length = static_cast<uint64_t>(size) + 2 * id3v2_header_bytes;
        if (size >= 0 && (length > n || equal_at(b, n, n - length, id3v2_magic)))
            return found(tag_kind::id3v2, length);
    }
    return tag_match();
}

}  // namespace media

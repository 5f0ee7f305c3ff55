// SPDX-License-Identifier: BSD-2-Clause
// Metadata tags that files from the wild carry around and between their MPEG
// audio frames: ID3v2 (at the start, repeated, with a footer, or appended),
// ID3v1, APEv2 and Lyrics3 (at the end). Their bytes are not audio and may
// well hold words that look like frame headers (pictures, binary items), so
// they are cut out of the stream before the decoder sees it.
#ifndef RO3DIZOREV_MEDIA_AUDIO_TAGS_H
#define RO3DIZOREV_MEDIA_AUDIO_TAGS_H

#include <cstddef>
#include <cstdint>

namespace media {

enum class tag_kind { id3v2, id3v1, apev2, lyrics3 };

const char* tag_name(tag_kind kind);

struct tag_match {
    enum status_kind {
        none,       // no tag begins here
        need_more,  // the bytes known so far begin like a tag
        found,
    } status = none;
    tag_kind kind = tag_kind::id3v2;
    uint64_t length = 0;  // bytes of the whole tag, when found
};

// Whether a tag begins at b[at], recognised by its start: an ID3v2 header,
// an ID3v1 tag, an APEv2 header (or a lone APEv2 footer) or a Lyrics3 tag
// with its end marker. b[0 .. n) are the bytes known; `at_end`: nothing
// follows them.
tag_match tag_at(const uint8_t* b, size_t n, size_t at, bool at_end);

// A tag that ends exactly at b[n], recognised by its end: ID3v1, an APEv2
// footer, a Lyrics3 end marker, an ID3v2 footer. Its length may exceed n
// when it begins before the bytes given.
tag_match tag_ending_at(const uint8_t* b, size_t n);

}  // namespace media

#endif

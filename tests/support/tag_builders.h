// SPDX-License-Identifier: BSD-2-Clause
// Metadata tags as files from the wild carry them, for the tests.
// Their bodies may be given bytes that a decoder must never see (whole
// frames of the stream, words that look like frame headers).
#ifndef RO3DIZOREV_TAG_BUILDERS_H
#define RO3DIZOREV_TAG_BUILDERS_H

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using bytes = std::vector<uint8_t>;

// An ID3v2 tag of version 3 or 4 holding `content` in one frame of its own
// kind ("APIC", a picture); with `footer` (version 4) also a footer.
bytes id3v2_tag(int version, const bytes& content, bool footer = false);

// The 128 bytes of an ID3v1 tag.
bytes id3v1_tag();

// An APEv2 tag with one binary item holding `content`, with or without its header.
bytes apev2_tag(const bytes& content, bool header);

// Lyrics3 version 1 ("LYRICSBEGIN", text, "LYRICSEND") and version 2 (fields,
// a six-digit size, "LYRICS200"); both are followed by an ID3v1 tag in files.
bytes lyrics3_v1_tag(const std::string& lyrics);
bytes lyrics3_v2_tag(const bytes& lyrics);

}  // namespace testing_support

#endif

// SPDX-License-Identifier: BSD-2-Clause
#include "support/tag_builders.h"

#include <cstdio>

namespace testing_support {

namespace {

// Each builder puts its body together first and measures it, because the size field, whether
// before or after that body, counts bytes that must already be known. Small helpers append text
// and integers to the end of a vector, so the order of calls is the byte order in the tag. ID3v2
// and APEv2 write binary sizes, Lyrics3 version 2 writes decimal digits.
void append_text(bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// Lowest byte first: 2000 (0x7D0) becomes D0 07 00 00.
void put_le32(bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Seven bits to a byte, top bit clear, highest first: 201 becomes 00 00 01 49. Only 28 bits are
// kept, so v must stay below 2^28.
void put_syncsafe(bytes& out, uint32_t v)
{
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(static_cast<uint8_t>((v >> shift) & 0x7F));
}

// Always 32 bytes. The size passed in counts the items and the footer, not the header.
bytes ape_header_or_footer(uint32_t size, uint32_t items, bool is_header)
{
    bytes b;
    append_text(b, "APETAGEX");
    put_le32(b, 2000);
    put_le32(b, size);
    put_le32(b, items);
    put_le32(b, (1u << 31) | (is_header ? 1u << 29 : 0u));  // a tag with a header
    b.insert(b.end(), 8, 0x00);
    return b;
}

}  // namespace

bytes id3v2_tag(int version, const bytes& content, bool footer)
{
    bytes frame;
    append_text(frame, "APIC");
    // The extra byte is the text encoding; the two flag bytes before it are not counted.
    const uint32_t frame_size = static_cast<uint32_t>(content.size() + 1);
    if (version == 4) {
        put_syncsafe(frame, frame_size);
    } else {
        for (int shift = 24; shift >= 0; shift -= 8)
            frame.push_back(static_cast<uint8_t>(frame_size >> shift));
    }
    frame.insert(frame.end(), {0x00, 0x00, 0x00});  // flags, text encoding
    frame.insert(frame.end(), content.begin(), content.end());
    frame.insert(frame.end(), 64, 0x00);            // padding

    const bool with_footer = footer && version == 4;
    bytes tag = {'I', 'D', '3', static_cast<uint8_t>(version), 0x00, static_cast<uint8_t>(with_footer ? 0x10 : 0x00)};
    // Counts the frame and its padding, but neither the 10-byte header nor the footer: 200 content
    // bytes give 4 + 4 + 3 + 200 + 64 = 275.
    put_syncsafe(tag, static_cast<uint32_t>(frame.size()));
    tag.insert(tag.end(), frame.begin(), frame.end());
    if (with_footer) {
        tag.insert(tag.end(), {'3', 'D', 'I', 0x04, 0x00, 0x10});
        put_syncsafe(tag, static_cast<uint32_t>(frame.size()));
    }
    return tag;
}

bytes id3v1_tag()
{
    bytes tag;
    append_text(tag, "TAG");
    std::string fields = "Evening news";
    // 124 bytes, which with "TAG" and the genre byte make 128.
    fields.resize(30 + 30 + 30 + 4 + 30, ' ');
    append_text(tag, fields);
    tag.push_back(101);  // genre: Speech
    return tag;
}

bytes apev2_tag(const bytes& content, bool header)
{
    bytes items;
    put_le32(items, static_cast<uint32_t>(content.size()));
    put_le32(items, 1u << 1);  // binary
    append_text(items, "Cover Art (Front)");
    items.push_back(0x00);
    items.insert(items.end(), content.begin(), content.end());
    const uint32_t size = static_cast<uint32_t>(items.size() + 32);  // items and footer
    bytes tag;
    if (header) {
        tag = ape_header_or_footer(size, 1, true);
    }
    tag.insert(tag.end(), items.begin(), items.end());
    const bytes footer = ape_header_or_footer(size, 1, false);
    tag.insert(tag.end(), footer.begin(), footer.end());
    // The flags are bytes 20 to 23 of the footer, lowest first, so clearing byte 23 drops bit 31.
    if (!header) {
        // Without a header, the footer says so.
        tag[tag.size() - 32 + 23] = 0x00;
    }
    return tag;
}

bytes lyrics3_v1_tag(const std::string& lyrics)
{
    bytes tag;
    append_text(tag, "LYRICSBEGIN" + lyrics + "LYRICSEND");
    return tag;
}

bytes lyrics3_v2_tag(const bytes& lyrics)
{
    bytes fields;
    append_text(fields, "LYRICSBEGIN");
    append_text(fields, "IND0000210");
    char size[8];
    std::snprintf(size, sizeof size, "%05zu", lyrics.size());
    append_text(fields, std::string("LYR") + size);
    fields.insert(fields.end(), lyrics.begin(), lyrics.end());
    // Counts from LYRICSBEGIN to the end of the lyrics, without these digits or the end mark: 100
    // bytes of lyrics give 11 + 10 + 8 + 100 = 129, written "000129".
    std::snprintf(size, sizeof size, "%06zu", fields.size());
    append_text(fields, std::string(size) + "LYRICS200");
    return fields;
}

}  // namespace testing_support

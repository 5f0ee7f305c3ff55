// SPDX-License-Identifier: BSD-2-Clause
// The containers of films and recordings that libavformat reads: Matroska
// and WebM, MP4 and QuickTime, AVI. Each is known by its first bytes here,
// whether or not the front end is built with libavformat.
#include <algorithm>
#include <cstring>

#include "input/demux.h"
#include "input/libavformat_demux.h"
#include "input/riff_chunks.h"

namespace media {

namespace {

// An EBML number at b[*at]: the count of leading zero bits of its first
// byte tells its length, 1 to 8 bytes. An element ID keeps that marker bit,
// a size drops it. False where it does not fit in the head.
bool read_ebml_number(const std::vector<uint8_t>& b, size_t* at, bool keep_marker, uint64_t* value)
{
    if (*at >= b.size() || b[*at] == 0)
        return false;
    size_t length = 1;
    while (!(b[*at] & (0x80 >> (length - 1))))
        ++length;
    if (*at + length > b.size())
        return false;
    uint64_t v = keep_marker ? b[*at] : b[*at] & (0xFFu >> length);
    for (size_t i = 1; i < length; ++i)
        v = v << 8 | b[*at + i];
    *at += length;
    *value = v;
    return true;
}

constexpr uint64_t ebml_magic = 0x1A45DFA3;
constexpr uint64_t ebml_doc_type = 0x4282;

// The document type of the EBML header at the start of the head; Matroska
// is the type the header means when it names none.
std::string ebml_doc_type_of(const std::vector<uint8_t>& head)
{
    size_t at = 0;
    uint64_t id = 0, size = 0;
    if (!read_ebml_number(head, &at, true, &id) || id != ebml_magic || !read_ebml_number(head, &at, false, &size))
        return "matroska";
    const size_t end = static_cast<size_t>(std::min<uint64_t>(head.size(), at + size));
    while (at < end) {
        if (!read_ebml_number(head, &at, true, &id) || !read_ebml_number(head, &at, false, &size) || size > end - at)
            break;
        if (id == ebml_doc_type) {
            // A string element may be padded with zero bytes.
            const auto first = head.begin() + static_cast<std::ptrdiff_t>(at);
            return std::string(first, std::find(first, first + static_cast<std::ptrdiff_t>(size), 0));
        }
        at += static_cast<size_t>(size);
    }
    return "matroska";
}

bool is_ebml(const std::vector<uint8_t>& head)
{
    return head.size() >= 4 && head[0] == 0x1A && head[1] == 0x45 && head[2] == 0xDF && head[3] == 0xA3;
}

// The boxes (atoms) an MP4 or QuickTime file may begin with: a size that is
// a box's (8 bytes at least, 1 for a 64-bit size after the type, 0 for one
// that reaches to the end of the file) and one of these types.
bool starts_with_box(const std::vector<uint8_t>& head, const char* type)
{
    if (head.size() < 8 || std::memcmp(head.data() + 4, type, 4) != 0)
        return false;
    const uint32_t size = static_cast<uint32_t>(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
    return size >= 8 || size == 1 || size == 0;
}

// QuickTime's own brand, else one of the ISO base media family (MP4, M4A, 3GP, ...).
bool quicktime_brand(const std::vector<uint8_t>& head)
{
    return head.size() >= 12 && std::memcmp(head.data() + 8, "qt  ", 4) == 0;
}

bool is_matroska_file(const std::vector<uint8_t>& head)
{
    return is_ebml(head) && ebml_doc_type_of(head) != "webm";
}

bool is_webm_file(const std::vector<uint8_t>& head)
{
    return is_ebml(head) && ebml_doc_type_of(head) == "webm";
}

// ISO base media: an ftyp box of any brand but QuickTime's.
bool is_mp4_file(const std::vector<uint8_t>& head)
{
    return starts_with_box(head, "ftyp") && !quicktime_brand(head);
}

// An ftyp box of brand "qt  ", or one of moov, mdat, wide, free, skip first.
bool is_quicktime_file(const std::vector<uint8_t>& head)
{
    if (starts_with_box(head, "ftyp"))
        return quicktime_brand(head);
    for (const char* type : {"moov", "mdat", "wide", "free", "skip"})
        if (starts_with_box(head, type))
            return true;
    return false;
}

bool is_avi_file(const std::vector<uint8_t>& head)
{
    return is_riff_file(head, "AVI ");
}

// libavformat's demuxers by name: "mov" reads MP4 and QuickTime alike.
std::string read_matroska(input_reader& in, const container_type& type, demux_sink& sink)
{
    return demux_through_libavformat(in, type, "matroska", sink);
}

std::string read_mp4(input_reader& in, const container_type& type, demux_sink& sink)
{
    return demux_through_libavformat(in, type, "mov", sink);
}

std::string read_avi(input_reader& in, const container_type& type, demux_sink& sink)
{
    return demux_through_libavformat(in, type, "avi", sink);
}

}  // namespace

std::string without_libavformat_refusal(const container_type& type)
{
    return a_file_of(type) + ": MPEG audio in " + type.name + " is read by builds with libavformat";
}

extern const container_type matroska_file = {"Matroska", "a", is_matroska_file, nullptr, read_matroska, nullptr};
extern const container_type webm_file = {"WebM", "a", is_webm_file, nullptr, read_matroska, nullptr};
// MP4 and AVI are read out letter by letter: "an MP4 file".
extern const container_type mp4_file = {"MP4", "an", is_mp4_file, nullptr, read_mp4, nullptr};
extern const container_type quicktime_file = {"QuickTime", "a", is_quicktime_file, nullptr, read_mp4, nullptr};
extern const container_type avi_file = {"AVI", "an", is_avi_file, nullptr, read_avi, nullptr};

}  // namespace media

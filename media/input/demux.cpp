#include "input/demux.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "walk/audio_tags.h"
#include "input/libavformat_demux.h"
#include "input/program_stream.h"
#include "input/riff_cdxa.h"
#include "input/riff_wave.h"
#include "refusal.h"
#include "input/transport_stream.h"

namespace media {

namespace {

// Pieces small enough to stay in the processor's caches from the read to
// the decoder: larger ones only cost fresh pages and copies out of cache.
constexpr size_t piece_size = 1 << 16;

bool starts_with_code(const uint8_t* b, size_t size, int code)
{
    return size >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == code;
}

bool is_audio_stream_id(int id)
{
    return id >= 0xC0 && id <= 0xDF;
}

// A transport packet's header: the sync byte 0x47, and an adaptation field
// control other than the reserved 00 (a payload, an adaptation field or
// both), which every real packet has and text does not ('G' is 0x47).
bool looks_like_packet_header(const uint8_t* p)
{
    return p[0] == 0x47 && (p[3] & 0x30) != 0;
}

// Transport packets begin every `stride` bytes, `sync` bytes into the
// packet; as many as the head holds, at least two and up to five, must do
// so. A capture may begin inside a packet, so every start within the first
// packet is tried.
bool looks_like_packets(const std::vector<uint8_t>& head, size_t stride, size_t sync)
{
    for (size_t start = 0; start < stride; ++start) {
        size_t packets = 0;
        while (packets < 5 && start + packets * stride + stride <= head.size())
            ++packets;
        if (packets < 2)
            return false;
        bool all = true;
        for (size_t i = 0; i < packets && all; ++i)
            all = looks_like_packet_header(head.data() + start + i * stride + sync);
        if (all)
            return true;
    }
    return false;
}

// An ID3v2 header: a file that begins with one is MPEG audio, whatever its
// tag holds.
bool starts_with_id3v2(const std::vector<uint8_t>& head)
{
    const tag_match t = tag_at(head.data(), head.size(), 0, true);
    return t.status == tag_match::found && t.kind == tag_kind::id3v2;
}

bool is_riff(const std::vector<uint8_t>& head, const char* form)
{
    return head.size() >= 12 && std::equal(head.begin(), head.begin() + 4, "RIFF") &&
           std::equal(head.begin() + 8, head.begin() + 12, form);
}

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

}  // namespace

// Plain elementary streams pass through as they are: tags and junk around
// the frames are the stream host's business.
struct elementary_demuxer {
    demux_sink& sink;

    void feed(const uint8_t* bytes, size_t size, uint64_t input_offset)
    {
        sink.piece({0, bytes, size, input_offset});
    }
    void finish() {}
};

container_kind detect_container(const std::vector<uint8_t>& head)
{
    const uint8_t* b = head.data();
    if (starts_with_id3v2(head))
        return container_kind::elementary;
    if (head.size() >= 12 && std::equal(head.begin(), head.begin() + 4, "RIFF")) {
        if (is_riff(head, "WAVE"))
            return container_kind::riff_wave;
        if (is_riff(head, "CDXA"))
            return container_kind::riff_cdxa;
        if (is_riff(head, "AVI "))
            return container_kind::avi;
        const std::string form(head.begin() + 8, head.begin() + 12);
        refuse("a RIFF file of form '" + form + "', which is not read; only WAVE, CDXA (Video CD) and AVI are");
    }
    if (is_ebml(head))
        return ebml_doc_type_of(head) == "webm" ? container_kind::webm : container_kind::matroska;
    if (starts_with_box(head, "ftyp"))
        return quicktime_brand(head) ? container_kind::quicktime : container_kind::mp4;
    for (const char* type : {"moov", "mdat", "wide", "free", "skip"})
        if (starts_with_box(head, type))
            return container_kind::quicktime;
    if (starts_with_code(b, head.size(), 0xBA))
        return head.size() > 4 && (b[4] & 0xF0) == 0x20 ? container_kind::system_stream
                                                         : container_kind::program_stream;
    if (head.size() >= 188 && looks_like_packets(head, 188, 0))
        return container_kind::transport_stream;
    if (head.size() >= 192 && looks_like_packets(head, 192, 4))
        return container_kind::m2ts;
    if (head.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && is_audio_stream_id(b[3]))
        return container_kind::pes_stream;
    return container_kind::elementary;
}

bool read_through_libavformat(container_kind kind)
{
    switch (kind) {
    case container_kind::matroska:
    case container_kind::webm:
    case container_kind::mp4:
    case container_kind::quicktime:
    case container_kind::avi: return true;
    default: return false;
    }
}

std::string container_kind_name(container_kind kind)
{
    switch (kind) {
    case container_kind::elementary: return "elementary stream";
    case container_kind::program_stream: return "MPEG program stream";
    case container_kind::system_stream: return "MPEG-1 system stream";
    case container_kind::pes_stream: return "MPEG PES stream";
    case container_kind::transport_stream: return "MPEG transport stream";
    case container_kind::m2ts: return "MPEG transport stream of 192-byte packets (M2TS)";
    case container_kind::riff_wave: return "WAV";
    case container_kind::riff_cdxa: return "Video CD (RIFF CDXA)";
    case container_kind::matroska: return "Matroska";
    case container_kind::webm: return "WebM";
    case container_kind::mp4: return "MP4";
    case container_kind::quicktime: return "QuickTime";
    case container_kind::avi: return "AVI";
    }
    return "";
}

std::string a_file_of(container_kind kind)
{
    // MP4 and AVI are read out letter by letter.
    const bool vowel = kind == container_kind::mp4 || kind == container_kind::avi;
    return (vowel ? "an " : "a ") + container_kind_name(kind) + " file";
}

std::string without_libavformat_refusal(container_kind kind)
{
    const std::string name = container_kind_name(kind);
    return a_file_of(kind) + ": MPEG audio in " + name + " is read by builds with libavformat";
}

pes_header read_pes_header(const uint8_t* p, size_t size)
{
    const pes_header incomplete{pes_header::incomplete, 0};
    const pes_header invalid{pes_header::invalid, 0};
    for (size_t i = 0; i < 3 && i < size; ++i)
        if (p[i] != (i < 2 ? 0 : 1))
            return invalid;
    if (size < 7)
        return incomplete;
    if ((p[6] & 0xC0) == 0x80) {
        if (size < 9 || size < 9u + p[8])
            return incomplete;
        return {pes_header::complete, 9u + p[8]};
    }
    // MPEG-1 packet header: up to 16 stuffing bytes, an optional buffer size,
    // then the time stamps or the byte 0x0F.
    size_t i = 6;
    for (int stuffing = 0; i < size && p[i] == 0xFF && stuffing < 16; ++stuffing)
        ++i;
    if (i < size && (p[i] & 0xC0) == 0x40)
        i += 2;
    if (i >= size)
        return incomplete;
    if ((p[i] & 0xF0) == 0x20)
        i += 5;
    else if ((p[i] & 0xF0) == 0x30)
        i += 10;
    else if (p[i] == 0x0F)
        i += 1;
    else
        return invalid;  // not a packet header of either layout
    return i <= size ? pes_header{pes_header::complete, i} : incomplete;
}

size_t pes_payload_start(const uint8_t* p, size_t size)
{
    const pes_header h = read_pes_header(p, size);
    return h.status == pes_header::complete ? h.length : size;
}

void deliver_pes(demux_sink& sink, size_t stream, const stream_buffer& packet, uint64_t from, uint64_t to)
{
    const size_t start = pes_payload_start(packet.data(from), static_cast<size_t>(to - from));
    packet.for_each_run(from + start, to, [&](const uint8_t* b, size_t n, uint64_t offset) {
        sink.piece({stream, b, n, offset});
    });
}

demuxer::demuxer(container_kind kind, demux_sink& sink) : kind_(kind)
{
    switch (kind) {
    case container_kind::elementary:
        sink.stream_found({"elementary stream"});
        elementary_.reset(new elementary_demuxer{sink});
        break;
    case container_kind::program_stream:
    case container_kind::system_stream:
    case container_kind::pes_stream: program_.reset(new program_stream_demuxer(sink)); break;
    case container_kind::transport_stream: transport_.reset(new transport_stream_demuxer(sink, 188)); break;
    case container_kind::m2ts: transport_.reset(new transport_stream_demuxer(sink, 192)); break;
    case container_kind::riff_wave: wave_.reset(new riff_wave_demuxer(sink)); break;
    case container_kind::riff_cdxa: cdxa_.reset(new riff_cdxa_demuxer(sink)); break;
    case container_kind::matroska:
    case container_kind::webm:
    case container_kind::mp4:
    case container_kind::quicktime:
    case container_kind::avi: refuse(without_libavformat_refusal(kind));
    }
}

demuxer::~demuxer() = default;

void demuxer::feed(const uint8_t* bytes, size_t size)
{
    if (elementary_)
        elementary_->feed(bytes, size, offset_);
    else if (program_)
        program_->feed(bytes, size, offset_);
    else if (transport_)
        transport_->feed(bytes, size, offset_);
    else if (wave_)
        wave_->feed(bytes, size, offset_);
    else if (cdxa_)
        cdxa_->feed(bytes, size, offset_);
    offset_ += size;
}

void demuxer::finish()
{
    if (elementary_)
        elementary_->finish();
    else if (program_)
        program_->finish();
    else if (transport_)
        transport_->finish();
    else if (wave_)
        wave_->finish();
    else if (cdxa_)
        cdxa_->finish();
}

std::string demuxer::container_name() const
{
    if (kind_ == container_kind::riff_wave && wave_->broadcast_wave())
        return "Broadcast WAV";
    return container_kind_name(kind_);
}

std::string demux(input_reader& in, container_kind kind, demux_sink& sink)
{
    if (read_through_libavformat(kind))
        return demux_through_libavformat(in, kind, sink);
    demuxer d(kind, sink);
    // Not zero-filled: only what is read is used.
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[piece_size]);
    for (;;) {
        const size_t n = in.read(piece.get(), piece_size);
        if (n == 0)
            break;
        d.feed(piece.get(), n);
        if (sink.piece_done)
            sink.piece_done();
    }
    d.finish();
    return d.container_name();
}

}  // namespace media

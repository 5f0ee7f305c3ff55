/*
 * Guesses the container from the first bytes of the input, then reads the input in pieces and
 * hands the audio found in it to a sink. detect_container picks the kind, and demux builds the
 * matching demuxer and lets pump drive it: feed for each piece, then finish once at the end.
 * Demuxers hold back bytes that cannot be judged yet, so a header or packet may be split between
 * pieces. A sink hears of a stream before it gets that stream's first packet, and packet bytes
 * point into working buffers that are reused or freed later, so a sink must copy what it wants to
 * keep.
 */
#include "demux.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace tool {

namespace {

constexpr size_t piece_size = 1 << 20;

bool is_audio_stream_id(int id)
{
    return id >= 0xC0 && id <= 0xDF;
}

bool starts_with_code(const uint8_t* b, size_t size, int code)
{
    return size >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == code;
}

// Transport packets begin every 188 bytes with 0x47; as many as the head
// holds, up to five, must do so.
bool looks_like_transport_stream(const std::vector<uint8_t>& head)
{
    // Without this check a short head would give zero packets to test, and the loop would accept
    // it. A head of 400 bytes gives two tests, at offsets 0 and 188.
    if (head.size() < 188)
        return false;
    const size_t packets = std::min<size_t>(5, head.size() / 188);
    for (size_t i = 0; i < packets; ++i)
        if (head[i * 188] != 0x47)
            return false;
    return true;
}

// Skips an ID3v2 tag at the start of an elementary stream: bytes that are
// not audio and may well contain what looks like a frame header.
struct elementary_demuxer {
    demux_sink& sink;
    std::vector<uint8_t> head;
    bool head_done = false;
    uint64_t skip = 0;

    void feed(const uint8_t* bytes, size_t size)
    {
        // An ID3v2 header is 10 bytes long, so input is collected until that many are there,
        // however small the pieces are.
        if (!head_done) {
            head.insert(head.end(), bytes, bytes + size);
            if (head.size() < 10)
                return;
            take_head();
            return;
        }
        pass(bytes, size);
    }

    void finish()
    {
        // Input shorter than 10 bytes is still waiting in head and goes out here as audio.
        if (!head_done)
            take_head();
    }

    void take_head()
    {
        head_done = true;
        if (head.size() >= 10 && head[0] == 'I' && head[1] == 'D' && head[2] == '3' && head[3] != 0xFF &&
            head[4] != 0xFF && ((head[6] | head[7] | head[8] | head[9]) & 0x80) == 0) {
            // The tag size is stored as four 7-bit groups, which is why a set top bit in any of
            // them rules a tag out above. Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257; with the
            // 10 header bytes skip is 267, or 277 if the footer flag 0x10 is set.
            const uint64_t tag = (static_cast<uint64_t>(head[6]) << 21) | (head[7] << 14) | (head[8] << 7) | head[9];
            skip = 10 + tag + ((head[5] & 0x10) ? 10 : 0);
        }
        std::vector<uint8_t> bytes;
        bytes.swap(head);
        pass(bytes.data(), bytes.size());
    }

    void pass(const uint8_t* bytes, size_t size)
    {
        // A tag may be longer than a piece, so skip carries over. With 1,500,000 to skip and
        // pieces of 1,048,576 bytes, the first piece vanishes whole and the second loses 451,424
        // bytes.
        const size_t skipped = static_cast<size_t>(std::min<uint64_t>(skip, size));
        skip -= skipped;
        if (size > skipped)
            sink.packet({0, packet_form::elementary, bytes + skipped, size - skipped, 0});
    }
};

template <typename Demuxer>
void pump(input_reader& in, Demuxer& demuxer, demux_sink& sink)
{
    // Not zero-filled: only what is read is used.
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[piece_size]);
    for (;;) {
        const size_t n = in.read(piece.get(), piece_size);
        if (n == 0)
            break;
        demuxer.feed(piece.get(), n);
        if (sink.piece_done)
            sink.piece_done();
    }
    demuxer.finish();
}

}  // namespace

const char* container_name(container_kind kind)
{
    switch (kind) {
    case container_kind::elementary: return "elementary stream";
    case container_kind::program_stream: return "MPEG program stream";
    case container_kind::system_stream: return "MPEG-1 system stream";
    case container_kind::pes_stream: return "MPEG PES stream";
    case container_kind::transport_stream: return "MPEG transport stream";
    }
    return "";
}

container_kind detect_container(const std::vector<uint8_t>& head)
{
    const uint8_t* b = head.data();
    // The high bits of the byte after the pack start code tell the two layouts apart. With just
    // four bytes to go by, the answer is program_stream; both kinds get the same demuxer, which
    // looks at every pack header anew.
    if (starts_with_code(b, head.size(), 0xBA))
        return head.size() > 4 && (b[4] & 0xF0) == 0x20 ? container_kind::system_stream
                                                         : container_kind::program_stream;
    if (looks_like_transport_stream(head))
        return container_kind::transport_stream;
    if (head.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && is_audio_stream_id(b[3]))
        return container_kind::pes_stream;
    return container_kind::elementary;
}

size_t pes_payload_offset(const uint8_t* packet, size_t size)
{
    // Byte 8 holds the length of the header data: a value of 5 puts the payload at 14. The result
    // never exceeds size, so size minus the offset cannot wrap for a cut-off packet.
    return size < 9 ? size : std::min<size_t>(size, 9 + packet[8]);
}

void deliver_pes(demux_sink& sink, size_t stream, const uint8_t* p, size_t size)
{
    if (size < 7)
        return;
    // Top bits 10 in byte 6 mark an MPEG-2 header. No byte that the MPEG-1 branch accepts there
    // has them: stuffing begins with 11, a buffer size with 01, time stamps and 0x0F with 00.
    if (size >= 9 && (p[6] & 0xC0) == 0x80) {
        if (is_audio_stream_id(p[3])) {
            sink.packet({stream, packet_form::pes_packet, p, size, pes_payload_offset(p, size)});
        } else {
            // The decoder skips only audio PES headers: remove any other here.
            const size_t at = pes_payload_offset(p, size);
            sink.packet({stream, packet_form::payload, p + at, size - at, 0});
        }
        return;
    }
    // MPEG-1 packet header: up to 16 stuffing bytes, an optional buffer size,
    // then the time stamps or the byte 0x0F.
    size_t i = 6;
    for (int stuffing = 0; i < size && p[i] == 0xFF && stuffing < 16; ++stuffing)
        ++i;
    if (i < size && (p[i] & 0xC0) == 0x40)
        i += 2;
    if (i >= size)
        return;
    if ((p[i] & 0xF0) == 0x20)
        i += 5;
    else if ((p[i] & 0xF0) == 0x30)
        i += 10;
    else if (p[i] == 0x0F)
        i += 1;
    else
        return;  // not a packet header of either layout
    if (i < size)
        sink.packet({stream, packet_form::payload, p + i, size - i, 0});
}

void demux(input_reader& in, container_kind kind, demux_sink& sink)
{
    switch (kind) {
    case container_kind::elementary: {
        // An elementary stream has no ids to discover, so its single stream is announced up front
        // and its packets carry the number 0.
        sink.stream_found("elementary stream");
        elementary_demuxer d{sink, {}, false, 0};
        pump(in, d, sink);
        return;
    }
    case container_kind::program_stream:
    case container_kind::system_stream:
    case container_kind::pes_stream: {
        program_stream_demuxer d(sink);
        pump(in, d, sink);
        return;
    }
    case container_kind::transport_stream: {
        transport_stream_demuxer d(sink);
        pump(in, d, sink);
        return;
    }
    }
}

// Program streams -------------------------------------------------------------

void program_stream_demuxer::feed(const uint8_t* bytes, size_t size)
{
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    parse(false);
    // Parsed bytes are dropped only after parse has returned, because the packets it hands out
    // point into buffer_. What remains is an incomplete unit, to which the next piece is joined.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
}

void program_stream_demuxer::finish()
{
    parse(true);
    buffer_.clear();
    head_ = 0;
}

// Walks over whole units from head_ on and returns when the next one is incomplete, leaving head_
// at its start so that it is parsed again with more input. With at_end set, a packet whose length
// runs past the buffer is cut to what is there instead of awaited.
void program_stream_demuxer::parse(bool at_end)
{
    for (;;) {
        const uint8_t* b = buffer_.data() + head_;
        const size_t left = buffer_.size() - head_;
        if (left < 4)
            return;
        if (!(b[0] == 0 && b[1] == 0 && b[2] == 1)) {
            // Lost: go on at the next start code prefix.
            size_t i = 1;
            while (i + 3 <= left && !(b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1))
                ++i;
            if (i + 3 > left) {
                head_ += left - 2;  // the last two bytes may begin a prefix
                return;
            }
            head_ += i;
            continue;
        }
        const int code = b[3];
        size_t length;
        if (code == 0xBA) {
            if (left < 5)
                return;
            if ((b[4] & 0xC0) == 0x40) {
                if (left < 14)
                    return;
                // The low three bits of byte 13 count the stuffing bytes after an MPEG-2 pack
                // header: 0xFB gives 3, so 17 bytes in all.
                length = 14 + (b[13] & 7u);
            } else if ((b[4] & 0xF0) == 0x20) {
                length = 12;
            } else {
                // With neither layout recognised, only the start code is passed over, and the
                // search above finds the next one.
                length = 4;
            }
        } else if (code == 0xB9) {
            length = 4;
        } else if (code >= 0xBB) {
            if (left < 6)
                return;
            // The length field counts the bytes after itself, hence the 6: bytes 07 EC mean 2028,
            // so the packet takes 2034. Packets that are not audio are measured the same way and
            // stepped over, so start codes within them are not looked at.
            length = 6 + ((static_cast<size_t>(b[4]) << 8) | b[5]);
        } else {
            head_ += 1;  // not a start code of a program stream
            continue;
        }
        if (length > left) {
            if (!at_end)
                return;
            length = left;  // a cut-off last packet: what there is of it
        }
        if (is_audio_stream_id(code)) {
            auto known = std::find(stream_ids_.begin(), stream_ids_.end(), code);
            if (known == stream_ids_.end()) {
                char label[32];
                std::snprintf(label, sizeof label, "stream id 0x%02X", code);
                stream_ids_.push_back(code);
                sink_.stream_found(label);
                // push_back may move the vector's storage, so the iterator is taken afresh. Its
                // index is the stream number, which matches the order of the stream_found calls.
                known = stream_ids_.end() - 1;
            }
            deliver_pes(sink_, static_cast<size_t>(known - stream_ids_.begin()), b, length);
        }
        head_ += length;
    }
}

}  // namespace tool

// SPDX-License-Identifier: BSD-2-Clause
#include "input/demux.h"

#include <algorithm>
#include <memory>

#include "refusal.h"

namespace media {

namespace {

// Pieces small enough to stay in the processor's caches from the read to
// the decoder: larger ones only cost fresh pages and copies out of cache.
constexpr size_t piece_size = 1 << 16;

}  // namespace

const container_type& detect_container(const std::vector<uint8_t>& head)
{
    const container_list list = containers();
    for (const container_type* const* t = list.begin; t != list.end; ++t) {
        if (!(*t)->recognises(head))
            continue;
        if ((*t)->refusal)
            refuse(refusal_kind::not_read, (*t)->refusal(head));
        return **t;
    }
    return elementary_stream;
}

std::string a_file_of(const container_type& type)
{
    return std::string(type.article) + " " + type.name + " file";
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

std::string demux(input_reader& in, const container_type& type, demux_sink& sink)
{
    if (!type.open)
        return type.read(in, type, sink);
    const container_demuxer d = type.open(sink);
    // Not zero-filled: only what is read is used.
    const std::unique_ptr<uint8_t[]> piece(new uint8_t[piece_size]);
    uint64_t offset = 0;
    for (;;) {
        const size_t n = in.read(piece.get(), piece_size);
        if (n == 0)
            break;
        d.feed(piece.get(), n, offset);
        offset += n;
        if (sink.piece_done)
            sink.piece_done();
    }
    d.finish();
    const std::string name = d.name ? d.name() : std::string();
    return name.empty() ? type.name : name;
}

}  // namespace media

// SPDX-License-Identifier: BSD-2-Clause
#include "input/transport_stream.h"

#include "bitstream/pes_header.h"
#include "input/container_demuxer.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace media {

namespace {

constexpr size_t packet_size = 188;
// Input held back while looking for the tables; beyond it the streams are
// chosen from what has been seen.
constexpr size_t table_search_limit = 8u << 20;
constexpr int language_descriptor_tag = 0x0A;
// A PES header is at most 9 bytes and 255 of header data (MPEG-2), or 34
// bytes (MPEG-1); longer means the packet start was not a header.
constexpr size_t longest_pes_header = 9 + 255;
constexpr uint64_t unknown_length = UINT64_MAX;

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

bool is_transport_stream(const std::vector<uint8_t>& head)
{
    return head.size() >= 188 && looks_like_packets(head, 188, 0);
}

// 192-byte packets: a 4-byte time stamp before each transport packet.
bool is_m2ts(const std::vector<uint8_t>& head)
{
    return head.size() >= 192 && looks_like_packets(head, 192, 4);
}

container_demuxer open_transport_stream(demux_sink& sink)
{
    return demuxer_of(std::make_shared<transport_stream_demuxer>(sink, 188));
}

container_demuxer open_m2ts(demux_sink& sink)
{
    return demuxer_of(std::make_shared<transport_stream_demuxer>(sink, 192));
}

template <typename T>
T* find_pid(std::vector<std::pair<int, T>>& list, int pid)
{
    for (auto& entry : list)
        if (entry.first == pid)
            return &entry.second;
    return nullptr;
}

bool contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool is_audio_pes_start(const uint8_t* payload, size_t size)
{
    return size >= 4 && begins_audio_pes_packet(payload);
}

stream_label pid_label(int pid, int program = -1, const std::string& language = "")
{
    char name[32];
    std::snprintf(name, sizeof name, "PID 0x%04X", pid);
    stream_label label;
    label.name = name;
    label.pid = pid;
    label.program = program;
    label.language = language;
    return label;
}

// The ISO 639 language code of a map table entry's descriptors, if any:
// three letters, kept only when they are printable.
std::string language_of(const uint8_t* d, size_t size)
{
    for (size_t i = 0; i + 2 <= size;) {
        const int tag = d[i];
        const size_t length = d[i + 1];
        if (i + 2 + length > size)
            break;
        if (tag == language_descriptor_tag && length >= 4) {
            std::string code(reinterpret_cast<const char*>(d + i + 2), 3);
            bool printable = true;
            for (char& c : code) {
                printable = printable && c > ' ' && c < 0x7F;
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            }
            return printable ? code : std::string();
        }
        i += 2 + length;
    }
    return std::string();
}

}  // namespace

void transport_stream_demuxer::feed(const uint8_t* bytes, size_t size, uint64_t input_offset)
{
    buffer_.append(bytes, size, input_offset);
    parse(false);
    if (decided_)
        buffer_.drop_before(parsed_);
}

void transport_stream_demuxer::finish()
{
    parse(true);
    if (!decided_) {
        decide();
        parsed_ = buffer_.begin();
        parse(true);
    }
    for (auto& s : streams_)
        end_pes(s.second);
    buffer_.drop_before(buffer_.end());
}

// A packet counts where its sync byte is followed by another one a packet
// further on; the last packet of the input needs none.
void transport_stream_demuxer::parse(bool at_end)
{
    const size_t sync = stride_ - packet_size;
    for (;;) {
        const size_t left = static_cast<size_t>(buffer_.end() - parsed_);
        if (left < stride_)
            return;
        const uint8_t* p = buffer_.data(parsed_);
        if (left < 2 * stride_ && !at_end)
            return;
        if (p[sync] != 0x47 || (left >= 2 * stride_ && p[stride_ + sync] != 0x47)) {
            ++parsed_;  // lost: look for the next packet start
        } else {
            packet(p + sync, buffer_.input_offset(parsed_ + sync));
            parsed_ += stride_;
        }
        decide_when_due();
    }
}

// The streams are chosen once the tables are read, or once the input held
// back for them, packets or not, reaches its limit.
void transport_stream_demuxer::decide_when_due()
{
    if (decided_ ||
        !((have_pat_ && pmts_seen_.size() >= pmt_pids_.size()) || parsed_ - buffer_.begin() >= table_search_limit))
        return;
    decide();
    parsed_ = buffer_.begin();  // now hand on the packets held back
}

void transport_stream_demuxer::decide()
{
    decided_ = true;
    use_listed_ = !listed_audio_.empty();
    // Streams in the order of the association table, then of each map table.
    if (use_listed_) {
        for (int pmt : pmt_pids_)
            for (const listed_stream& entry : listed_audio_)
                if (entry.pmt_pid == pmt && !find_pid(streams_, entry.pid))
                    add_stream(pid_label(entry.pid, entry.program, entry.language));
    } else {
        for (int pid : pes_audio_pids_)
            add_stream(pid_label(pid));
    }
}

void transport_stream_demuxer::add_stream(const stream_label& label)
{
    streams_.emplace_back(label.pid, pes_buffer());
    streams_.back().second.stream = streams_.size() - 1;
    sink_.stream_found(label);
}

void transport_stream_demuxer::packet(const uint8_t* p, uint64_t input_offset)
{
    const bool unit_start = (p[1] & 0x40) != 0;
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    const int control = (p[3] >> 4) & 3;
    const int counter = p[3] & 0x0F;
    if (!(control & 1))
        return;  // no payload
    size_t at = 4;
    if (control & 2)
        at += 1 + p[4];
    if (at >= packet_size)
        return;
    const uint8_t* payload = p + at;
    const size_t size = packet_size - at;

    if (!decided_) {
        if (pid == 0 || contains(pmt_pids_, pid))
            section_piece(pid, payload, size, unit_start);
        else if (unit_start && is_audio_pes_start(payload, size) && !contains(pes_audio_pids_, pid))
            pes_audio_pids_.push_back(pid);
        return;
    }

    pes_buffer* pes = find_pid(streams_, pid);
    if (!pes && !use_listed_ && unit_start && is_audio_pes_start(payload, size)) {
        add_stream(pid_label(pid));
        pes = find_pid(streams_, pid);
    }
    if (!pes)
        return;
    if (counter == pes->last_counter)
        return;  // a repeated packet
    pes->last_counter = counter;
    pes_piece(*pes, payload, size, input_offset + at, unit_start);
}

void transport_stream_demuxer::section_piece(int pid, const uint8_t* payload, size_t size, bool unit_start)
{
    section_buffer* sb = find_pid(sections_, pid);
    if (!sb) {
        sections_.emplace_back(pid, section_buffer());
        sb = &sections_.back().second;
    }
    if (unit_start) {
        const size_t pointer = payload[0];
        if (1 + pointer >= size)
            return;
        sb->bytes.assign(payload + 1 + pointer, payload + size);
        sb->active = true;
    } else if (sb->active) {
        sb->bytes.insert(sb->bytes.end(), payload, payload + size);
    } else {
        return;
    }
    if (sb->bytes.size() < 3)
        return;
    const size_t total = 3 + (((sb->bytes[1] & 0x0Fu) << 8) | sb->bytes[2]);
    if (sb->bytes.size() < total)
        return;
    sb->active = false;
    section(pid, sb->bytes.data(), total);
}

void transport_stream_demuxer::section(int pid, const uint8_t* s, size_t size)
{
    if (size < 12)
        return;
    const size_t end = size - 4;  // before the CRC
    if (s[0] == 0x00 && !have_pat_) {
        have_pat_ = true;
        for (size_t i = 8; i + 4 <= end; i += 4) {
            const int program = (s[i] << 8) | s[i + 1];
            const int pmt = ((s[i + 2] & 0x1F) << 8) | s[i + 3];
            if (program != 0 && !contains(pmt_pids_, pmt))
                pmt_pids_.push_back(pmt);
        }
    } else if (s[0] == 0x02) {
        if (contains(pmts_seen_, pid))
            return;
        pmts_seen_.push_back(pid);
        const int program = (s[3] << 8) | s[4];
        size_t i = 12 + (((s[10] & 0x0Fu) << 8) | s[11]);
        while (i + 5 <= end) {
            const int type = s[i];
            const int es_pid = ((s[i + 1] & 0x1F) << 8) | s[i + 2];
            const size_t info = ((s[i + 3] & 0x0Fu) << 8) | s[i + 4];
            const size_t info_size = std::min(info, end - std::min(end, i + 5));
            if (type == 0x03 || type == 0x04)
                listed_audio_.push_back({pid, es_pid, program, language_of(s + i + 5, info_size)});
            i += 5 + info;
        }
    }
}

void transport_stream_demuxer::pes_piece(pes_buffer& pes, const uint8_t* payload, size_t size, uint64_t input_offset,
                                         bool unit_start)
{
    if (unit_start) {
        end_pes(pes);
        pes.active = true;
    }
    if (!pes.active)
        return;  // the middle of a packet whose start was not seen
    if (!pes.in_payload) {
        pes.header.append(payload, size, input_offset);
        take_pes_header(pes, false);
        return;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, pes.payload_left));
    if (n > 0)
        sink_.piece({pes.stream, payload, n, input_offset});
    if (pes.payload_left != unknown_length)
        pes.payload_left -= n;
    if (pes.payload_left == 0)
        pes.active = false;
}

// Once the gathered start of a packet holds its whole header, the payload
// gathered with it goes on, and the rest as it comes.
void transport_stream_demuxer::take_pes_header(pes_buffer& pes, bool at_end)
{
    const uint64_t from = pes.header.begin();
    const size_t have = pes.header.size();
    const uint8_t* b = pes.header.data(from);
    const pes_header h = read_pes_header(b, have);
    if (h.status == pes_header::incomplete && !at_end && have <= longest_pes_header)
        return;
    if (h.status != pes_header::complete) {
        pes.header.drop_before(pes.header.end());
        pes.active = false;
        return;
    }
    const size_t length = (static_cast<size_t>(b[4]) << 8) | b[5];
    const uint64_t end = length == 0 ? pes.header.end() : std::min<uint64_t>(pes.header.end(), from + 6 + length);
    pes.header.for_each_run(from + std::min<uint64_t>(h.length, end - from), end,
                            [&](const uint8_t* bytes, size_t n, uint64_t offset) {
                                sink_.piece({pes.stream, bytes, n, offset});
                            });
    pes.payload_left = length == 0 ? unknown_length : from + 6 + length - end;
    pes.in_payload = pes.payload_left > 0;
    pes.active = pes.in_payload;
    pes.header.drop_before(pes.header.end());
}

void transport_stream_demuxer::end_pes(pes_buffer& pes)
{
    if (pes.active && !pes.in_payload)
        take_pes_header(pes, true);
    pes.header.drop_before(pes.header.end());
    pes.active = false;
    pes.in_payload = false;
}

extern const container_type transport_stream = {"MPEG transport stream", "an", is_transport_stream,
                                                open_transport_stream, nullptr, nullptr};
extern const container_type m2ts = {"MPEG transport stream of 192-byte packets (M2TS)", "an", is_m2ts, open_m2ts, nullptr,
                                    nullptr};

}  // namespace media

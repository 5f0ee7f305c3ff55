// Transport streams: the audio PIDs come from the program association and
// program map tables; without tables, every PID whose PES packets carry an
// MPEG audio stream id is taken, in order of appearance. The packets are
// held back until the tables have been read, so that the streams are
// numbered by the tables, whatever comes first in the input.
#include <algorithm>
#include <cstdio>

#include "demux.h"

namespace tool {

namespace {

// Input is appended to one buffer, cut into 188-byte packets by parse() and given to packet(),
// which works in two passes around decided_. Before the decision it only gathers table sections
// and the PIDs that look like audio. decide() then fixes the stream list, head_ goes back to 0,
// and the same bytes run through packet() again, this time filling one PES buffer per stream.
// flush_pes() passes each collected PES packet to deliver_pes(). finish() has to come last,
// because a PES packet without a stated length ends only at the next start or there.
constexpr size_t packet_size = 188;
// Input held back while looking for the tables; beyond it the streams are
// chosen from what has been seen.
constexpr size_t table_search_limit = 8u << 20;

// The pointer refers into the vector, so it holds only until an entry is added to the list.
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

std::string pid_label(int pid)
{
    char label[32];
    std::snprintf(label, sizeof label, "PID 0x%04X", pid);
    return label;
}

}  // namespace

void transport_stream_demuxer::feed(const uint8_t* bytes, size_t size)
{
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    parse();
    // Before the decision nothing is erased, even though head_ advances: the second pass needs the
    // buffer from its beginning.
    const size_t drop = decided_ ? head_ : 0;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
    head_ -= drop;
}

void transport_stream_demuxer::finish()
{
    parse();
    // The input ended before the tables were complete, so the streams are chosen from what was
    // seen and the whole buffer is parsed again.
    if (!decided_) {
        decide();
        head_ = 0;
        parse();
    }
    for (auto& s : streams_)
        flush_pes(s.second);
    buffer_.clear();
    head_ = 0;
}

void transport_stream_demuxer::parse()
{
    for (;;) {
        const size_t left = buffer_.size() - head_;
        if (left < packet_size)
            return;
        const uint8_t* p = buffer_.data() + head_;
        // A 0x47 can also occur inside a payload, so the byte 188 further on must match too
        // whenever two whole packets are buffered. The last packet is accepted on its own sync
        // byte.
        if (p[0] != 0x47 || (left >= 2 * packet_size && p[packet_size] != 0x47)) {
            ++head_;  // lost: look for the next packet start
            continue;
        }
        packet(p);
        head_ += packet_size;
        // The search ends once every map table PID named by the association table has delivered
        // its table. An association table that names no program satisfies this at once, 0 >= 0,
        // and the choice falls to the PES PIDs.
        if (!decided_ && ((have_pat_ && pmts_seen_.size() >= pmt_pids_.size()) || head_ >= table_search_limit)) {
            decide();
            head_ = 0;  // now hand on the packets held back
        }
    }
}

void transport_stream_demuxer::decide()
{
    decided_ = true;
    use_listed_ = !listed_audio_.empty();
    // Streams in the order of the association table, then of each map table.
    if (use_listed_) {
        // Walking pmt_pids_ on the outside makes the numbering independent of which map table
        // arrived first. A PID listed by two programs becomes one stream.
        for (int pmt : pmt_pids_)
            for (const auto& entry : listed_audio_)
                if (entry.first == pmt && !find_pid(streams_, entry.second))
                    add_stream(entry.second, pid_label(entry.second));
    } else {
        for (int pid : pes_audio_pids_)
            add_stream(pid, pid_label(pid));
    }
}

void transport_stream_demuxer::add_stream(int pid, const std::string& label)
{
    pes_buffer pes;
    // The index is taken before the append, so it counts from 0 in the order of the stream_found()
    // calls.
    pes.stream = streams_.size();
    streams_.emplace_back(pid, pes);
    sink_.stream_found(label);
}

void transport_stream_demuxer::packet(const uint8_t* p)
{
    const bool unit_start = (p[1] & 0x40) != 0;
    // The PID has 13 bits: p[1] = 0x41 and p[2] = 0x00 give unit_start and PID 0x100.
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    const int control = (p[3] >> 4) & 3;
    const int counter = p[3] & 0x0F;
    if (!(control & 1))
        return;  // no payload
    size_t at = 4;
    // The adaptation field is a length byte plus that many bytes: p[4] = 7 puts the payload at 12
    // and leaves 176 bytes. A field that fills the packet is caught by the next check.
    if (control & 2)
        at += 1 + p[4];
    if (at >= packet_size)
        return;
    const uint8_t* payload = p + at;
    const size_t size = packet_size - at;

    if (!decided_) {
        // PID 0 carries the association table. Map table PIDs are recognised only after it has
        // been read, so a map table that comes earlier is passed over until it is repeated.
        if (pid == 0 || contains(pmt_pids_, pid))
            section_piece(pid, payload, size, unit_start);
        else if (unit_start && size >= 4 && payload[0] == 0 && payload[1] == 0 && payload[2] == 1 &&
                 payload[3] >= 0xC0 && payload[3] <= 0xDF && !contains(pes_audio_pids_, pid))
            pes_audio_pids_.push_back(pid);
        return;
    }

    pes_buffer* pes = find_pid(streams_, pid);
    // Without listed audio, a PID that first shows an audio PES start after the decision still
    // becomes a stream, numbered after the others.
    if (!pes && !use_listed_ && unit_start && size >= 4 && payload[0] == 0 && payload[1] == 0 &&
        payload[2] == 1 && payload[3] >= 0xC0 && payload[3] <= 0xDF) {
        add_stream(pid, pid_label(pid));
        pes = find_pid(streams_, pid);
    }
    if (!pes)
        return;
    if (counter == pes->last_counter)
        return;  // a repeated packet
    pes->last_counter = counter;
    pes_piece(*pes, payload, size, unit_start);
}

void transport_stream_demuxer::section_piece(int pid, const uint8_t* payload, size_t size, bool unit_start)
{
    section_buffer* sb = find_pid(sections_, pid);
    if (!sb) {
        sections_.emplace_back(pid, section_buffer());
        sb = &sections_.back().second;
    }
    if (unit_start) {
        // The first payload byte of a unit start tells how many bytes to skip before the new
        // section begins.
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
    // The 12-bit length counts what follows the first three bytes: a length of 13 makes a section
    // of 16 bytes. Until they are all there, later packets of this PID are appended.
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
        // Entries of four bytes start after the 8-byte header; program 0 names the network table,
        // not a map table.
        for (size_t i = 8; i + 4 <= end; i += 4) {
            const int program = (s[i] << 8) | s[i + 1];
            const int pid = ((s[i + 2] & 0x1F) << 8) | s[i + 3];
            if (program != 0 && !contains(pmt_pids_, pid))
                pmt_pids_.push_back(pid);
        }
    } else if (s[0] == 0x02) {
        const int pmt = pid;
        if (contains(pmts_seen_, pmt))
            return;
        pmts_seen_.push_back(pmt);
        // Skips the program descriptors, whose 12-bit length is in s[10] and s[11]; the stream
        // entries follow.
        size_t i = 12 + (((s[10] & 0x0Fu) << 8) | s[11]);
        while (i + 5 <= end) {
            const int type = s[i];
            const int pid = ((s[i + 1] & 0x1F) << 8) | s[i + 2];
            const size_t info = ((s[i + 3] & 0x0Fu) << 8) | s[i + 4];
            // Types 0x03 and 0x04 are MPEG-1 and MPEG-2 audio.
            if (type == 0x03 || type == 0x04)
                listed_audio_.emplace_back(pmt, pid);
            i += 5 + info;
        }
    }
}

void transport_stream_demuxer::pes_piece(pes_buffer& pes, const uint8_t* payload, size_t size, bool unit_start)
{
    if (unit_start) {
        // A new start ends the previous PES packet, the only end that one of length 0 has before
        // finish().
        flush_pes(pes);
        pes.active = true;
    }
    if (!pes.active)
        return;  // the middle of a packet whose start was not seen
    pes.bytes.insert(pes.bytes.end(), payload, payload + size);
    if (pes.bytes.size() >= 6) {
        const size_t length = (static_cast<size_t>(pes.bytes[4]) << 8) | pes.bytes[5];
        // The length counts from byte 6. Bytes beyond it are cut off, and the flush clears active,
        // so payload is ignored until the next start.
        if (length != 0 && pes.bytes.size() >= 6 + length) {
            pes.bytes.resize(6 + length);
            flush_pes(pes);
        }
    }
}

void transport_stream_demuxer::flush_pes(pes_buffer& pes)
{
    // Data that doesn't begin with the 00 00 01 start code is dropped.
    if (!pes.bytes.empty() && pes.bytes.size() >= 4 && pes.bytes[0] == 0 && pes.bytes[1] == 0 && pes.bytes[2] == 1)
        deliver_pes(sink_, pes.stream, pes.bytes.data(), pes.bytes.size());
    pes.bytes.clear();
    pes.active = false;
}

}  // namespace tool

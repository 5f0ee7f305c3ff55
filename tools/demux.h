// Containers of MPEG audio and the audio packets taken out of them.
//
// Plain elementary streams pass through as they are. Program streams (MPEG-2
// packs) and transport streams carry MPEG-2 PES packets, which are handed on
// whole, from the packet header on, because the decoder skips such headers
// itself. MPEG-1 system streams (Video CD) carry packets with a header of
// another layout; of those only the payload is handed on.
#ifndef RO3DIZOREV_TOOL_DEMUX_H
#define RO3DIZOREV_TOOL_DEMUX_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input_reader.h"

namespace tool {

enum class container_kind {
    elementary,        // MPEG audio frames, perhaps after an ID3v2 tag
    program_stream,    // MPEG-2 pack headers
    system_stream,     // MPEG-1 pack headers
    pes_stream,        // PES packets without pack headers
    transport_stream,  // 188-byte packets
};

const char* container_name(container_kind kind);

// Decides from the first bytes of the input.
container_kind detect_container(const std::vector<uint8_t>& head);

enum class packet_form {
    elementary,  // bytes of the elementary stream
    pes_packet,  // a whole MPEG-2 PES packet of an audio stream
    payload,     // the payload of a packet whose header was removed
};

struct audio_packet {
    size_t stream;          // 0 for the first audio stream found, and so on
    packet_form form;
    const uint8_t* bytes;
    size_t size;
    size_t payload_offset;  // where the audio bytes begin; 0 unless a PES packet
};

struct demux_sink {
    // A new audio stream, numbered by the order of these calls.
    std::function<void(const std::string& label)> stream_found;
    std::function<void(const audio_packet& packet)> packet;
    // After every piece of input, for progress reports; may be empty.
    std::function<void()> piece_done;
};

// Reads the input to its end and hands every audio packet to the sink, in input order.
void demux(input_reader& in, container_kind kind, demux_sink& sink);

// The payload of an MPEG-2 PES packet: 9 header bytes and the header data.
size_t pes_payload_offset(const uint8_t* packet, size_t size);

// Hands on one audio PES packet of either header layout.
void deliver_pes(demux_sink& sink, size_t stream, const uint8_t* packet, size_t size);

struct program_stream_demuxer {
    explicit program_stream_demuxer(demux_sink& sink) : sink_(sink) {}
    void feed(const uint8_t* bytes, size_t size);
    void finish();

private:
    void parse(bool at_end);

    demux_sink& sink_;
    std::vector<uint8_t> buffer_;
    size_t head_ = 0;
    std::vector<int> stream_ids_;  // audio stream ids in order of appearance
};

struct transport_stream_demuxer {
    explicit transport_stream_demuxer(demux_sink& sink) : sink_(sink) {}
    void feed(const uint8_t* bytes, size_t size);
    void finish();

private:
    struct section_buffer {
        std::vector<uint8_t> bytes;
        bool active = false;
    };
    struct pes_buffer {
        size_t stream = 0;
        std::vector<uint8_t> bytes;
        bool active = false;
        int last_counter = -1;
    };

    void parse();
    void packet(const uint8_t* p);
    void section_piece(int pid, const uint8_t* payload, size_t size, bool unit_start);
    void section(int pid, const uint8_t* s, size_t size);
    void pes_piece(pes_buffer& pes, const uint8_t* payload, size_t size, bool unit_start);
    void flush_pes(pes_buffer& pes);
    void decide();
    void add_stream(int pid, const std::string& label);

    demux_sink& sink_;
    // Until the streams are chosen the buffer keeps everything from the
    // start of the input; afterwards only what is not yet parsed.
    std::vector<uint8_t> buffer_;
    size_t head_ = 0;

    // What the program tables list, and the PIDs seen carrying audio PES
    // packets, for streams without tables.
    bool decided_ = false;
    bool have_pat_ = false;
    std::vector<int> pmt_pids_;
    std::vector<int> pmts_seen_;
    std::vector<std::pair<int, int>> listed_audio_;  // (PMT PID, ES PID) in table order
    std::vector<int> pes_audio_pids_;
    std::vector<std::pair<int, section_buffer>> sections_;
    std::vector<std::pair<int, pes_buffer>> streams_;  // the audio PIDs chosen
    bool use_listed_ = false;
};

}  // namespace tool

#endif

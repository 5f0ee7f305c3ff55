// SPDX-License-Identifier: BSD-2-Clause
// MPEG transport streams: the audio PIDs come from the program association
// and program map tables; without tables, every PID whose PES packets carry
// an MPEG audio stream id is taken, in order of appearance. The packets are
// held back until the tables have been read, so that the streams are
// numbered by the tables, whatever comes first in the input.
#ifndef RO3DIZOREV_MEDIA_TRANSPORT_STREAM_H
#define RO3DIZOREV_MEDIA_TRANSPORT_STREAM_H

#include <string>
#include <utility>
#include <vector>

#include "input/demux.h"

namespace media {

// Transport streams of 188-byte packets, or of 192-byte ones (M2TS).
struct transport_stream_demuxer {
    transport_stream_demuxer(demux_sink& sink, size_t packet_stride) : sink_(sink), stride_(packet_stride) {}
    void feed(const uint8_t* bytes, size_t size, uint64_t input_offset);
    void finish();

private:
    struct section_buffer {
        std::vector<uint8_t> bytes;
        bool active = false;
    };
    // A PES packet of an audio stream: its header is gathered, its payload
    // handed on as it comes.
    struct pes_buffer {
        size_t stream = 0;
        stream_buffer header;     // the packet from its start until the header is whole
        bool active = false;      // in a packet whose start was seen
        bool in_payload = false;
        uint64_t payload_left = 0;  // of a packet with a length; all ones without
        int last_counter = -1;
    };
    struct listed_stream {
        int pmt_pid;
        int pid;
        int program;
        std::string language;
    };

    void parse(bool at_end);
    void decide_when_due();
    void packet(const uint8_t* p, uint64_t input_offset);
    void section_piece(int pid, const uint8_t* payload, size_t size, bool unit_start);
    void section(int pid, const uint8_t* s, size_t size);
    void pes_piece(pes_buffer& pes, const uint8_t* payload, size_t size, uint64_t input_offset, bool unit_start);
    void take_pes_header(pes_buffer& pes, bool at_end);
    void end_pes(pes_buffer& pes);
    void decide();
    void add_stream(const stream_label& label);

    demux_sink& sink_;
    size_t stride_;
    // Until the streams are chosen the buffer keeps everything from the
    // start of the input; afterwards only what is not yet parsed.
    stream_buffer buffer_;
    uint64_t parsed_ = 0;  // stream position in buffer_ of the next packet

    // What the program tables list, and the PIDs seen carrying audio PES
    // packets, for streams without tables.
    bool decided_ = false;
    bool have_pat_ = false;
    std::vector<int> pmt_pids_;
    std::vector<int> pmts_seen_;
    std::vector<listed_stream> listed_audio_;  // in table order
    std::vector<int> pes_audio_pids_;
    std::vector<std::pair<int, section_buffer>> sections_;
    std::vector<std::pair<int, pes_buffer>> streams_;  // the audio PIDs chosen
    bool use_listed_ = false;
};

}  // namespace media

#endif

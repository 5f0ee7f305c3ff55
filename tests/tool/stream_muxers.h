// A small muxer for the tool's tests: puts elementary streams into MPEG
// program streams, MPEG-1 system streams and transport streams, with
// packets that do not line up with the audio frames.
#ifndef RO3DIZOREV_TOOL_TEST_STREAM_MUXERS_H
#define RO3DIZOREV_TOOL_TEST_STREAM_MUXERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tool_testing {

using bytes = std::vector<uint8_t>;

// Pack headers and PES packets of MPEG-2 syntax, one audio stream id per
// stream from 0xC0 on, with a system header, a video and a padding packet
// in between. Packet payloads take up to `payload` bytes.
bytes program_stream(const std::vector<bytes>& audio, size_t payload = 2000);

// The same with MPEG-1 pack and packet headers (Video CD): stuffing bytes,
// buffer sizes and time stamps in the packet headers.
bytes system_stream(const std::vector<bytes>& audio, size_t payload = 2300);

struct transport_options {
    bool tables = true;            // a program association and a program map table
    std::vector<int> pids;         // one per audio stream; 0x101, 0x102, .. by default
    std::vector<int> table_order;  // the order in which the map table lists the streams
    size_t payload = 2500;         // bytes of audio per PES packet
};

// 188-byte packets: the tables, a video PID and the audio PES packets.
bytes transport_stream(const std::vector<bytes>& audio, const transport_options& options = {});

}  // namespace tool_testing

#endif

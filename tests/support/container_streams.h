// SPDX-License-Identifier: BSD-2-Clause
// Streams and containers shared by the tests of the front end and the tool.
#ifndef RO3DIZOREV_CONTAINER_STREAMS_H
#define RO3DIZOREV_CONTAINER_STREAMS_H

#include <ostream>
#include <string>
#include <vector>

#include "support/frame_walk.h"
#include "support/stream_muxers.h"

namespace testing_support {

// Lets a test run the same audio through several containers. wrap picks the muxer for a container
// value, and the label and PrintTo give that value a readable name in test output. The transport
// options reach only the two transport cases, and the tagged case uses only the first audio
// stream.
enum class container { elementary, elementary_with_tag, program, system, transport, transport_without_tables };

inline const char* container_label(container c)
{
    switch (c) {
    case container::elementary: return "elementary";
    case container::elementary_with_tag: return "elementary_with_tag";
    case container::program: return "program";
    case container::system: return "system";
    case container::transport: return "transport";
    case container::transport_without_tables: return "transport_without_tables";
    }
    return "";
}

inline bytes wrap(container c, const std::vector<bytes>& audio, const transport_options& ts = {})
{
    switch (c) {
    case container::elementary: {
        bytes all;
        for (const bytes& a : audio)
            all.insert(all.end(), a.begin(), a.end());
        return all;
    }
    case container::elementary_with_tag: {
        // An ID3v2 tag that holds the stream's first two frames (as a tag's
        // picture might hold anything): they must not be decoded.
        const bytes& a = audio.at(0);
        // The third frame's position is the length of the first two; at() throws if the stream has
        // fewer than three frames.
        const size_t two_frames = frame_positions(a).at(2);
        // The size counts the two frames and the 10 padding bytes, but not the tag's own 10-byte
        // header. It is stored with 7 bits to a byte, so 300 becomes 0, 0, 2, 44.
        const size_t size = two_frames + 10;
        bytes all = {'I', 'D', '3', 3, 0, 0, static_cast<uint8_t>(size >> 21 & 0x7F), static_cast<uint8_t>(size >> 14 & 0x7F),
                     static_cast<uint8_t>(size >> 7 & 0x7F), static_cast<uint8_t>(size & 0x7F)};
        all.insert(all.end(), a.begin(), a.begin() + static_cast<std::ptrdiff_t>(two_frames));
        all.insert(all.end(), 10, 0);
        all.insert(all.end(), a.begin(), a.end());
        return all;
    }
    case container::program: return program_stream(audio);
    case container::system: return system_stream(audio);
    case container::transport: return transport_stream(audio, ts);
    case container::transport_without_tables: {
        // The change is made on a copy, so the caller's other options still apply and its object
        // stays as it was.
        transport_options o = ts;
        o.tables = false;
        return transport_stream(audio, o);
    }
    }
    return {};
}

inline void PrintTo(container c, std::ostream* os)
{
    *os << container_label(c);
}

}  // namespace testing_support

#endif

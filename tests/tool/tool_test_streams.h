// Streams and containers shared by the tool's tests.
#ifndef RO3DIZOREV_TOOL_TEST_STREAMS_H
#define RO3DIZOREV_TOOL_TEST_STREAMS_H

#include <ostream>
#include <string>
#include <vector>

#include "stream_muxers.h"

namespace tool_testing {

// Puts the same audio into different containers, so that a test can choose one by enum value. wrap
// passes the audio to the muxer for that value, and PrintTo shows the text from container_label.
enum class container { elementary, program, system, transport, transport_without_tables };

inline const char* container_label(container c)
{
    switch (c) {
    case container::elementary: return "elementary";
    case container::program: return "program";
    case container::system: return "system";
    case container::transport: return "transport";
    case container::transport_without_tables: return "transport_without_tables";
    }
    return "";
}

// Elementary joins the parts in order with nothing between them; ts matters only to the two
// transport cases.
inline bytes wrap(container c, const std::vector<bytes>& audio, const transport_options& ts = {})
{
    switch (c) {
    case container::elementary: {
        bytes all;
        for (const bytes& a : audio)
            all.insert(all.end(), a.begin(), a.end());
        return all;
    }
    case container::program: return program_stream(audio);
    case container::system: return system_stream(audio);
    case container::transport: return transport_stream(audio, ts);
    case container::transport_without_tables: {
        // Changes a copy, so the caller's other transport settings still apply.
        transport_options o = ts;
        o.tables = false;
        return transport_stream(audio, o);
    }
    }
    return {};
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// container.
inline void PrintTo(container c, std::ostream* os)
{
    *os << container_label(c);
}

}  // namespace tool_testing

#endif

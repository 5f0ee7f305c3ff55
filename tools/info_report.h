// What 'ro3dizorev info' prints about each audio stream, as text or JSON.
#ifndef RO3DIZOREV_TOOL_INFO_REPORT_H
#define RO3DIZOREV_TOOL_INFO_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "demux.h"
#include "stream_host.h"

namespace tool {

struct stream_description {
    stream_label label;
    size_t examined_limit = 0;  // not 0: the stream was not examined, being beyond this many
    stream_state state;
    frame_header first;       // valid when decoded or refused
    uint64_t start_offset = 0;
    std::string refusal;
    scan_counts counts;       // of a full decode; only when decoded
    uint64_t frames = 0;
    uint64_t samples_per_channel = 0;
    int sample_rate = 0;
    uint64_t first_muted_offset[muted_cause_count] = {};
};

stream_description describe_stream(const stream_label& label, const stream_host& host);
// A stream beyond the number that are examined at once.
stream_description unexamined_stream(const stream_label& label, size_t limit);

std::string info_text(const std::string& input, const std::string& container,
                      const std::vector<stream_description>& streams);
std::string info_json(const std::string& input, const std::string& container,
                      const std::vector<stream_description>& streams);

// "PID 0x0102, program 1, language deu": the label with what the tables say.
std::string stream_title(const stream_label& label);

}  // namespace tool

#endif

// What 'ro3dizorev info' prints about each audio stream, as text or JSON.
#ifndef RO3DIZOREV_TOOL_INFO_REPORT_H
#define RO3DIZOREV_TOOL_INFO_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "stream_host.h"

namespace tool {

struct stream_description {
    std::string label;
    stream_state state;
    frame_header first;       // valid unless no frame was found
    scan_counts counts;       // of a full decode; only when decoded
    uint64_t samples_per_channel = 0;
    int sample_rate = 0;
};

stream_description describe_stream(const std::string& label, const stream_host& host);

std::string info_text(const std::string& input, const char* container, const std::vector<stream_description>& streams);
std::string info_json(const std::string& input, const char* container, const std::vector<stream_description>& streams);

}  // namespace tool

#endif

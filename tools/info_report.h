// What 'ro3dizorev info' prints about each audio stream, as text or JSON.
#ifndef RO3DIZOREV_TOOL_INFO_REPORT_H
#define RO3DIZOREV_TOOL_INFO_REPORT_H

#include <string>

#include "media.h"

namespace tool {

std::string info_text(const std::string& input, const media::input_description& description);
std::string info_json(const std::string& input, const media::input_description& description);

}  // namespace tool

#endif

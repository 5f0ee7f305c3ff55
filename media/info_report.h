// SPDX-License-Identifier: BSD-2-Clause
// A description of an input as 'ro3dizorev info' prints it, as text or as
// JSON: the same words and fields for the tool and for every other front
// end (bindings parse the JSON).
#ifndef RO3DIZOREV_MEDIA_INFO_REPORT_H
#define RO3DIZOREV_MEDIA_INFO_REPORT_H

#include <string>

#include "media.h"

namespace media {

// `input`: the name the report gives the input.
std::string info_text(const std::string& input, const input_description& description);
std::string info_json(const std::string& input, const input_description& description);

}  // namespace media

#endif

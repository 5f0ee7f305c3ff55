// SPDX-License-Identifier: BSD-2-Clause
#include "ffmpeg_fixtures.h"

#include "tool_runner.h"

namespace tool_testing {

bool tool_reads_libavformat()
{
    return RO3DIZOREV_TOOL_READS_LIBAVFORMAT;
}

std::string tool_without_libavformat()
{
    // An empty path means there is no separate twin, so the tool under test is used in its place.
    const std::string other = RO3DIZOREV_TOOL_WITHOUT_LIBAVFORMAT;
    return other.empty() ? RO3DIZOREV_TOOL : other;
}

}  // namespace tool_testing

// SPDX-License-Identifier: BSD-2-Clause
// The tool and the containers it reads through libavformat: whether the tool
// under test reads them, and the twin built without libavformat; the files
// themselves are made by support/ffmpeg_files.h.
#ifndef RO3DIZOREV_TOOL_TEST_FFMPEG_FIXTURES_H
#define RO3DIZOREV_TOOL_TEST_FFMPEG_FIXTURES_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ffmpeg_files.h"
#include "support/stream_muxers.h"
#include "tool_runner.h"

namespace tool_testing {

using testing_support::have_ffmpeg;
using testing_support::remuxed_file;
using testing_support::work_file;

// Whether the tool under test reads them, or refuses them as a build
// without libavformat does.
bool tool_reads_libavformat();
// A tool built without libavformat: the tool under test where it is one.
std::string tool_without_libavformat();

}  // namespace tool_testing

#define SKIP_WITHOUT_FFMPEG()                                                                            \
    do {                                                                                                 \
        if (!tool_testing::have_ffmpeg())                                                                \
            GTEST_SKIP() << "ffmpeg not found; install the ffmpeg package";                              \
        if (!tool_testing::tool_reads_libavformat())                                                     \
            GTEST_SKIP() << "the tool is built without libavformat";                                    \
    } while (0)

#endif

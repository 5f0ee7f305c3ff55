// Files of the containers the tool reads through libavformat, made at test
// time by the ffmpeg program copying encoder streams into them unchanged
// (-c copy), and cached in the test work folder.
#ifndef RO3DIZOREV_TOOL_TEST_FFMPEG_FIXTURES_H
#define RO3DIZOREV_TOOL_TEST_FFMPEG_FIXTURES_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stream_muxers.h"

namespace tool_testing {

bool have_ffmpeg();
// Whether the tool under test reads them, or refuses them as a build
// without libavformat does.
bool tool_reads_libavformat();
// A tool built without libavformat: the tool under test where it is one.
std::string tool_without_libavformat();

// `bytes` as the file NAME of the work folder, for ffmpeg to read; its path.
std::string work_file(const std::string& name, const bytes& content);

// The file NAME (its extension chooses the container) that ffmpeg makes
// with `arguments` (inputs, maps, metadata; -c copy is added), made once;
// its path, or empty (and a test failure) when ffmpeg fails.
std::string remuxed_file(const std::string& name, const std::vector<std::string>& arguments);

}  // namespace tool_testing

#define SKIP_WITHOUT_FFMPEG()                                                                            \
    do {                                                                                                 \
        if (!tool_testing::have_ffmpeg())                                                                \
            GTEST_SKIP() << "ffmpeg not found; install the ffmpeg package";                              \
        if (!tool_testing::tool_reads_libavformat())                                                     \
            GTEST_SKIP() << "the tool is built without libavformat";                                    \
    } while (0)

#endif

// The shared library offers its nine entry points and nothing else.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

TEST(SharedLibrary, DefinesNoSymbolBeyondTheNineEntryPoints)
{
    const std::string nm = RO3DIZOREV_NM;
    if (nm.empty() || access(nm.c_str(), X_OK) != 0)
        GTEST_SKIP() << "nm not found; install binutils";
    const std::string command = "'" + nm + "' -D --defined-only '" + RO3DIZOREV_SHARED_LIBRARY + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr) << command;
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // address, type, name
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            names.insert(name);
    }
    ASSERT_EQ(pclose(pipe), 0) << command;

    const std::set<std::string> entry_points = {
        "open_VADIdu_Audio_stream", "new_audio_decoder",   "free_audio_decoder",
        "init_audio_decoder",       "get_audio_samples",   "get_audio_state",
        "get_audio_header",         "reset_audio_decoder", "open_VADIdu_Audio_stream_ex",
    };
    EXPECT_EQ(names, entry_points);
}

}  // namespace

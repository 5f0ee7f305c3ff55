// SPDX-License-Identifier: BSD-2-Clause
// The shared library offers its eleven entry points and nothing else, and
// needs nothing of the C++ runtime.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

// The last word of each line nm prints for the library's dynamic symbols,
// with `options`; empty where nm is not there.
std::set<std::string> dynamic_symbols(const std::string& options)
{
    const std::string nm = RO3DIZOREV_NM;
    std::set<std::string> names;
    if (nm.empty() || access(nm.c_str(), X_OK) != 0)
        return names;
    const std::string command = "'" + nm + "' -D " + options + " '" + RO3DIZOREV_SHARED_LIBRARY + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe == nullptr)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // [address] type name
        std::istringstream fields(line);
        std::string word, last;
        while (fields >> word)
            last = word;
        if (!last.empty())
            names.insert(last);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

bool nm_found()
{
    const std::string nm = RO3DIZOREV_NM;
    return !nm.empty() && access(nm.c_str(), X_OK) == 0;
}

TEST(SharedLibrary, DefinesNoSymbolBeyondTheElevenEntryPoints)
{
    if (!nm_found())
        GTEST_SKIP() << "nm not found; install binutils";
    const std::set<std::string> names = dynamic_symbols("--defined-only");

    const std::set<std::string> entry_points = {
        "open_VADIdu_Audio_stream", "new_audio_decoder",   "free_audio_decoder",
        "init_audio_decoder",       "get_audio_samples",   "get_audio_state",
        "get_audio_header",         "reset_audio_decoder", "open_VADIdu_Audio_stream_ex",
        "get_audio_statistics",     "enable_audio_lsf",
    };
    EXPECT_EQ(names, entry_points);
}

// A C host loads no libstdc++ for the library: a guarded function-local
// static, an exception or an operator new would bring it back.
TEST(SharedLibrary, UsesNothingOfTheCxxRuntime)
{
#if defined(RO3DIZOREV_SANITIZED_LIBRARY)
    GTEST_SKIP() << "the sanitizers' instrumentation refers to the C++ runtime";
#endif
    if (!nm_found())
        GTEST_SKIP() << "nm not found; install binutils";
    for (const std::string& name : dynamic_symbols("--undefined-only")) {
        EXPECT_EQ(name.find("@GLIBCXX"), std::string::npos) << name;
        EXPECT_EQ(name.find("@CXXABI"), std::string::npos) << name;
    }
}

}  // namespace

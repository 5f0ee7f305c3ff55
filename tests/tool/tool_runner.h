// Runs the command-line tool as a user would and collects what it does.
#ifndef RO3DIZOREV_TOOL_TEST_TOOL_RUNNER_H
#define RO3DIZOREV_TOOL_TEST_TOOL_RUNNER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tool_testing {

struct tool_run {
    int status = -1;          // exit status; -1 when it did not exit normally
    std::string out;          // standard output
    std::string err;          // standard error
};

// `stdin_path` empty: standard input is /dev/null.
tool_run run_tool(const std::vector<std::string>& args, const std::string& stdin_path = "");

// Standard input is a pipe that gets `input` in pieces of the sizes that
// `piece_sizes` yields; each piece is written only once the tool has read
// the one before, so that every read returns one piece.
tool_run run_tool_fed(const std::vector<std::string>& args, const std::vector<uint8_t>& input,
                      std::function<uint32_t()> piece_sizes);

// A fresh empty folder for one test.
std::string fresh_dir(const std::string& name);

void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<std::string> files_in(const std::string& dir);

// The value of the first "name" field of a JSON text as it is written there
// (a number, a quoted string, true, null), or "(missing)".
std::string json_field(const std::string& json, const std::string& name);

// Interleaved little-endian 16-bit samples.
std::vector<int16_t> pcm_of(const std::string& raw);

}  // namespace tool_testing

#endif

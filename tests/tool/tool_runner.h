// SPDX-License-Identifier: BSD-2-Clause
// Runs the command-line tool as a user would and collects what it does.
#ifndef RO3DIZOREV_TOOL_TEST_TOOL_RUNNER_H
#define RO3DIZOREV_TOOL_TEST_TOOL_RUNNER_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tool_testing {

using bytes = std::vector<uint8_t>;

struct tool_run {
    int status = -1;          // exit status; -1 when it did not exit normally
    int signal = 0;           // the signal that ended it, if one did
    long peak_kib = 0;        // its largest resident set, in KiB
    std::string out;          // standard output
    std::string err;          // standard error
};

struct tool_options {
    std::string program;             // the tool to run; empty: the one under test
    std::string stdin_path;          // empty: /dev/null
    int uid = -1;                    // run as this user (and a group of the same number) where not -1
    uint64_t file_size_limit = 0;    // the largest file it may write, in bytes, where not 0
    bool stdout_closed = false;      // standard output a pipe whose reading end is closed
    bool stdout_terminal = false;    // standard output a terminal that nobody reads
};

// `stdin_path` empty: standard input is /dev/null.
tool_run run_tool(const std::vector<std::string>& args, const std::string& stdin_path = "");
tool_run run_tool_with(const std::vector<std::string>& args, const tool_options& options);

// Standard input is a pipe that gets `input` in pieces of the sizes that
// `piece_sizes` yields; each piece is written only once the tool has read
// the one before, so that every read returns one piece.
tool_run run_tool_fed(const std::vector<std::string>& args, const std::vector<uint8_t>& input,
                      std::function<uint32_t()> piece_sizes);

// Standard input is a pipe fed as fast as the tool reads it by `produce`,
// which fills the buffer it is given and returns how many bytes it wrote, 0
// at the end. Writing stops when the tool ends.
tool_run run_tool_generated(const std::vector<std::string>& args, std::function<size_t(uint8_t*, size_t)> produce);

// The tool running with standard input a pipe the test writes into.
struct running_tool {
    pid_t pid = -1;
    int input = -1;       // the pipe's write end; closing it ends the input
    std::string dir;      // where its output is collected
};
running_tool start_tool_with_pipe(const std::vector<std::string>& args);
// Closes the input if still open and waits for the tool to end.
tool_run wait_for_tool(running_tool& t);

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

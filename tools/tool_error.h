// SPDX-License-Identifier: BSD-2-Clause
// Failures of the command-line tool: one kind per exit status, reported in
// one place as "ro3dizorev: FILE: reason".
#ifndef RO3DIZOREV_TOOL_ERROR_H
#define RO3DIZOREV_TOOL_ERROR_H

#include <string>

#include "refusal.h"

namespace tool {

enum exit_status {
    exit_success = 0,
    exit_failure = 1,  // the input cannot be decoded or the output cannot be written
    exit_usage = 2,    // the command line is wrong
};

struct tool_error {
    exit_status status;
    std::string file;    // empty when the failure concerns no file
    std::string reason;
    std::string command; // of a usage error: the command whose help explains it, or empty
};

[[noreturn]] void fail(const std::string& file, const std::string& reason);
[[noreturn]] void fail_usage(const std::string& reason);

// "reason: strerror(errno)", as the front end words it.
using media::with_errno;

// Prints the one line for the failure and returns its exit status.
int report(const tool_error& e);

// Prints a line in the same voice that is not a failure (the damage summary).
void note(const std::string& file, const std::string& text);

}  // namespace tool

#endif

// SPDX-License-Identifier: BSD-2-Clause
#include "tool_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform_files.h"

namespace tool {

// Failures travel as a thrown tool_error that carries its exit status; report() turns one into a
// single line on standard error through note() and hands back the status.
void fail(const std::string& file, const std::string& reason)
{
    throw tool_error{exit_failure, file, reason, std::string()};
}

void fail_usage(const std::string& reason)
{
    throw tool_error{exit_usage, std::string(), reason, std::string()};
}

void note(const std::string& file, const std::string& text)
{
    if (file.empty())
        platform::print_text(stderr, "ro3dizorev: " + std::string(text.c_str()) + "\n");
    else
        platform::print_text(stderr, "ro3dizorev: " + std::string(file.c_str()) + ": " + text.c_str() + "\n");
}

int report(const tool_error& e)
{
    // A usage error also points to the help: command "info" gives "(see 'ro3dizorev info
    // --help')", an empty command gives "(see 'ro3dizorev --help')".
    if (e.status == exit_usage)
        note(e.file, e.reason + " (see 'ro3dizorev " + (e.command.empty() ? "" : e.command + " ") + "--help')");
    else
        note(e.file, e.reason);
    return e.status;
}

}  // namespace tool

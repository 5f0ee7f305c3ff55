// SPDX-License-Identifier: BSD-2-Clause
// The temporary output file does not outlive the tool: when a signal ends
// it (SIGINT, SIGTERM, SIGHUP, SIGPIPE from another process, SIGXFSZ), the
// file is removed and the tool exits with status 128 + the signal's number.
// A write into a closed pipe raises SIGPIPE in the tool itself; that one is
// not an ending but a write error, reported like any other. On Windows the
// console's events take the signals' place (signal_cleanup_windows.cpp).
#ifndef RO3DIZOREV_TOOL_SIGNAL_CLEANUP_H
#define RO3DIZOREV_TOOL_SIGNAL_CLEANUP_H

#include <string>

namespace tool {

void install_signal_cleanup();

// Creates a temporary file from the mkstemp pattern and has it removed on a
// signal; returns its descriptor (-1 and errno as mkstemp) and its name.
int create_removed_on_signal(const std::string& pattern, std::string* path);

// The file registered last is no longer removed on a signal.
void keep_on_signal();

}  // namespace tool

#endif

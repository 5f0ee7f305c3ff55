// SPDX-License-Identifier: BSD-2-Clause
// A progress line on standard error for long work: bytes read of the total,
// time elapsed, and the speed as a multiple of real time. Shown only when
// standard error is a terminal, and only once the work has taken a while.
#ifndef RO3DIZOREV_TOOL_PROGRESS_LINE_H
#define RO3DIZOREV_TOOL_PROGRESS_LINE_H

#include <chrono>
#include <cstdint>
#include <string>

namespace tool {

struct progress_line {
    progress_line(bool wanted, std::string name, int64_t total_bytes);
    ~progress_line();

    // bytes read so far, and seconds of audio decoded from them
    void update(uint64_t bytes, double audio_seconds);
    // Clears the line.
    void done();

private:
    bool enabled_;
    bool shown_ = false;
    std::string name_;
    int64_t total_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace tool

#endif

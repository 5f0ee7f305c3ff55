// SPDX-License-Identifier: BSD-2-Clause
#include "progress_line.h"

#include <cstdio>

#include "platform/platform_files.h"

namespace tool {

namespace {

// Work shorter than this shows no line at all.
constexpr double first_show_seconds = 1.0;
// Minimum gap between two redraws, so frequent calls to update() don't flood the terminal.
constexpr double update_seconds = 0.25;

// Counts in units of 1,000,000 bytes, not 1,048,576: 1,234,567 bytes give "1.2 MB".
std::string megabytes(uint64_t bytes)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return s;
}

}  // namespace

progress_line::progress_line(bool wanted, std::string name, int64_t total_bytes)
    : enabled_(wanted && platform::stderr_is_terminal()), name_(std::move(name)), total_(total_bytes),
      start_(std::chrono::steady_clock::now()), last_(start_)
{
}

// Erases a line still on screen; after an explicit done() this does nothing, since shown_ is false
// by then.
progress_line::~progress_line()
{
    done();
}

void progress_line::update(uint64_t bytes, double audio_seconds)
{
    if (!enabled_)
        return;
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // last_ starts equal to start_, so the first line appears at one second. From then on elapsed
    // is at least 1, which also keeps the division below away from zero.
    if (elapsed < first_show_seconds || std::chrono::duration<double>(now - last_).count() < update_seconds)
        return;
    last_ = now;
    std::string done = megabytes(bytes);
    // A negative total means the size is unknown, and the "of" part is left out.
    if (total_ >= 0)
        done += " of " + megabytes(static_cast<uint64_t>(total_));
    const int minutes = static_cast<int>(elapsed) / 60;
    const int seconds = static_cast<int>(elapsed) % 60;
    char timing[400];  // room for any double
    // 150 s of audio after 75 s of work reads "1:15 elapsed, 2x real time".
    std::snprintf(timing, sizeof timing, ", %d:%02d elapsed, %.0fx real time", minutes, seconds, audio_seconds / elapsed);
    platform::print_text(stderr, "\r\033[Kro3dizorev: " + std::string(name_.c_str()) + ": " + done + timing);
    std::fflush(stderr);
    shown_ = true;
}

void progress_line::done()
{
    if (shown_) {
        platform::print_text(stderr, "\r\033[K");
        std::fflush(stderr);
        shown_ = false;
    }
}

}  // namespace tool

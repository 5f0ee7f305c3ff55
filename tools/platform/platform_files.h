// SPDX-License-Identifier: BSD-2-Clause
// What the tool asks of the operating system about its command line, files
// and terminal. Names are UTF-8 everywhere in the tool; files are C runtime
// descriptors, and a failure leaves its cause in errno, so that messages read
// the same on every system. platform_files_posix.cpp and
// platform_files_windows.cpp implement it.
#ifndef RO3DIZOREV_TOOL_PLATFORM_FILES_H
#define RO3DIZOREV_TOOL_PLATFORM_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "system/system.h"

namespace tool {
namespace platform {

#ifdef _WIN32
// The characters after which a file name begins within a path.
constexpr const char* path_separators = "/\\:";
// WAV files are written by the tool itself; libsndfile is needed only for
// FLAC and AIFF.
constexpr bool own_wav_writer = true;
#else
constexpr const char* path_separators = "/";
constexpr bool own_wav_writer = false;
#endif

// The command line after the program's name, as UTF-8. Also puts standard
// input and output in the state the tool writes and reads binary data in.
std::vector<std::string> arguments(int argc, char** argv);

// Reading files, and the processors, are the front end's (platform/system.h).
using media::platform::close_file;
using media::platform::describe;
using media::platform::file_kind;
using media::platform::kind_of;
using media::platform::open_for_reading;
using media::platform::read_some;
using media::platform::seek_to;
using media::platform::usable_processors;

// An existing file that is no regular file (a device, a FIFO).
int open_for_writing(const std::string& path);

// As write(2): bytes moved, or -1 with errno. Interrupted calls are repeated.
long write_some(int fd, const void* bytes, size_t size);
bool rewind(int fd);
void remove_file(const std::string& path);

// Whether two names are the same file.
bool same_file(const std::string& a, const std::string& b);
// The file a chain of symbolic links ends at, which need not exist yet;
// false with errno ELOOP when the chain does not end.
bool follow_links(const std::string& path, std::string* target);
// True, with errno, when `path` exists and the user may not write it.
bool refuses_writing(const std::string& path);
// The longest file name the folder takes.
size_t longest_name(const std::string& folder);
// The folder for temporary files, ending in a separator.
std::string temporary_folder();
// Closes the finished temporary file `fd` and puts it in place of `target`:
// with the permissions of the file it replaces (and its owner and group,
// where the process may give them), or those of a new file; false with
// errno when that fails.
bool put_in_place(int fd, const std::string& temp_path, const std::string& target);


// Whether standard error is a terminal that can show the progress line.
bool stderr_is_terminal();
// Whether standard output is a terminal (or a console), which no audio is written to unasked.
bool stdout_is_terminal();

// Writes UTF-8 text to standard output or error as fputs does; a Windows
// console is given it as UTF-16, so that names show whatever its code page.
void print_text(std::FILE* stream, const std::string& text);

}  // namespace platform
}  // namespace tool

#endif

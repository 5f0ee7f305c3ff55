// SPDX-License-Identifier: BSD-2-Clause
// What the front end asks of the operating system: reading files by name,
// as C runtime descriptors whose failures leave their cause in errno, and
// the processors it may decode on. system_posix.cpp and system_windows.cpp
// implement it; names are UTF-8 everywhere.
#ifndef RO3DIZOREV_MEDIA_PLATFORM_SYSTEM_H
#define RO3DIZOREV_MEDIA_PLATFORM_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace media {
namespace platform {

enum class file_kind { missing, regular, directory, other };

// What the name is, following symbolic links; `missing` also when it cannot be told.
file_kind kind_of(const std::string& path);
// What an open descriptor is, and a regular file's size (else -1).
void describe(int fd, file_kind* kind, int64_t* size);

// -1 with errno on failure.
int open_for_reading(const std::string& path);
// As read(2): bytes moved, or -1 with errno. Interrupted calls are repeated.
long read_some(int fd, void* bytes, size_t size);
// Moves a regular file's position to `offset`; false with errno on failure.
bool seek_to(int fd, uint64_t offset);
int close_file(int fd);

// The processors the process may run on, at least 1.
int usable_processors();

}  // namespace platform
}  // namespace media

#endif

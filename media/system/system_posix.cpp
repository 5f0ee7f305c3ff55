// SPDX-License-Identifier: BSD-2-Clause
// Files and processors on POSIX systems.
#include "system/system.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace media {
namespace platform {

namespace {

// Answers questions about files by name or by descriptor through the same mode test, and wraps the
// descriptor calls so that errno still holds the cause when they fail. Descriptors belong to the
// caller, who must close them.
file_kind kind_of_mode(mode_t mode)
{
    if (S_ISREG(mode))
        return file_kind::regular;
    if (S_ISDIR(mode))
        return file_kind::directory;
    return file_kind::other;
}

}  // namespace

file_kind kind_of(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return file_kind::missing;
    return kind_of_mode(st.st_mode);
}

void describe(int fd, file_kind* kind, int64_t* size)
{
    *kind = file_kind::other;
    *size = -1;
    struct stat st;
    // A failed fstat leaves the defaults set above: other, and no size.
    if (fstat(fd, &st) != 0)
        return;
    *kind = kind_of_mode(st.st_mode);
    if (*kind == file_kind::regular)
        *size = static_cast<int64_t>(st.st_size);
}

int open_for_reading(const std::string& path)
{
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

long read_some(int fd, void* bytes, size_t size)
{
    // Only a read interrupted by a signal is repeated; a short count or 0 at the end of input goes
    // back as it is.
    for (;;) {
        const ssize_t n = ::read(fd, bytes, size);
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

bool seek_to(int fd, uint64_t offset)
{
    // A larger offset would turn negative in the signed off_t.
    if (offset > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

int close_file(int fd)
{
    return close(fd);
}

int usable_processors()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can hold fewer processors than are online; if it cannot be had, the online
    // count below serves.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
#endif
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace platform
}  // namespace media

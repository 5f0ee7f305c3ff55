// SPDX-License-Identifier: BSD-2-Clause
// The tool's files, command line and terminal on POSIX systems.
#include "platform/platform_files.h"

#include <fcntl.h>
#include <sched.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tool {
namespace platform {

namespace {

std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

int open_for_writing(const std::string& path)
{
    return open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

long write_some(int fd, const void* bytes, size_t size)
{
    for (;;) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

bool rewind(int fd)
{
    return lseek(fd, 0, SEEK_SET) >= 0;
}

void remove_file(const std::string& path)
{
    unlink(path.c_str());
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool follow_links(const std::string& path, std::string* target)
{
    std::string p = path;
    // As many links as the system itself follows in one name.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = p;
            return true;
        }
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t n = readlink(p.c_str(), link.data(), link.size() - 1);
        if (n <= 0) {
            *target = p;
            return true;
        }
        const std::string t(link.data(), static_cast<size_t>(n));
        p = t[0] == '/' ? t : folder_of(p) + t;
    }
    errno = ELOOP;
    return false;
}

bool refuses_writing(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

size_t longest_name(const std::string& folder)
{
    const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<size_t>(longest) : 255;
}

std::string temporary_folder()
{
    // A TMPDIR that names no folder is passed over, as the C library's own
    // temporary files do.
    const char* tmp = std::getenv("TMPDIR");
    struct stat st;
    const bool usable = tmp && *tmp && stat(tmp, &st) == 0 && S_ISDIR(st.st_mode);
    return std::string(usable ? tmp : "/tmp") + "/";
}

bool put_in_place(int fd, const std::string& temp_path, const std::string& target)
{
    struct stat old;
    mode_t mode;
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // The replacement is the same file to everyone who could use it:
        // its owner and group where the process may give them (root may;
        // others may keep a group they belong to; else it stays the
        // process's own), and its permissions. Not a set-user or set-group
        // bit: the contents are new.
        const bool owner_kept = fchown(fd, old.st_uid, old.st_gid) == 0;
        if (!owner_kept && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
            errno = 0;
        mode = old.st_mode & 0777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(fd, mode) != 0 || close(fd) != 0)
        return false;
    return rename(temp_path.c_str(), target.c_str()) == 0;
}

bool stderr_is_terminal()
{
    return isatty(2) != 0;
}

bool stdout_is_terminal()
{
    return isatty(1) != 0;
}

void print_text(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
}

}  // namespace platform
}  // namespace tool

// The tool's files, command line and terminal on POSIX systems.
#include "platform_files.h"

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

// The slash stays on, so a file name can be appended directly: "a/b" gives "a/", "/b" gives "/",
// and a bare "b" gives an empty string.
std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

file_kind kind_of_mode(mode_t mode)
{
    if (S_ISREG(mode))
        return file_kind::regular;
    if (S_ISDIR(mode))
        return file_kind::directory;
    return file_kind::other;
}

}  // namespace

std::vector<std::string> arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

file_kind kind_of(const std::string& path)
{
    struct stat st;
    // stat follows links, so a link whose target is gone counts as missing, as does a name that
    // can't be looked up for any other reason.
    if (stat(path.c_str(), &st) != 0)
        return file_kind::missing;
    return kind_of_mode(st.st_mode);
}

void describe(int fd, file_kind* kind, int64_t* size)
{
    *kind = file_kind::other;
    *size = -1;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    *kind = kind_of_mode(st.st_mode);
    // Pipes, devices and folders keep the size of -1, which tells them apart from an empty regular
    // file of size 0.
    if (*kind == file_kind::regular)
        *size = static_cast<int64_t>(st.st_size);
}

int open_for_reading(const std::string& path)
{
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int open_for_writing(const std::string& path)
{
    // Neither creates nor truncates: the name must already exist, and its old contents stay until
    // they are overwritten.
    return open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

long read_some(int fd, void* bytes, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, bytes, size);
        // Only a call interrupted by a signal is repeated. A short count goes back to the caller
        // as it is, and 0 means the end of the input.
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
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

bool seek_to(int fd, uint64_t offset)
{
    // Checked before the cast, since a larger value would turn into a negative offset.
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

void remove_file(const std::string& path)
{
    unlink(path.c_str());
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    // Device and inode together identify a file, so hard links and symbolic links to one file
    // compare equal. A name that can't be examined equals nothing.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool follow_links(const std::string& path, std::string* target)
{
    std::string p = path;
    // As many links as the system itself follows in one name.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A name that doesn't exist yet is a good result too: it may be the output still to be
        // created, possibly at the end of a dangling link.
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
        // A relative link counts from the folder that holds it: "out/a" pointing to "../b" becomes
        // "out/../b".
        p = t[0] == '/' ? t : folder_of(p) + t;
    }
    errno = ELOOP;
    return false;
}

bool refuses_writing(const std::string& path)
{
    // A missing file refuses nothing. AT_EACCESS asks with the effective user and group, the ones
    // that open goes by; on refusal errno comes from this second call.
    return access(path.c_str(), F_OK) == 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

size_t longest_name(const std::string& folder)
{
    // An empty folder, as in a bare file name, means the current one. pathconf gives -1 both on
    // failure and for no limit, hence the fallback.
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
        // Reached only when owner and group could not be set together; -1 leaves the owner alone.
        // Failing here as well does not stop the replacement.
        if (!owner_kept && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
            errno = 0;
        mode = old.st_mode & 0777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // a new file 0644, where mkstemp alone would leave it at 0600.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Closed before the rename, so that a write error reported only at closing leaves the old
    // target untouched.
    if (fchmod(fd, mode) != 0 || close(fd) != 0)
        return false;
    return rename(temp_path.c_str(), target.c_str()) == 0;
}

int usable_processors()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the processors this process may run on, which can be fewer than are online: 2 when it
    // is bound to 2 of 8.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
#endif
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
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

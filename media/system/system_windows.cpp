// SPDX-License-Identifier: BSD-2-Clause
// Files and processors on Windows. Files are opened by their UTF-16 names
// and handed to the C runtime as descriptors in binary mode, so that no byte
// is ever translated.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>

#include "system/system.h"
#include "system/windows_names.h"

namespace media {
namespace platform {

namespace {

// Reads of at most this many bytes at a time fit every API's count.
constexpr size_t largest_transfer = 1u << 30;

}  // namespace

HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A descriptor for an open handle; -1 with errno when the C runtime has none left.
int descriptor_for(HANDLE h, int flags)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
    }
    return fd;
}

file_kind kind_of_handle(HANDLE h, int64_t* size)
{
    *size = -1;
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK)
        return file_kind::other;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return file_kind::other;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return file_kind::directory;
    *size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return file_kind::regular;
}

std::wstring wide_name(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
    return w;
}

std::string utf8_name(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &s[0], n, nullptr, nullptr);
    return s;
}

void set_errno_from_windows(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        errno = ENOENT;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
        errno = EACCES;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:  // what Wine reports for a pipe whose reader has gone
        errno = EPIPE;
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        errno = ENOMEM;
        break;
    case ERROR_FILENAME_EXCED_RANGE:
        errno = ENAMETOOLONG;
        break;
    case ERROR_DIRECTORY:
        errno = ENOTDIR;
        break;
    case ERROR_TOO_MANY_OPEN_FILES:
        errno = EMFILE;
        break;
    case ERROR_INVALID_HANDLE:
        errno = EBADF;
        break;
    default:
        errno = EIO;
        break;
    }
}

void describe(int fd, file_kind* kind, int64_t* size)
{
    *kind = kind_of_handle(handle_of(fd), size);
}

int open_for_reading(const std::string& path)
{
    // Folders open too, so that the reader can say that it was given one.
    const HANDLE h = CreateFileW(wide_name(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        set_errno_from_windows(GetLastError());
        return -1;
    }
    return descriptor_for(h, _O_RDONLY);
}

long read_some(int fd, void* bytes, size_t size)
{
    DWORD n = 0;
    if (ReadFile(handle_of(fd), bytes, static_cast<DWORD>(size < largest_transfer ? size : largest_transfer), &n, nullptr))
        return static_cast<long>(n);
    const DWORD e = GetLastError();
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF)
        return 0;  // the writing end of the pipe is closed: the end of the input
    set_errno_from_windows(e);
    return -1;
}

bool seek_to(int fd, uint64_t offset)
{
    LARGE_INTEGER to;
    if (offset > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (SetFilePointerEx(handle_of(fd), to, nullptr, FILE_BEGIN))
        return true;
    set_errno_from_windows(GetLastError());
    return false;
}

int close_file(int fd)
{
    return _close(fd);
}

int usable_processors()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return 1;
    int n = 0;
    for (; process != 0; process &= process - 1)
        ++n;
    return n;
}

// A handle that only asks about the file (folders too); INVALID_HANDLE_VALUE when there is none.
HANDLE handle_for_questions(const std::string& path)
{
    return CreateFileW(wide_name(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

file_kind kind_of(const std::string& path)
{
    const HANDLE h = handle_for_questions(path);
    if (h == INVALID_HANDLE_VALUE)
        return file_kind::missing;
    int64_t size;
    const file_kind kind = kind_of_handle(h, &size);
    CloseHandle(h);
    return kind;
}

}  // namespace platform
}  // namespace media

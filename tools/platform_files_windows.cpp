// The tool's files, command line and console on Windows. The command line
// comes as UTF-16 and becomes UTF-8; files are opened by their UTF-16 names
// and handed to the C runtime as descriptors in binary mode, so that no
// byte of the PCM is ever translated.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform_files.h"
#include "windows_names.h"

namespace tool {
namespace platform {

namespace {

// Reads and writes of at most this many bytes at a time fit every API's count.
constexpr size_t largest_transfer = 1u << 30;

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

// A handle that only asks about the file (folders too); INVALID_HANDLE_VALUE when there is none.
HANDLE handle_for_questions(const std::string& path)
{
    return CreateFileW(wide_name(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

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

std::vector<std::string> arguments(int argc, char** argv)
{
    // PCM and container bytes pass through standard input and output as they are.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv + 1, argv + argc);
    for (int i = 1; i < count; ++i)
        args.push_back(utf8_name(wide[i]));
    LocalFree(wide);
    return args;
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

int open_for_writing(const std::string& path)
{
    const HANDLE h = CreateFileW(wide_name(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        set_errno_from_windows(GetLastError());
        return -1;
    }
    return descriptor_for(h, _O_WRONLY);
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

long write_some(int fd, const void* bytes, size_t size)
{
    DWORD n = 0;
    if (!WriteFile(handle_of(fd), bytes, static_cast<DWORD>(size < largest_transfer ? size : largest_transfer), &n,
                   nullptr)) {
        set_errno_from_windows(GetLastError());
        return -1;
    }
    if (n == 0 && size > 0) {
        errno = ENOSPC;
        return -1;
    }
    return static_cast<long>(n);
}

bool rewind(int fd)
{
    return seek_to(fd, 0);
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

void remove_file(const std::string& path)
{
    DeleteFileW(wide_name(path).c_str());
}

bool same_file(const std::string& a, const std::string& b)
{
    const HANDLE ha = handle_for_questions(a);
    if (ha == INVALID_HANDLE_VALUE)
        return false;
    const HANDLE hb = handle_for_questions(b);
    BY_HANDLE_FILE_INFORMATION ia, ib;
    const bool same = hb != INVALID_HANDLE_VALUE && GetFileInformationByHandle(ha, &ia) &&
                      GetFileInformationByHandle(hb, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
                      ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
    CloseHandle(ha);
    if (hb != INVALID_HANDLE_VALUE)
        CloseHandle(hb);
    return same;
}

bool follow_links(const std::string& path, std::string* target)
{
    // The output replaces what the name names; links are rare enough here
    // not to be followed.
    *target = path;
    return true;
}

bool refuses_writing(const std::string& path)
{
    const std::wstring w = wide_name(path);
    const DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        errno = EACCES;
        return true;
    }
    // Opened for writing without being changed: the file's access rights and
    // other programs' locks say no here rather than after the decoding.
    const HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
            return false;
        set_errno_from_windows(e);
        return true;
    }
    CloseHandle(h);
    return false;
}

size_t longest_name(const std::string&)
{
    return 255;
}

std::string temporary_folder()
{
    wchar_t folder[MAX_PATH + 2];
    const DWORD n = GetTempPathW(MAX_PATH + 2, folder);
    if (n == 0 || n > MAX_PATH + 1)
        return ".\\";
    std::string s = utf8_name(std::wstring(folder, n));
    if (s.back() != '\\' && s.back() != '/')
        s += '\\';
    return s;
}

bool put_in_place(int fd, const std::string& temp_path, const std::string& target)
{
    if (_close(fd) != 0)
        return false;
    if (MoveFileExW(wide_name(temp_path).c_str(), wide_name(target).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    set_errno_from_windows(GetLastError());
    return false;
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

bool stdout_is_terminal()
{
    // A console, not NUL (also a character device), to which output may go.
    DWORD mode = 0;
    return _isatty(_fileno(stdout)) && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

bool stderr_is_terminal()
{
    if (!_isatty(_fileno(stderr)))
        return false;
    // A character device need not be a console (NUL is one too); the line
    // is redrawn with the console's terminal sequences, which it must take.
    const HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(h, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

void print_text(std::FILE* stream, const std::string& text)
{
    const HANDLE h = handle_of(_fileno(stream));
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) {
        std::fputs(text.c_str(), stream);
        return;
    }
    std::fflush(stream);
    const std::wstring wide = wide_name(text.c_str());
    DWORD written = 0;
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

}  // namespace platform
}  // namespace tool

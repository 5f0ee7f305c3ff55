// SPDX-License-Identifier: BSD-2-Clause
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

#include "platform/platform_files.h"
#include "system/windows_names.h"

namespace tool {
namespace platform {

using media::platform::descriptor_for;
using media::platform::handle_for_questions;
using media::platform::handle_of;
using media::platform::set_errno_from_windows;
using media::platform::utf8_name;
using media::platform::wide_name;

namespace {

// Reads and writes of at most this many bytes at a time fit every API's count.
constexpr size_t largest_transfer = 1u << 30;

}  // namespace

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

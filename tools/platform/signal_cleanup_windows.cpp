// SPDX-License-Identifier: BSD-2-Clause
// The temporary output file on Windows: removed when Ctrl-C or Ctrl-Break
// ends the tool (exit status 130, as after SIGINT) or the console closes,
// the user logs off or the system shuts down (129, as after SIGHUP). The
// console runs its handler on a thread of its own; a lock keeps it from
// seeing a file half registered.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/signal_cleanup.h"
#include "system/windows_names.h"

namespace tool {

namespace {

constexpr size_t longest_path = 32768;  // UTF-16 units, as the wide functions take

CRITICAL_SECTION registration;
wchar_t removal_path[longest_path];
bool armed = false;

BOOL WINAPI on_console_event(DWORD event)
{
    UINT status;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: status = 128 + 2; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: status = 128 + 1; break;
    default: return FALSE;
    }
    EnterCriticalSection(&registration);
    // Opened for deletion by others: the name goes now, the file with the
    // process's last handle.
    if (armed)
        DeleteFileW(removal_path);
    TerminateProcess(GetCurrentProcess(), status);
    return TRUE;
}

// Six letters or digits, different at each call.
std::wstring unique_letters(unsigned attempt)
{
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    uint64_t v = static_cast<uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15ull ^
                 (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^ (attempt * 0xBF58476D1CE4E5B9ull);
    std::wstring s;
    for (int i = 0; i < 6; ++i) {
        s += letters[v % 62];
        v /= 62;
    }
    return s;
}

}  // namespace

void install_signal_cleanup()
{
    InitializeCriticalSection(&registration);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

int create_removed_on_signal(const std::string& pattern, std::string* path)
{
    const std::string x = "XXXXXX";
    if (pattern.size() < x.size() || pattern.compare(pattern.size() - x.size(), x.size(), x) != 0) {
        errno = EINVAL;
        return -1;
    }
    const std::wstring stem = media::platform::wide_name(pattern.substr(0, pattern.size() - x.size()));
    if (stem.size() + x.size() + 1 > longest_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = stem + unique_letters(attempt);
        EnterCriticalSection(&registration);
        const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            LeaveCriticalSection(&registration);
            if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS)
                continue;
            media::platform::set_errno_from_windows(e);
            return -1;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            DeleteFileW(name.c_str());
            LeaveCriticalSection(&registration);
            errno = EMFILE;
            return -1;
        }
        name.copy(removal_path, name.size());
        removal_path[name.size()] = L'\0';
        armed = true;
        LeaveCriticalSection(&registration);
        *path = media::platform::utf8_name(name);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

void keep_on_signal()
{
    EnterCriticalSection(&registration);
    armed = false;
    LeaveCriticalSection(&registration);
}

}  // namespace tool

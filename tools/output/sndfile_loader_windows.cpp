// SPDX-License-Identifier: BSD-2-Clause
// libsndfile on Windows: libsndfile-1.dll from the tool's own folder or
// else from a folder on the PATH, never from the current folder. The DLL is
// loaded with the search for its own dependencies (the codec libraries)
// starting in its folder. It writes through the tool's functions, since its
// C runtime need not know the tool's descriptors.
#include <windows.h>

#include <io.h>

#include <cstdint>
#include <cstring>

#include "output/sndfile_api.h"

namespace tool {

namespace {

// Finds the DLL, fills a static table with its functions and lets it reach the tool's file through
// five callbacks. load_sndfile() searches through find_library() and load_from(), and must succeed
// before open_sndfile() can be given its table. The descriptor travels as the callbacks'
// user_data, and each callback turns it back into a Windows handle.
const wchar_t library_name[] = L"libsndfile-1.dll";

template <typename F>
bool find_function(HMODULE library, const char* name, F* f)
{
    const FARPROC p = GetProcAddress(library, name);
    // Copying the bytes converts the general pointer to the wanted function type without a cast;
    // *f is unchanged when the name is missing.
    if (p)
        std::memcpy(f, &p, sizeof p);
    return p != nullptr;
}

// The library in `folder`; null when it is not there or does not load.
HMODULE load_from(std::wstring folder, DWORD* error)
{
    // An empty PATH entry arrives here as an empty string, on which back() must not be called.
    if (folder.empty())
        return nullptr;
    if (folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    const std::wstring path = folder + library_name;
    // A missing file leaves *error alone, so an error code means that a DLL was there but did not
    // load, and load_sndfile() words its message by that.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    const HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m)
        *error = GetLastError();
    return m;
}

HMODULE find_library(DWORD* error)
{
    std::wstring exe(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, &exe[0], static_cast<DWORD>(exe.size()));
    // The returned length excludes the terminator. On failure it is 0, no slash is found and the
    // search goes on with PATH.
    exe.resize(n);
    const size_t slash = exe.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        if (const HMODULE m = load_from(exe.substr(0, slash), error))
            return m;
    // Asked without a buffer, the call returns the size with the terminator; the second call
    // returns the length without it, which trims the string.
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0)
        return nullptr;
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", &path[0], size));
    size_t begin = 0;
    // For "C:\a;D:\b", 9 characters long, begin takes the values 0 and 5 and ends the loop at 10.
    // A trailing semicolon gives one empty last entry, which load_from() skips.
    while (begin <= path.size()) {
        size_t end = path.find(L';', begin);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring folder = path.substr(begin, end - begin);
        // Entries may be quoted; the size check keeps a lone quote from being taken as a pair.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        // A DLL that fails to load does not end the search, as a later folder may hold one that
        // does.
        if (const HMODULE m = load_from(folder, error))
            return m;
        begin = end + 1;
    }
    return nullptr;
}

int descriptor(void* user_data)
{
    // The pointer is the descriptor number itself, as open_sndfile() packed it, and is never
    // dereferenced.
    return static_cast<int>(reinterpret_cast<intptr_t>(user_data));
}

HANDLE handle(void* user_data)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor(user_data)));
}

sf_count_t file_length(void* user_data)
{
    LARGE_INTEGER size;
    return GetFileSizeEx(handle(user_data), &size) ? size.QuadPart : -1;
}

sf_count_t seek(sf_count_t offset, int whence, void* user_data)
{
    // SEEK_SET, SEEK_CUR and SEEK_END are FILE_BEGIN, FILE_CURRENT and
    // FILE_END; the library may add its mode bits (SFM_READ, SFM_WRITE) above them.
    LARGE_INTEGER to, now;
    to.QuadPart = offset;
    // The mask keeps the two low bits: SFM_WRITE with SEEK_END is 0x22, which becomes 2, FILE_END.
    return SetFilePointerEx(handle(user_data), to, &now, static_cast<DWORD>(whence & 3)) ? now.QuadPart : -1;
}

sf_count_t read_bytes(void* bytes, sf_count_t count, void* user_data)
{
    sf_count_t done = 0;
    while (done < count) {
        // ReadFile counts in 32 bits, so a 64-bit request is cut into pieces of at most 1 GiB.
        const sf_count_t piece = count - done < (1 << 30) ? count - done : (1 << 30);
        DWORD n = 0;
        if (!ReadFile(handle(user_data), static_cast<uint8_t*>(bytes) + done, static_cast<DWORD>(piece), &n, nullptr) ||
            n == 0)
            break;
        done += n;
    }
    // A short count tells the library of the end of the file or an error.
    return done;
}

sf_count_t write_bytes(const void* bytes, sf_count_t count, void* user_data)
{
    sf_count_t done = 0;
    while (done < count) {
        const sf_count_t piece = count - done < (1 << 30) ? count - done : (1 << 30);
        DWORD n = 0;
        if (!WriteFile(handle(user_data), static_cast<const uint8_t*>(bytes) + done, static_cast<DWORD>(piece), &n,
                       nullptr) ||
            n == 0)
            break;
        done += n;
    }
    // Less than count is returned when a write fails or moves nothing, which is how the library
    // learns of it.
    return done;
}

sf_count_t tell(void* user_data)
{
    // Moving by nothing from the current position returns that position.
    return seek(0, FILE_CURRENT, user_data);
}

// The order must follow the members of SF_VIRTUAL_IO: length, seek, read, write, tell.
SF_VIRTUAL_IO file_functions = {file_length, seek, read_bytes, write_bytes, tell};

}  // namespace

const sndfile_functions* load_sndfile(std::string* why)
{
    static sndfile_functions functions;
    static bool loaded = false;
    if (loaded)
        return &functions;
    DWORD error = 0;
    const HMODULE library = find_library(&error);
    if (!library) {
        *why = error ? "libsndfile-1.dll cannot be loaded (Windows error " + std::to_string(error) +
                           "); it is needed for FLAC and AIFF"
                     : std::string("libsndfile-1.dll, needed for FLAC and AIFF, is neither beside ro3dizorev.exe "
                                   "nor on the PATH");
        return nullptr;
    }
    if (!find_function(library, "sf_open_virtual", &functions.open_virtual) ||
        !find_function(library, "sf_write_short", &functions.write_short) ||
        !find_function(library, "sf_write_sync", &functions.write_sync) ||
        !find_function(library, "sf_close", &functions.close) ||
        !find_function(library, "sf_strerror", &functions.strerror) ||
        !find_function(library, "sf_error_number", &functions.error_number)) {
        *why = "libsndfile-1.dll lacks a function";
        return nullptr;
    }
    loaded = true;
    return &functions;
}

SNDFILE* open_sndfile(const sndfile_functions* functions, int fd, SF_INFO* info)
{
    return functions->open_virtual(&file_functions, SFM_WRITE, info, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
}

}  // namespace tool

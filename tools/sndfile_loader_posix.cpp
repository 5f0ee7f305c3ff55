// libsndfile on POSIX systems: libsndfile.so.1 through the dynamic loader.
#include <dlfcn.h>

#include <cstring>

#include "sndfile_api.h"

namespace tool {

namespace {

// Copies the address into *f only when the symbol is found, so a missing one leaves *f unchanged.
template <typename F>
bool find_function(void* library, const char* name, F* f)
{
    void* p = dlsym(library, name);
    if (p)
        std::memcpy(f, &p, sizeof p);  // an object pointer to a function pointer, as POSIX allows
    return p != nullptr;
}

}  // namespace

const sndfile_functions* load_sndfile(std::string* why)
{
    // One table serves the whole process: once it is complete, later calls return it without
    // touching `why`.
    static sndfile_functions functions;
    static bool loaded = false;
    if (loaded)
        return &functions;
    // RTLD_NOW makes unresolved symbols fail here, where they can be reported, rather than at a
    // first call in mid-write.
    void* library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror may return null, which a std::string cannot be assigned from.
        const char* e = dlerror();
        *why = e ? e : "libsndfile.so.1 cannot be loaded";
        return nullptr;
    }
    if (!find_function(library, "sf_open_fd", &functions.open_fd) ||
        !find_function(library, "sf_write_short", &functions.write_short) ||
        !find_function(library, "sf_write_sync", &functions.write_sync) ||
        !find_function(library, "sf_close", &functions.close) ||
        !find_function(library, "sf_strerror", &functions.strerror) ||
        !find_function(library, "sf_error_number", &functions.error_number)) {
        *why = "libsndfile.so.1 lacks a function";
        return nullptr;
    }
    loaded = true;
    return &functions;
}

// SF_FALSE leaves `fd` open after sf_close, so closing it stays with the caller.
SNDFILE* open_sndfile(const sndfile_functions* functions, int fd, SF_INFO* info)
{
    return functions->open_fd(fd, SFM_WRITE, info, SF_FALSE);
}

}  // namespace tool

// SPDX-License-Identifier: BSD-2-Clause
// Libraries the tool loads only when it needs them, through the dynamic
// loader of POSIX systems.
#ifndef RO3DIZOREV_MEDIA_SHARED_LIBRARY_POSIX_H
#define RO3DIZOREV_MEDIA_SHARED_LIBRARY_POSIX_H

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace media {
namespace platform {

// The library of that file name, or null with the loader's reason in *why.
// `binding`: RTLD_NOW, or RTLD_LAZY for a library that brings many others
// of which only a few functions are called.
inline void* open_shared_library(const char* name, std::string* why, int binding = RTLD_NOW)
{
    void* library = dlopen(name, binding | RTLD_LOCAL);
    if (!library) {
        const char* e = dlerror();
        *why = e ? e : std::string(name) + " cannot be loaded";
    }
    return library;
}

// The library's function of that name into *f; false where it has none.
template <typename F>
bool find_function(void* library, const char* name, F* f)
{
    void* p = dlsym(library, name);
    if (p)
        std::memcpy(f, &p, sizeof p);  // an object pointer to a function pointer, as POSIX allows
    return p != nullptr;
}

}  // namespace platform
}  // namespace media

#endif

// SPDX-License-Identifier: BSD-2-Clause
// libsndfile on POSIX systems: libsndfile.so.1 through the dynamic loader.
#include "system/shared_library_posix.h"
#include "output/sndfile_api.h"

namespace tool {

// Fills one static table of library functions on the first successful call and hands out the same
// table afterwards. open_sndfile() needs that table, so loading has to succeed first.
const sndfile_functions* load_sndfile(std::string* why)
{
    static sndfile_functions functions;
    static bool loaded = false;
    if (loaded)
        return &functions;
    void* library = media::platform::open_shared_library("libsndfile.so.1", why);
    if (!library)
        return nullptr;
    if (!media::platform::find_function(library, "sf_open_fd", &functions.open_fd) ||
        !media::platform::find_function(library, "sf_write_short", &functions.write_short) ||
        !media::platform::find_function(library, "sf_write_sync", &functions.write_sync) ||
        !media::platform::find_function(library, "sf_close", &functions.close) ||
        !media::platform::find_function(library, "sf_strerror", &functions.strerror) ||
        !media::platform::find_function(library, "sf_error_number", &functions.error_number)) {
        *why = "libsndfile.so.1 lacks a function";
        return nullptr;
    }
    // Set only once every function is found, so a failed attempt is made anew on the next call.
    loaded = true;
    return &functions;
}

SNDFILE* open_sndfile(const sndfile_functions* functions, int fd, SF_INFO* info)
{
    // SF_FALSE leaves the descriptor to the caller, who still rewinds, copies or closes it after
    // sf_close.
    return functions->open_fd(fd, SFM_WRITE, info, SF_FALSE);
}

}  // namespace tool

// SPDX-License-Identifier: BSD-2-Clause
#include "input/libavformat_functions.h"

#include "system/shared_library_posix.h"

namespace media {

namespace {

// Opens three shared libraries at run time and fills a table of function pointers from them. The
// public function keeps the outcome in a static, so success and failure alike are settled by the
// first call. Callers get either a pointer to the complete table or null with the stored reason,
// never a partly filled table.
#define RO3DIZOREV_SONAME(library, major) "lib" library ".so." AV_STRINGIFY(major)

// The major version comes from the headers, as do the pointer types in the table, so the names ask
// for libraries that match those declarations. A major of 60 would give libavutil.so.60.
const char* const avutil_name = RO3DIZOREV_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR);
const char* const avcodec_name = RO3DIZOREV_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR);
const char* const avformat_name = RO3DIZOREV_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR);

}  // namespace

namespace {

struct loaded_libraries {
    libavformat_functions functions;
    bool loaded = false;
    std::string why;  // why not, where not
};

// Returns the failure as a value, with loaded still false, so that it can be stored and reported
// again.
loaded_libraries load_libraries()
{
    loaded_libraries l;
    libavformat_functions& f = l.functions;
    std::string* why = &l.why;
    // Each library is opened once the one before it is there. A failure leaves the later handles
    // null, so testing avformat alone covers all three.
    void* avutil = platform::open_shared_library(avutil_name, why, RTLD_LAZY);
    void* avcodec = avutil ? platform::open_shared_library(avcodec_name, why, RTLD_LAZY) : nullptr;
    void* avformat = avcodec ? platform::open_shared_library(avformat_name, why, RTLD_LAZY) : nullptr;
    if (!avformat)
        return l;
    // The chain stops at the first function that is not found. Pointers filled in before that stay
    // in the table, but loaded remains false and keeps it from being handed out.
    if (!platform::find_function(avformat, "avformat_alloc_context", &f.alloc_context) ||
        !platform::find_function(avformat, "avformat_open_input", &f.open_input) ||
        !platform::find_function(avformat, "avformat_close_input", &f.close_input) ||
        !platform::find_function(avformat, "av_find_input_format", &f.find_input_format) ||
        !platform::find_function(avformat, "av_read_frame", &f.read_frame) ||
        !platform::find_function(avformat, "avformat_index_get_entries_count", &f.index_entries) ||
        !platform::find_function(avformat, "avio_alloc_context", &f.avio_alloc_context) ||
        !platform::find_function(avformat, "avio_context_free", &f.avio_context_free) ||
        !platform::find_function(avcodec, "av_packet_alloc", &f.packet_alloc) ||
        !platform::find_function(avcodec, "av_packet_free", &f.packet_free) ||
        !platform::find_function(avcodec, "av_packet_unref", &f.packet_unref) ||
        !platform::find_function(avutil, "av_malloc", &f.malloc) || !platform::find_function(avutil, "av_freep", &f.freep) ||
        !platform::find_function(avutil, "av_max_alloc", &f.max_alloc) || !platform::find_function(avutil, "av_dict_get", &f.dict_get) ||
        !platform::find_function(avutil, "av_dict_set", &f.dict_set) || !platform::find_function(avutil, "av_dict_free", &f.dict_free) ||
        !platform::find_function(avutil, "av_log_set_callback", &f.log_set_callback) ||
        !platform::find_function(avutil, "av_strerror", &f.strerror)) {
        *why = std::string(avformat_name) + " or a library below it lacks a function";
        return l;
    }
    l.loaded = true;
    return l;
}

}  // namespace

// *why is written on failure alone, and then on every call, so it must not be null. A failed load
// is not tried again.
const libavformat_functions* load_libavformat(std::string* why)
{
    // Loaded once for the process, by the first thread that asks; the
    // others wait for it. The libraries stay loaded, like the process's own.
    static const loaded_libraries libraries = load_libraries();
    if (!libraries.loaded) {
        *why = libraries.why;
        return nullptr;
    }
    // The table lies inside the static, so callers share it and do not free it.
    return &libraries.functions;
}

}  // namespace media

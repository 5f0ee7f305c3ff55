// SPDX-License-Identifier: BSD-2-Clause
// The libsndfile functions the tool calls, loaded at run time when a file
// of one of its formats is written, so that a raw decode does not pay for
// loading it and the codec libraries it brings along. Only the types come
// from libsndfile's header; where the system has no such header (Windows
// builds), the few declarations the tool needs are made here, as the library
// defines them.
#ifndef RO3DIZOREV_TOOL_SNDFILE_API_H
#define RO3DIZOREV_TOOL_SNDFILE_API_H

#include <string>

#ifdef _WIN32
#include <cstdint>

typedef int64_t sf_count_t;
typedef struct sf_private_tag SNDFILE;

struct SF_INFO {
    sf_count_t frames;
    int samplerate;
    int channels;
    int format;
    int sections;
    int seekable;
};

typedef sf_count_t (*sf_vio_get_filelen)(void* user_data);
typedef sf_count_t (*sf_vio_seek)(sf_count_t offset, int whence, void* user_data);
typedef sf_count_t (*sf_vio_read)(void* ptr, sf_count_t count, void* user_data);
typedef sf_count_t (*sf_vio_write)(const void* ptr, sf_count_t count, void* user_data);
typedef sf_count_t (*sf_vio_tell)(void* user_data);

struct SF_VIRTUAL_IO {
    sf_vio_get_filelen get_filelen;
    sf_vio_seek seek;
    sf_vio_read read;
    sf_vio_write write;
    sf_vio_tell tell;
};

enum {
    SF_FORMAT_WAV = 0x010000,
    SF_FORMAT_AIFF = 0x020000,
    SF_FORMAT_FLAC = 0x170000,
    SF_FORMAT_PCM_16 = 0x0002,
    SFM_WRITE = 0x20,
    SF_FALSE = 0,
};
#else
#include <sndfile.h>
#endif

namespace tool {

struct sndfile_functions {
#ifdef _WIN32
    // The library may use another C runtime than the tool, whose descriptors
    // it cannot use: it writes through the tool's functions.
    SNDFILE* (*open_virtual)(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user_data);
#else
    SNDFILE* (*open_fd)(int fd, int mode, SF_INFO* info, int close_desc);
#endif
    sf_count_t (*write_short)(SNDFILE* file, const short* samples, sf_count_t count);
    void (*write_sync)(SNDFILE* file);
    int (*close)(SNDFILE* file);
    const char* (*strerror)(SNDFILE* file);
    const char* (*error_number)(int error);
};

// Loads libsndfile on first use; null, with the reason in *why, when it
// cannot be loaded. Never unloaded.
const sndfile_functions* load_sndfile(std::string* why);

// A sound file written into the open, seekable file `fd`, which stays open
// after sf_close; null as sf_open_fd gives it.
SNDFILE* open_sndfile(const sndfile_functions* functions, int fd, SF_INFO* info);

}  // namespace tool

#endif

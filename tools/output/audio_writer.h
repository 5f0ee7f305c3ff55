// SPDX-License-Identifier: BSD-2-Clause
// The decoded PCM as a file: WAV, FLAC or AIFF through libsndfile, or raw
// interleaved signed 16-bit little-endian samples. libsndfile is loaded only
// when one of its formats is written, so that a raw decode does not pay for
// loading it and the codec libraries it brings along. Where the tool writes
// WAV files itself (Windows), they have the header libsndfile gives them.
//
// A regular file (new, or existing and writable by the user) is written to a
// temporary file beside it that becomes the output only when commit() is
// reached: a failed decode leaves the output as it was. A symbolic link is
// followed to its target, which is treated the same way. Standard output and
// an output that exists and is no regular file (a device, a FIFO) are written
// in place: raw PCM streams out as it comes; the audio file formats, whose
// headers are completed at the end, are made in the temporary folder and
// copied out when complete.
#ifndef RO3DIZOREV_TOOL_AUDIO_WRITER_H
#define RO3DIZOREV_TOOL_AUDIO_WRITER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "output/sndfile_api.h"

namespace tool {

enum class output_format { wav, flac, aiff, raw };

// "wav", "flac", "aiff", "raw"; false for any other name.
bool output_format_from_name(const std::string& name, output_format* format);
// From the file name's extension; WAV when it names no format.
output_format output_format_from_path(const std::string& path);
// Whether the name has no extension or one of the formats'.
bool output_format_known_from_path(const std::string& path);
const char* output_format_extension(output_format format);

struct audio_writer {
    // `path` "-" is standard output. The temporary file is made at once, so
    // that an output that cannot be written fails before any decoding.
    audio_writer(const std::string& path, output_format format);
    ~audio_writer();
    audio_writer(const audio_writer&) = delete;
    audio_writer& operator=(const audio_writer&) = delete;

    void start(int sample_rate, int channels);
    void write(const int16_t* samples, size_t count);  // interleaved
    // Completes the file and puts it in place.
    void commit();

    std::string name;  // how messages name the output

private:
    void write_bytes(int fd, const uint8_t* bytes, size_t size);
    void write_pending();

    static constexpr size_t raw_write_size = 1 << 20;
    static constexpr size_t raw_direct_size = 1 << 16;  // bytes: written without gathering

    void open_temporary(const std::string& pattern);
    void finish_in_place();

    output_format format_;
    std::string target_;      // the regular file the temporary file becomes; empty when written in place
    std::string temp_path_;
    int out_fd_ = -1;         // written in place: standard output or the opened output
    bool owns_out_fd_ = false;
    int fd_ = -1;             // where the bytes go now: the temporary file or out_fd_
    const sndfile_functions* sndfile_ = nullptr;  // once loaded
    SNDFILE* file_ = nullptr;
    int channels_ = 0;
    int sample_rate_ = 0;
    bool own_wav_ = false;    // a WAV file the tool writes itself: its header, then the PCM as raw output
    uint64_t written_ = 0;    // bytes written into fd_, that header's included
    std::unique_ptr<uint8_t[]> raw_pending_;  // raw output gathered for one write
    size_t raw_fill_ = 0;               // bytes of it not yet written
};

}  // namespace tool

#endif

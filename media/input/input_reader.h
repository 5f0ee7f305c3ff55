// SPDX-License-Identifier: BSD-2-Clause
// The front end's input: a named file or standard input, bytes in memory,
// or a reading function of the caller's; read front to back in pieces, never
// seeking, so that pipes work like files. The one exception is libavformat
// reading a named regular file or bytes in memory, where the index of an MP4
// file may follow the media data it describes.
#ifndef RO3DIZOREV_MEDIA_INPUT_READER_H
#define RO3DIZOREV_MEDIA_INPUT_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace media {

// Up to `capacity` bytes into `bytes`: how many, 0 only at the end, or -1
// with a reason for a failure.
using read_function = std::function<long(uint8_t* bytes, size_t capacity, std::string* why)>;

struct input_reader {
    // "-" is standard input. Fails with "cannot read" when the file cannot be opened.
    explicit input_reader(const std::string& path);
    // `size` bytes at `bytes`, which must outlive the reader.
    input_reader(const uint8_t* bytes, size_t size, const std::string& input_name);
    // Bytes from `read`, a pipe's way.
    input_reader(read_function read, const std::string& input_name);
    ~input_reader();
    input_reader(const input_reader&) = delete;
    input_reader& operator=(const input_reader&) = delete;

    // Up to `capacity` bytes; 0 only at the end of the input.
    size_t read(uint8_t* bytes, size_t capacity);

    // Fills `bytes` with up to `size` bytes from the start of the input; the
    // next read() calls deliver them again first.
    void peek(std::vector<uint8_t>* bytes, size_t size);

    // Whether seek() may be used: a named regular file, or bytes in memory.
    bool seekable() const { return (owns_fd_ && total_bytes >= 0) || in_memory_; }
    // The next read() delivers the byte at `offset` on. Only where seekable().
    void seek(uint64_t offset);

    std::string name;         // how messages name the input
    int64_t total_bytes = -1; // the size of a regular file, -1 when unknown
    uint64_t bytes_read = 0;  // how far reading has come: after a seek, the offset sought and what was read since

private:
    size_t read_file(uint8_t* bytes, size_t capacity);

    int fd_ = -1;
    bool owns_fd_ = false;
    bool in_memory_ = false;
    const uint8_t* memory_ = nullptr;  // bytes in memory, total_bytes of them
    uint64_t memory_pos_ = 0;
    read_function read_;               // the caller's reading function
    std::vector<uint8_t> peeked_;
    size_t peeked_pos_ = 0;
};

}  // namespace media

#endif

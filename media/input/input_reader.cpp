// SPDX-License-Identifier: BSD-2-Clause
#include "input/input_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "system/system.h"
#include "refusal.h"

namespace media {

// Delivers an input's bytes from a descriptor, a block of memory or a callback, as the constructor
// used decides. read_file() takes bytes straight from that source and refuses the input on
// failure; read() hands out what peek() held back before it turns to the source, and counts what
// it delivers. seek() drops the held bytes, since they belong to the old position.
input_reader::input_reader(const std::string& path)
{
    if (path == "-") {
        name = "standard input";
        // owns_fd_ stays false here, so the destructor leaves descriptor 0 open and seekable() is
        // false even for a redirected file.
        fd_ = 0;
    } else {
        name = path;
        fd_ = platform::open_for_reading(path);
        if (fd_ < 0)
            refuse_in(refusal_kind::unreadable, name, with_errno("cannot read"));
        owns_fd_ = true;
    }
    platform::file_kind kind;
    platform::describe(fd_, &kind, &total_bytes);
    if (kind == platform::file_kind::directory)
        refuse_in(refusal_kind::unreadable, name, "cannot read: it is a directory");
}

input_reader::input_reader(const uint8_t* bytes, size_t size, const std::string& input_name)
    : name(input_name), total_bytes(static_cast<int64_t>(size)), in_memory_(true), memory_(bytes)
{
}

input_reader::input_reader(read_function read, const std::string& input_name) : name(input_name), read_(std::move(read))
{
}

input_reader::~input_reader()
{
    if (owns_fd_)
        platform::close_file(fd_);
}

size_t input_reader::read_file(uint8_t* bytes, size_t capacity)
{
    if (in_memory_) {
        // memory_pos_ never passes total_bytes, so the subtraction cannot wrap: at 8 of 10 bytes,
        // a capacity of 4 gives 2, then 0 for the end.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(capacity, static_cast<uint64_t>(total_bytes) - memory_pos_));
        if (n > 0)
            std::memcpy(bytes, memory_ + memory_pos_, n);
        memory_pos_ += n;
        return n;
    }
    if (read_) {
        std::string why;
        const long n = read_(bytes, capacity, &why);
        if (n < 0 || static_cast<unsigned long>(n) > capacity)
            refuse_in(refusal_kind::unreadable, name, "cannot read" + (why.empty() ? std::string() : ": " + why));
        return static_cast<size_t>(n);
    }
    const long n = platform::read_some(fd_, bytes, capacity);
    if (n < 0)
        refuse_in(refusal_kind::unreadable, name, with_errno("cannot read"));
    return static_cast<size_t>(n);
}

size_t input_reader::read(uint8_t* bytes, size_t capacity)
{
    size_t n;
    if (peeked_pos_ < peeked_.size()) {
        // Held bytes are not topped up from the source: with 6 left, a request for 100 returns 6,
        // so a short count is not the end.
        n = std::min(capacity, peeked_.size() - peeked_pos_);
        std::memcpy(bytes, peeked_.data() + peeked_pos_, n);
        peeked_pos_ += n;
    } else {
        n = read_file(bytes, capacity);
    }
    bytes_read += n;
    return n;
}

void input_reader::seek(uint64_t offset)
{
    peeked_.clear();
    peeked_pos_ = 0;
    if (in_memory_)
        memory_pos_ = std::min<uint64_t>(offset, static_cast<uint64_t>(total_bytes));
    else if (!platform::seek_to(fd_, offset))
        refuse_in(refusal_kind::unreadable, name, with_errno("cannot read"));
    bytes_read = offset;
}

void input_reader::peek(std::vector<uint8_t>* bytes, size_t size)
{
    // Only used before the first read.
    while (peeked_.size() < size) {
        const size_t have = peeked_.size();
        // Room for the whole request is made first, then cut to what arrived; a source giving 6 of
        // 10 bytes is asked for 4 more.
        peeked_.resize(size);
        const size_t n = read_file(peeked_.data() + have, size - have);
        peeked_.resize(have + n);
        if (n == 0)
            break;
    }
    bytes->assign(peeked_.begin(), peeked_.begin() + static_cast<std::ptrdiff_t>(std::min(size, peeked_.size())));
}

}  // namespace media

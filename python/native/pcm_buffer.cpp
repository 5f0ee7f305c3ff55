// SPDX-License-Identifier: BSD-2-Clause
#include "pcm_buffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace python_binding {

namespace {

// The largest capacity kept on the heap; a buffer of exactly this size still uses realloc.
constexpr size_t heap_limit = 1 << 20;
constexpr size_t huge_page = 2 << 20;

// Next multiple of unit: 5 bytes in units of 4 give (5 + 3) / 4 * 4 = 8.
size_t rounded_up(size_t bytes, size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

}  // namespace

void release_pcm_memory(pcm_memory memory)
{
    if (memory.mapped_bytes)
        munmap(memory.data, memory.mapped_bytes);
    else
        std::free(memory.data);
}

pcm_buffer::pcm_buffer(sample_format format) : format_(format)
{
}

pcm_buffer::~pcm_buffer()
{
    release_pcm_memory(memory_);
}

// Grows by doubling from 4096 bytes, so many small appends cause few moves: a first request for
// 5000 bytes gives 8192. Once mapped, a buffer stays mapped until take().
void pcm_buffer::reserve(size_t bytes)
{
    if (bytes <= capacity_)
        return;
    size_t grown = capacity_ < 4096 ? 4096 : capacity_;
    while (grown < bytes)
        grown *= 2;
    if (grown <= heap_limit) {
        // Kept in p until checked: on failure the old block is still valid and memory_ still owns
        // it.
        void* p = std::realloc(memory_.data, grown);
        if (!p)
            throw std::bad_alloc();
        memory_.data = p;
        capacity_ = grown;
        return;
    }
    grown = rounded_up(grown, huge_page);
    void* p;
    if (memory_.mapped_bytes) {
        p = mremap(memory_.data, memory_.mapped_bytes, grown, MREMAP_MAYMOVE);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
    } else {
        p = mmap(nullptr, grown, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        // Crossing from heap to mapping happens once per collection, and only the samples stored
        // so far are copied, not the whole capacity.
        if (memory_.data) {
            std::memcpy(p, memory_.data, samples_ * sample_bytes(format_));
            std::free(memory_.data);
        }
    }
#ifdef MADV_HUGEPAGE
    madvise(p, grown, MADV_HUGEPAGE);  // advice only: where refused, normal pages serve
#endif
    memory_.data = p;
    memory_.mapped_bytes = grown;
    capacity_ = grown;
}

void pcm_buffer::append(const int16_t* samples, size_t count)
{
    const size_t size = sample_bytes(format_);
    reserve((samples_ + count) * size);
    // The address is worked out after reserve(), which may have moved the memory.
    convert_samples(samples, count, format_, static_cast<char*>(memory_.data) + samples_ * size);
    samples_ += count;
}

pcm_memory pcm_buffer::take()
{
    pcm_memory m = memory_;
    // Forgetting the pointer hands over ownership; otherwise the destructor would free memory the
    // caller now holds.
    memory_ = pcm_memory();
    capacity_ = 0;
    samples_ = 0;
    return m;
}

}  // namespace python_binding

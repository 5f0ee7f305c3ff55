// SPDX-License-Identifier: BSD-2-Clause
// PCM of unknown length collected in memory that a numpy array then takes
// over as it is, without a copy. Small buffers (the output of one push of a
// live feed) live on the heap; from 1 MiB on they are mappings of their own,
// grown in place by the kernel (mremap moves pages, not bytes) and backed
// by huge pages where the system gives them, so that the decoder's samples
// are written once, where the array will hold them.
#ifndef RO3DIZOREV_PYTHON_PCM_BUFFER_H
#define RO3DIZOREV_PYTHON_PCM_BUFFER_H

#include <cstddef>
#include <cstdint>

#include "sample_format.h"

namespace python_binding {

// Memory given up by a buffer; release_pcm_memory() frees it.
struct pcm_memory {
    void* data = nullptr;
    size_t mapped_bytes = 0;  // 0: heap memory
};

void release_pcm_memory(pcm_memory memory);

class pcm_buffer {
public:
    explicit pcm_buffer(sample_format format);
    ~pcm_buffer();
    pcm_buffer(const pcm_buffer&) = delete;
    pcm_buffer& operator=(const pcm_buffer&) = delete;

    // Appends `count` samples in the buffer's format. Throws std::bad_alloc
    // when memory runs out.
    void append(const int16_t* samples, size_t count);

    sample_format format() const { return format_; }
    size_t samples() const { return samples_; }

    // Gives up the memory, which holds samples() samples; the buffer is then
    // empty again.
    pcm_memory take();

private:
    void reserve(size_t bytes);

    sample_format format_;
    pcm_memory memory_;
    size_t capacity_ = 0;  // bytes
    size_t samples_ = 0;
};

}  // namespace python_binding

#endif

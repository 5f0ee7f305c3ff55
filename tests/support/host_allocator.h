// SPDX-License-Identifier: BSD-2-Clause
// A host's allocator for the decoder's creation with a lookup
// (open_VADIdu_Audio_stream_ex), recording what is asked of it: the names
// looked up, each allocation with its size and block, each release. What it
// gives is set per test; one is installed at a time.
#ifndef RO3DIZOREV_HOST_ALLOCATOR_H
#define RO3DIZOREV_HOST_ALLOCATOR_H

#include <cstdint>
#include <string>
#include <vector>

#include "ro3dizorev.h"

namespace testing_support {

struct host_allocator {
    bool give_malloc = true;
    bool give_free = true;
    bool fail = false;                 // allocations return null
    std::vector<std::string> asked;    // names looked up, in order
    int allocations = 0;
    uint32_t allocated_size = 0;       // of the last allocation
    void* allocated = nullptr;         // the last block allocated
    int releases = 0;
    void* released = nullptr;          // the last block released

    // Installs it for host_allocator_lookup while it lives.
    host_allocator();
    ~host_allocator();
    host_allocator(const host_allocator&) = delete;
    host_allocator& operator=(const host_allocator&) = delete;
};

// The lookup a host hands the decoder: "malloc" and "free" of the installed allocator.
audio_function RO3DIZOREV_CALL host_allocator_lookup(const char* name);

// The allocator's own functions, for comparisons with what the decoder keeps.
void* RO3DIZOREV_CALL host_allocator_malloc(uint32_t byte_count);
void RO3DIZOREV_CALL host_allocator_free(void* block);

}  // namespace testing_support

#endif

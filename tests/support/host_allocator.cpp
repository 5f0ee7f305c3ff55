// SPDX-License-Identifier: BSD-2-Clause
#include "support/host_allocator.h"

#include <cstdlib>
#include <cstring>

namespace testing_support {

namespace {

host_allocator* installed = nullptr;

}  // namespace

host_allocator::host_allocator()
{
    installed = this;
}

host_allocator::~host_allocator()
{
    if (installed == this)
        installed = nullptr;
}

void* RO3DIZOREV_CALL host_allocator_malloc(uint32_t n)
{
    host_allocator* a = installed;
    ++a->allocations;
    a->allocated_size = n;
    a->allocated = a->fail ? nullptr : std::malloc(n);
    return a->allocated;
}

void RO3DIZOREV_CALL host_allocator_free(void* p)
{
    host_allocator* a = installed;
    ++a->releases;
    a->released = p;
    std::free(p);
}

audio_function RO3DIZOREV_CALL host_allocator_lookup(const char* name)
{
    host_allocator* a = installed;
    a->asked.emplace_back(name);
    if (a->give_malloc && std::strcmp(name, "malloc") == 0)
        return reinterpret_cast<audio_function>(host_allocator_malloc);
    if (a->give_free && std::strcmp(name, "free") == 0)
        return reinterpret_cast<audio_function>(host_allocator_free);
    return nullptr;
}

}  // namespace testing_support

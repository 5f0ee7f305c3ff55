// SPDX-License-Identifier: BSD-2-Clause
// What the fast paths must not cost: a decoder object under 64 KiB, and no
// allocation at all once the object exists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "interface/audio_stream.h"
#include "code_path/code_path.h"
#include "host/host_loop.h"
#include "code_path/code_path_choice.h"
#include "support/encoder_streams.h"
#include "support/host_loop.h"
#include "support/test_files.h"

using namespace testing_support;

#if defined(__SANITIZE_ADDRESS__)
#define RO3DIZOREV_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RO3DIZOREV_COUNTS_ALLOCATIONS 0
#endif
#endif
#if !defined(RO3DIZOREV_COUNTS_ALLOCATIONS) && defined(__GLIBC__)
#define RO3DIZOREV_COUNTS_ALLOCATIONS 1
#endif
#if !defined(RO3DIZOREV_COUNTS_ALLOCATIONS)
#define RO3DIZOREV_COUNTS_ALLOCATIONS 0
#endif

#if RO3DIZOREV_COUNTS_ALLOCATIONS
// The program's own malloc family, counting while a test asks it to; the
// library, linked statically into this program, allocates through them.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {
bool counting = false;
int allocations = 0;
}  // namespace

extern "C" void* malloc(size_t n)
{
    if (counting)
        ++allocations;
    return __libc_malloc(n);
}

extern "C" void* calloc(size_t n, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc(n, size);
}

extern "C" void* realloc(void* p, size_t n)
{
    if (counting)
        ++allocations;
    return __libc_realloc(p, n);
}

extern "C" void free(void* p)
{
    __libc_free(p);
}
#endif

namespace {

TEST(DecoderObject, StaysUnder64KiB)
{
    EXPECT_LT(sizeof(audio_stream), 65536u);
}

// Creation takes one block; after that, on every available path, nothing
// is allocated from the first get_audio_samples to the last flush.
TEST(DecoderObject, CreationAllocatesOneBlockAndDecodingNothing)
{
#if !RO3DIZOREV_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "allocations are counted only in builds without AddressSanitizer, on glibc";
#else
    SKIP_WITHOUT_CONFORMANCE();
    std::vector<std::vector<uint8_t>> streams;
    for (const conformance_stream& cs : conformance_streams())
        streams.push_back(read_conformance_stream(cs));
    for (int32_t p = 0; p < code_path_count; ++p) {
        const code_path path = static_cast<code_path>(p);
        if (!code_path_available(path))
            continue;
        code_path_choice choice(path);
        for (const std::vector<uint8_t>& stream : streams) {
            counting = true;
            allocations = 0;
            audio_stream* s = open_VADIdu_Audio_stream();
            counting = false;
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(allocations, 1) << "creation";
            ASSERT_EQ(init_audio_decoder(s, stream.data(), static_cast<uint32_t>(stream.size())), 0);
            std::vector<int16_t> pcm(4608);
            auto call = [s, &pcm](const uint8_t* bytes, uint32_t count) {
                return host_loop::step(s, pcm.data(), static_cast<uint32_t>(pcm.size() * 2), bytes, count);
            };
            counting = true;
            allocations = 0;
            host_loop::feed(stream.data(), stream.size(), [] { return 700; }, call, host_loop::feed_end::stream, 1000);
            host_loop::flush(call, 1000);
            counting = false;
            EXPECT_EQ(allocations, 0) << code_path_name(path);
            free_audio_decoder(s);
        }
    }
#endif
}

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
// Decoders created, used and released on many threads at once: each thread
// decodes streams of its own in pieces of its own sizes, while other threads
// keep creating and releasing decoders (every creation asks for the shared
// tables). Each thread gets exactly the PCM of decoding alone. Run under
// ThreadSanitizer by the thread stage, and in every other build.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "ro3dizorev.h"
#include "support/encoder_streams.h"
#include "support/host_loop.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

// Gathers whatever the machine offers. The list is empty when there are neither conformance
// streams nor an encoder, and the caller must check for that before taking an index modulo its
// size.
std::vector<std::vector<uint8_t>> test_streams()
{
    std::vector<std::vector<uint8_t>> streams;
    if (!conformance_dir().empty())
        for (const conformance_stream& cs : conformance_streams())
            streams.push_back(read_conformance_stream(cs));
    if (have_encoder()) {
        for (char mode : {'j', 'm'}) {
            encoder_options o;
            o.mode = mode;
            o.channels = mode == 'm' ? 1 : 2;
            o.bitrate = mode == 'm' ? 96 : 224;
            o.crc = mode == 'j';
            o.seconds = 0.5;
            streams.push_back(encoder_stream(o));
        }
    }
    return streams;
}

// Lets every thread start at the same moment.
struct start_line {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;

    // The predicate lets a thread that arrives after release() pass straight through, and sends
    // one that wakes without cause back to waiting.
    void wait()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this] { return open; });
    }
    void release()
    {
        {
            // The flag changes under the mutex, so a thread cannot test it, find it false and then
            // miss the notification before it sleeps.
            std::lock_guard<std::mutex> lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

void* RO3DIZOREV_CALL host_allocate(uint32_t byte_count)
{
    return std::malloc(byte_count);
}

void RO3DIZOREV_CALL host_release(void* block)
{
    std::free(block);
}

// Both functions are returned through the one generic pointer type. Any name other than malloc and
// free gives null.
audio_function RO3DIZOREV_CALL host_lookup(const char* name)
{
    if (std::strcmp(name, "malloc") == 0)
        return reinterpret_cast<audio_function>(host_allocate);
    if (std::strcmp(name, "free") == 0)
        return reinterpret_cast<audio_function>(host_release);
    return nullptr;
}

constexpr int decoding_threads = 8;
constexpr int streams_per_thread = 4;
constexpr int creating_threads = 2;

// Job numbers below 100 keep the keys distinct: thread 7, job 3 gives 704. The key + 7 used for
// the second list of sizes never equals another job's key either.
uint32_t job_key(int thread, int job)
{
    return static_cast<uint32_t>(thread * 100 + job + 1);
}

// The arguments depend only on the stream, thread and job, so the run alone later repeats the
// concurrent one with the same keys.
host_result decode_job(const std::vector<uint8_t>& stream, int thread, int job)
{
    const uint32_t key = job_key(thread, job);
    return decode_with_host_loop(stream, random_sizes(key, 1, 4000), random_sizes(key + 7, 0, 12000));
}

TEST(ConcurrentDecoders, EachThreadGetsThePcmOfDecodingAlone)
{
    const std::vector<std::vector<uint8_t>> streams = test_streams();
    if (streams.empty())
        GTEST_SKIP() << "needs the conformance streams (" << conformance_dir_tried() << ") or the encoder (twolame)";

    start_line start;
    // Set to the full count before any thread exists, so a creating thread cannot read zero before
    // the decoding has begun.
    std::atomic<int> decoding{decoding_threads};
    std::atomic<long> creations{0};
    // Sized in advance, so the outer vector never moves while threads run. Each thread appends
    // only to its own element, which needs no lock.
    std::vector<std::vector<host_result>> results(decoding_threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < decoding_threads; ++t) {
        threads.emplace_back([&, t] {
            start.wait();
            for (int j = 0; j < streams_per_thread; ++j)
                results[t].push_back(decode_job(streams[(t * streams_per_thread + j) % streams.size()], t, j));
            --decoding;
        });
    }
    for (int t = 0; t < creating_threads; ++t) {
        threads.emplace_back([&, t] {
            start.wait();
            const std::vector<uint8_t>& stream = streams[static_cast<size_t>(t) % streams.size()];
            // The body runs at least once even if all decoding has already finished, which the
            // check for creations above zero relies on.
            do {
                // The first creating thread goes through the host's allocator lookup and the other
                // through the plain constructor, so both ways of creating run beside the decoders.
                audio_stream* s = t == 0 ? open_VADIdu_Audio_stream_ex(host_lookup, nullptr, nullptr)
                                         : new_audio_decoder();
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(init_audio_decoder(s, stream.data(), static_cast<uint32_t>(stream.size())), 0);
                EXPECT_GT(get_audio_header(s)->frame_bytes, 0);
                free_audio_decoder(s);
                ++creations;
            } while (decoding.load() > 0);
        });
    }
    start.release();
    // Joining makes everything the threads wrote visible here, so the results can be read without
    // a lock.
    for (std::thread& th : threads)
        th.join();
    EXPECT_GT(creations.load(), 0);

    for (int t = 0; t < decoding_threads; ++t) {
        for (int j = 0; j < streams_per_thread; ++j) {
            const host_result alone = decode_job(streams[(t * streams_per_thread + j) % streams.size()], t, j);
            // Without this, two decodes that both failed to start could compare equal with no PCM
            // at all.
            ASSERT_TRUE(alone.started);
            EXPECT_TRUE(results[t][j].pcm == alone.pcm) << "thread " << t << ", stream " << j;
        }
    }
}

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
// The threads, lock and condition variables the parallel decoding uses:
// the standard library's where it has them, and on Windows builds whose
// compiler lacks them (the win32 thread model of mingw-w64) the same few
// operations over the Win32 ones. Either way they work with
// std::lock_guard and std::unique_lock.
#ifndef RO3DIZOREV_MEDIA_WORKER_THREADS_H
#define RO3DIZOREV_MEDIA_WORKER_THREADS_H

#include <functional>
#include <memory>
#include <mutex>

#if !defined(_WIN32) || defined(_GLIBCXX_HAS_GTHREADS)

#include <condition_variable>
#include <thread>

namespace media {

using worker_thread = std::thread;
using worker_mutex = std::mutex;
using worker_condition = std::condition_variable;

}  // namespace media

#else

#define RO3DIZOREV_MEDIA_WIN32_WORKERS 1

namespace media {

// A Win32 slim reader/writer lock, taken exclusively.
class worker_mutex {
public:
    worker_mutex() = default;
    worker_mutex(const worker_mutex&) = delete;
    worker_mutex& operator=(const worker_mutex&) = delete;
    void lock();
    void unlock();

private:
    friend class worker_condition;
    void* lock_ = nullptr;  // SRWLOCK_INIT
};

class worker_condition {
public:
    worker_condition() = default;
    worker_condition(const worker_condition&) = delete;
    worker_condition& operator=(const worker_condition&) = delete;

    template <typename Predicate>
    void wait(std::unique_lock<worker_mutex>& lock, Predicate ready)
    {
        while (!ready())
            wait(lock);
    }
    void wait(std::unique_lock<worker_mutex>& lock);
    void notify_one();
    void notify_all();

private:
    void* condition_ = nullptr;  // CONDITION_VARIABLE_INIT
};

// Runs `run` on a thread of its own until join().
class worker_thread {
public:
    explicit worker_thread(std::function<void()> run);
    worker_thread(worker_thread&& other) noexcept;
    worker_thread& operator=(worker_thread&&) = delete;
    ~worker_thread();
    void join();

private:
    std::unique_ptr<std::function<void()>> run_;
    void* handle_ = nullptr;
};

}  // namespace media

#endif

#endif

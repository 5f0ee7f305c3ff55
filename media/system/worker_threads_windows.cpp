// SPDX-License-Identifier: BSD-2-Clause
#include "system/worker_threads.h"

#if defined(RO3DIZOREV_MEDIA_WIN32_WORKERS)

#include <windows.h>
#include <process.h>

#include <cstdlib>

#include "refusal.h"

namespace media {

namespace {

// The lock and condition variable are one pointer each, all zero when
// initialised, so they live in the classes' void* members.
static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK is one pointer");
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(void*), "a CONDITION_VARIABLE is one pointer");

SRWLOCK* srw(void** p)
{
    return reinterpret_cast<SRWLOCK*>(p);
}

unsigned __stdcall thread_start(void* run)
{
    (*static_cast<std::function<void()>*>(run))();
    return 0;
}

}  // namespace

void worker_mutex::lock()
{
    AcquireSRWLockExclusive(srw(&lock_));
}

void worker_mutex::unlock()
{
    ReleaseSRWLockExclusive(srw(&lock_));
}

void worker_condition::wait(std::unique_lock<worker_mutex>& lock)
{
    SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(&condition_), srw(&lock.mutex()->lock_),
                              INFINITE, 0);
}

void worker_condition::notify_one()
{
    WakeConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&condition_));
}

void worker_condition::notify_all()
{
    WakeAllConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&condition_));
}

worker_thread::worker_thread(std::function<void()> run) : run_(new std::function<void()>(std::move(run)))
{
    // _beginthreadex rather than CreateThread: the thread uses the C runtime.
    handle_ = reinterpret_cast<void*>(_beginthreadex(nullptr, 0, thread_start, run_.get(), 0, nullptr));
    if (handle_ == nullptr)
        refuse(refusal_kind::failed, "cannot start a decoding thread");
}

worker_thread::worker_thread(worker_thread&& other) noexcept : run_(std::move(other.run_)), handle_(other.handle_)
{
    other.handle_ = nullptr;
}

worker_thread::~worker_thread()
{
    // A thread still running here is a fault of the caller, as with std::thread.
    if (handle_ != nullptr)
        std::abort();
}

void worker_thread::join()
{
    WaitForSingleObject(static_cast<HANDLE>(handle_), INFINITE);
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

}  // namespace media

#endif

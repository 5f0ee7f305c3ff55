// SPDX-License-Identifier: BSD-2-Clause
#include "block_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "busy_call.h"

namespace py = pybind11;

namespace python_binding {

// Decodes on a thread of its own into a ring of samples, from which take() cuts blocks in the
// requested format. One mutex guards the ring, the flags and the pending read, and one condition
// variable announces changes to both sides. put() blocks while the ring is full, take() while it
// is empty. A read that the decoder asks for is served only inside take(), which leaves its wait
// for it.
block_reader::block_reader(std::unique_ptr<python_input> input, const media::stream_choice& choice,
                           const media::decode_settings& settings, sample_format format, size_t queue_samples)
    : input_(std::move(input)), choice_(choice), settings_(settings), format_(format),
      queue_(std::max<size_t>(queue_samples, 2))
{
    // Started in the body, once the queue and the flags that decode() uses are initialised.
    thread_ = std::thread([this] { decode(); });
}

block_reader::~block_reader()
{
    stop();
}

void block_reader::decode()
{
    media::refusal why;
    bool ok = false;
    try {
        const std::unique_ptr<media::input> in = input_->open(
            [this](uint8_t* bytes, size_t capacity, std::string* reason) {
                return read_for_decoder(bytes, capacity, reason);
            },
            &why);
        if (in) {
            media::pcm_sink sink;
            sink.started = [this](int sample_rate, int channels) {
                std::lock_guard<std::mutex> lock(mutex_);
                sample_rate_ = sample_rate;
                // A channel count above 0 is what take() waits for before it can size its array.
                channels_ = channels;
                changed_.notify_all();
            };
            sink.samples = [this](const int16_t* samples, size_t count) { put(samples, count); };
            media::decode_result result;
            ok = media::identify_container(*in, &why) &&
                 media::decode_stream(*in, choice_, settings_, sink, &result, &why);
        }
    } catch (const cancelled&) {
        // A stop unwinds to here from put() or read_for_decoder(). It is no refusal, so a later
        // take() returns an empty block instead of throwing.
        ok = true;
    } catch (const std::bad_alloc&) {
        why = media::refusal{media::refusal_kind::failed, input_->name(), "out of memory"};
    } catch (const std::exception& e) {
        why = media::refusal{media::refusal_kind::failed, input_->name(), e.what()};
    }
    // Set under one lock, so that a taker that sees finished_ also sees the matching refused_ and
    // why_.
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    refused_ = !ok;
    why_ = why;
    changed_.notify_all();
}

void block_reader::put(const int16_t* samples, size_t count)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const size_t capacity = queue_.size();
    while (count > 0) {
        changed_.wait(lock, [&] { return stopping_ || queued_ < capacity; });
        if (stopping_)
            throw cancelled();
        const size_t end = (queue_start_ + queued_) % capacity;
        // Limited by the input, the free room and the ring's physical end. With capacity 8,
        // queue_start_ 6, queued_ 1 and count 10, one sample goes to index 7, then six from index
        // 0, and the next pass waits.
        const size_t n = std::min({count, capacity - queued_, capacity - end});
        std::memcpy(&queue_[end], samples, n * sizeof(int16_t));
        queued_ += n;
        samples += n;
        count -= n;
        changed_.notify_all();
    }
}

long block_reader::read_for_decoder(uint8_t* bytes, size_t capacity, std::string* why)
{
    std::unique_lock<std::mutex> lock(mutex_);
    read_bytes_ = bytes;
    read_capacity_ = capacity;
    read_wanted_ = true;
    changed_.notify_all();
    // Once the taking thread has begun the read, it writes into `bytes`:
    // even a stop waits for its end.
    changed_.wait(lock, [&] { return !read_wanted_ || (stopping_ && !read_serving_); });
    // Still set only when a stop came before the read began. The request is withdrawn because
    // `bytes` is the caller's buffer, about to go out of use.
    if (read_wanted_) {
        read_wanted_ = false;
        throw cancelled();
    }
    *why = read_why_;
    return read_result_;
}

template <typename Ready>
void block_reader::wait_serving_reads(std::unique_lock<std::mutex>& lock, Ready ready)
{
    for (;;) {
        // Looked at before ready(), since the samples waited for may depend on this read.
        if (read_wanted_ && !read_serving_ && !stopping_) {
            read_serving_ = true;
            uint8_t* const bytes = read_bytes_;
            const size_t capacity = read_capacity_;
            // The mutex is released before the GIL is taken: a thread holding the GIL may be
            // waiting for the mutex in stop(), and neither could go on.
            lock.unlock();
            std::string why;
            long n;
            {
                py::gil_scoped_acquire gil;
                n = input_->read_file_object(bytes, capacity, &why);
            }
            lock.lock();
            read_result_ = n;
            read_why_ = why;
            read_wanted_ = false;
            read_serving_ = false;
            changed_.notify_all();
            continue;
        }
        if (ready())
            return;
        changed_.wait(lock);
    }
}

void block_reader::raise_if_refused()
{
    media::refusal why;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!refused_)
            return;
        why = why_;
    }
    throw input_->error_of(why);
}

py::array block_reader::take(size_t frames)
{
    busy_call busy(&busy_, "the blocks of this input");
    {
        py::gil_scoped_release no_gil;
        std::unique_lock<std::mutex> lock(mutex_);
        wait_serving_reads(lock, [&] { return channels_ > 0 || finished_ || stopping_; });
    }
    raise_if_refused();
    const size_t channels = static_cast<size_t>(channels_);
    const size_t wanted = channels && !stopping_ ? frames * channels : 0;
    // With no channels known, the divisor 1 avoids a division by zero and gives 0 rows.
    const py::ssize_t rows = static_cast<py::ssize_t>(wanted / std::max<size_t>(channels, 1));
    py::array block(py::dtype(sample_format_name(format_)), {rows, static_cast<py::ssize_t>(channels)});
    char* const out = static_cast<char*>(block.mutable_data());
    const size_t size = sample_bytes(format_);
    size_t filled = 0;
    {
        py::gil_scoped_release no_gil;
        std::unique_lock<std::mutex> lock(mutex_);
        const size_t capacity = queue_.size();
        while (filled < wanted) {
            wait_serving_reads(lock, [&] { return queued_ > 0 || finished_; });
            // After a normal end the ring is still drained; a refusal ends the loop at once, and
            // the samples copied so far are dropped by the throw below.
            if (refused_ || queued_ == 0)
                break;
            const size_t n = std::min({queued_, wanted - filled, capacity - queue_start_});
            convert_samples(&queue_[queue_start_], n, format_, out + filled * size);
            queue_start_ = (queue_start_ + n) % capacity;
            queued_ -= n;
            filled += n;
            changed_.notify_all();
        }
    }
    raise_if_refused();
    // The stream ended early: 4 of 6 stereo samples leave 2 of 3 rows.
    if (filled < wanted)
        return block[py::slice(0, static_cast<py::ssize_t>(filled / channels), 1)].cast<py::array>();
    return block;
}

// May run twice, from close() and then the destructor: the second call finds no joinable thread.
void block_reader::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) {
        // The decoding thread never waits for the GIL: joining with it held is safe.
        thread_.join();
    }
}

void block_reader::close()
{
    busy_call busy(&busy_, "the blocks of this input");
    py::gil_scoped_release no_gil;
    stop();
}

}  // namespace python_binding

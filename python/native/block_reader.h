// SPDX-License-Identifier: BSD-2-Clause
// A stream decoded on a thread of its own into a bounded queue of samples,
// from which the caller takes blocks: memory stays bounded whatever the
// input's length. The decoding thread never calls Python: where the input
// is a file object, it asks for bytes and the taking thread reads them
// while it waits for samples.
#ifndef RO3DIZOREV_PYTHON_BLOCK_READER_H
#define RO3DIZOREV_PYTHON_BLOCK_READER_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media.h"
#include "python_input.h"
#include "sample_format.h"

namespace python_binding {

class block_reader {
public:
    // With the GIL. Starts decoding; the queue holds at most `queue_samples`
    // samples (all channels).
    block_reader(std::unique_ptr<python_input> input, const media::stream_choice& choice,
                 const media::decode_settings& settings, sample_format format, size_t queue_samples);
    // With the GIL: stops the decoding and waits for its thread.
    ~block_reader();
    block_reader(const block_reader&) = delete;
    block_reader& operator=(const block_reader&) = delete;

    // With the GIL: the next `frames` frames as an array (frames, channels);
    // fewer only at the end of the stream, none after it. Throws
    // refusal_error where the stream cannot be decoded.
    pybind11::array take(size_t frames);

    // Once take() has returned: the stream's format.
    int sample_rate() const { return sample_rate_; }
    int channels() const { return channels_; }

    // With the GIL: stops the decoding; take() then gives nothing more.
    void close();

private:
    struct cancelled {};

    void decode();
    void put(const int16_t* samples, size_t count);
    long read_for_decoder(uint8_t* bytes, size_t capacity, std::string* why);
    // With the lock held and the GIL released: waits until `ready`, reading
    // the file object meanwhile when the decoder asks for bytes.
    template <typename Ready>
    void wait_serving_reads(std::unique_lock<std::mutex>& lock, Ready ready);
    void raise_if_refused();
    void stop();

    std::unique_ptr<python_input> input_;
    media::stream_choice choice_;
    media::decode_settings settings_;
    sample_format format_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int16_t> queue_;  // a ring
    size_t queue_start_ = 0;
    size_t queued_ = 0;
    int sample_rate_ = 0;
    int channels_ = 0;
    bool finished_ = false;       // the decoding has ended
    bool refused_ = false;
    media::refusal why_;
    bool stopping_ = false;
    bool busy_ = false;           // take() or close() runs (on a thread of Python's, with the GIL)
    // A read of the file object asked for by the decoding thread.
    uint8_t* read_bytes_ = nullptr;
    size_t read_capacity_ = 0;
    bool read_wanted_ = false;
    bool read_serving_ = false;   // the taking thread is reading it
    long read_result_ = 0;
    std::string read_why_;

    std::thread thread_;
};

}  // namespace python_binding

#endif

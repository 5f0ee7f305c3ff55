// SPDX-License-Identifier: BSD-2-Clause
#include "decode/parallel_parts.h"

#include <algorithm>
#include <exception>

#include "decode/stop_decoder.h"

#include "system/worker_threads.h"

namespace media {

struct part_job {
    stream_buffer bytes;                // from `from` on
    std::deque<decoder_stop> stops;
    std::deque<scanned_frame> frames;
    uint64_t from = 0;                  // where its decoder starts
    uint64_t discard = 0;               // output samples of the warm-up frames, dropped
    bool last = false;                  // it runs to the end of the stream
    std::vector<int16_t> pcm;           // its output
    bool done = false;
    std::exception_ptr error;
    std::unique_ptr<stop_decoder> in_place;  // decoded on the calling thread as it comes
};

namespace {

// Stream bytes kept behind the last one taken, for the warm-up of a part
// start still to come: two frames of the longest kind.
constexpr uint64_t warm_up_reach = 8 << 10;

// The samples of `job` after its warm-up, to `out`.
std::function<void(const int16_t*, size_t)> after_warm_up(part_job* job,
                                                          std::function<void(const int16_t*, size_t)> out)
{
    return [job, out](const int16_t* s, size_t n) {
        const size_t skip = static_cast<size_t>(std::min<uint64_t>(job->discard, n));
        job->discard -= skip;
        if (n > skip)
            out(s + skip, n - skip);
    };
}

}  // namespace


struct part_workers {
    part_workers(int count, std::function<void(part_job&)> run) : run_(std::move(run))
    {
        for (int i = 0; i < count; ++i)
            threads_.emplace_back([this] { work(); });
    }

    ~part_workers()
    {
        {
            std::lock_guard<worker_mutex> lock(mutex_);
            stopping_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        for (worker_thread& t : threads_)
            t.join();
    }

    void push(part_job* job)
    {
        {
            std::lock_guard<worker_mutex> lock(mutex_);
            queue_.push_back(job);
        }
        wake_.notify_one();
    }

    bool is_done(const part_job& job)
    {
        std::lock_guard<worker_mutex> lock(mutex_);
        return job.done;
    }

    void wait(const part_job& job)
    {
        std::unique_lock<worker_mutex> lock(mutex_);
        finished_.wait(lock, [&] { return job.done; });
    }

private:
    void work()
    {
        for (;;) {
            part_job* job;
            {
                std::unique_lock<worker_mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_)
                    return;
                job = queue_.front();
                queue_.pop_front();
            }
            try {
                run_(*job);
            } catch (...) {
                job->error = std::current_exception();
            }
            {
                std::lock_guard<worker_mutex> lock(mutex_);
                job->done = true;
            }
            finished_.notify_all();
        }
    }

    std::function<void(part_job&)> run_;
    worker_mutex mutex_;
    worker_condition wake_;
    worker_condition finished_;
    std::deque<part_job*> queue_;
    bool stopping_ = false;
    std::vector<worker_thread> threads_;
};


parallel_parts::parallel_parts(int threads, const frame_header& first, int channels, uint64_t start,
                               std::vector<uint8_t> probe, uint64_t call_bytes, uint64_t part_frames,
                               std::function<void(const int16_t*, size_t)> pcm)
    : threads_(threads), first_(first), start_(start), probe_(std::move(probe)), call_bytes_(call_bytes),
      part_frames_(part_frames), channels_(channels), pcm_(std::move(pcm)), copied_to_(start)
{
    current_.reset(new part_job);
    current_->from = start;
    current_->bytes.restart_at(start);
    workers_.reset(new part_workers(threads, [this](part_job& job) { run(job); }));
}

parallel_parts::~parallel_parts()
{
    // The workers end, the parts they decode done, before the parts go.
    workers_.reset();
}

uint64_t parallel_parts::needed_from() const
{
    return copied_to_ - std::min(copied_to_ - start_, warm_up_reach);
}

void parallel_parts::copy_to(const stream_buffer& stream, uint64_t to)
{
    if (to <= copied_to_)
        return;
    part_job& job = *current_;
    stream.for_each_run(copied_to_, to,
                        [&](const uint8_t* b, size_t n, uint64_t offset) { job.bytes.append(b, n, offset); });
    copied_to_ = to;
}

void parallel_parts::move_frames(std::deque<scanned_frame>& frames, uint64_t before)
{
    while (!frames.empty() && frames.front().at < before) {
        current_->frames.push_back(frames.front());
        frames.pop_front();
    }
}

// The part that starts at the part start `s`: its warm-up frames and their
// bytes, and `s` itself, where its decoder's first call ends. Null where the
// warm-up is not all at hand: the stream then goes on in the same part.
std::unique_ptr<part_job> parallel_parts::next_part(const stream_buffer& stream, const decoder_stop& s)
{
    const part_job& job = *current_;
    if (s.warm_up < stream.begin() || s.warm_up < job.from)
        return nullptr;
    std::unique_ptr<part_job> next(new part_job);
    next->from = s.warm_up;
    if (!spare_bytes_.empty()) {
        next->bytes = std::move(spare_bytes_.back());
        spare_bytes_.pop_back();
    }
    next->bytes.restart_at(s.warm_up);
    stream.for_each_run(s.warm_up, s.at,
                        [&](const uint8_t* b, size_t n, uint64_t offset) { next->bytes.append(b, n, offset); });
    for (const scanned_frame& f : job.frames) {
        if (f.at < s.warm_up)
            continue;
        if (f.channels != channels_)
            return nullptr;
        next->frames.push_back(f);
        next->discard += static_cast<uint64_t>(f.samples_per_frame) * static_cast<uint64_t>(f.channels);
    }
    if (next->frames.size() != static_cast<size_t>(first_.layer == 1 ? 2 : 1))
        return nullptr;
    next->stops.push_back(s);
    if (!spare_pcm_.empty()) {
        next->pcm = std::move(spare_pcm_.back());
        spare_pcm_.pop_back();
    }
    return next;
}

void parallel_parts::take(const stream_buffer& stream, frame_scanner& scanner, bool at_end)
{
    const uint64_t limit = scanner.position();
    const size_t most_frames = static_cast<size_t>(4 * part_frames_ + 8);
    // Room for the longest frames of the layer (Layer I: 672 bytes, Layer II: 1729).
    const uint64_t most_bytes = static_cast<uint64_t>(most_frames) * (first_.layer == 1 ? 768 : 2048);
    while (!scanner.stops.empty() && scanner.stops.front().at <= limit) {
        const decoder_stop s = scanner.stops.front();
        scanner.stops.pop_front();
        copy_to(stream, s.at);
        // The frame whose header word ends at a part start is the next part's.
        move_frames(scanner.frames, s.part ? s.at - 4 : s.at);
        std::unique_ptr<part_job> next;
        if (s.part)
            next = next_part(stream, s);
        current_->stops.push_back(s);
        if (current_->in_place)
            decode_in_place();
        if (next) {
            if (current_->in_place)
                current_->in_place->drain();
            else
                submit();
            current_ = std::move(next);
        } else if (!current_->in_place &&
                   (current_->frames.size() > most_frames || current_->bytes.size() > most_bytes)) {
            start_in_place();
        }
    }
    if (!at_end)
        return;
    copy_to(stream, stream.end());
    move_frames(scanner.frames, UINT64_MAX);
    current_->last = true;
    if (current_->in_place) {
        decode_in_place();
        current_->in_place->finish();
    } else {
        submit();
    }
    current_.reset();
    write_ready(true);
}

void parallel_parts::run(part_job& job) const
{
    job.pcm.reserve(static_cast<size_t>(job.frames.size() * static_cast<size_t>(first_.samples_per_frame) *
                                        static_cast<size_t>(channels_)));
    stop_decoder d(job.bytes, job.stops, job.frames, first_, call_bytes_, probe_.data(), probe_.size(), job.from,
                   after_warm_up(&job, [&job](const int16_t* s, size_t n) { job.pcm.insert(job.pcm.end(), s, s + n); }));
    d.decode_stops(UINT64_MAX);
    if (job.last)
        d.finish();
    else
        d.drain();
    job.stops.clear();
    job.frames.clear();
}

void parallel_parts::submit()
{
    under_way_.push_back(std::move(current_));
    workers_->push(under_way_.back().get());
    write_ready(false);
}

// A long stretch without a part start: once the parts before it are written,
// it is decoded here as it comes.
void parallel_parts::start_in_place()
{
    write_ready(true);
    part_job& job = *current_;
    job.in_place.reset(new stop_decoder(job.bytes, job.stops, job.frames, first_, call_bytes_, probe_.data(),
                                        probe_.size(), job.from, after_warm_up(&job, pcm_)));
    decode_in_place();
}

void parallel_parts::decode_in_place()
{
    part_job& job = *current_;
    job.in_place->decode_stops(UINT64_MAX);
    job.bytes.drop_before(std::min(job.in_place->decoded_to(), copied_to_));
}

// Hands on the samples of the parts done, in order; waits for the oldest
// while more than two parts per thread are under way, or for all of them.
void parallel_parts::write_ready(bool wait_all)
{
    const size_t most = 2 * static_cast<size_t>(threads_);
    while (!under_way_.empty()) {
        part_job& job = *under_way_.front();
        if (!workers_->is_done(job)) {
            if (!wait_all && under_way_.size() <= most)
                return;
            workers_->wait(job);
        }
        if (job.error)
            std::rethrow_exception(job.error);
        if (!job.pcm.empty())
            pcm_(job.pcm.data(), job.pcm.size());
        // Never more buffers than parts under way at the most.
        if (spare_pcm_.size() <= most) {
            job.pcm.clear();
            spare_pcm_.push_back(std::move(job.pcm));
            spare_bytes_.push_back(std::move(job.bytes));
        }
        under_way_.pop_front();
    }
}

}  // namespace media

// SPDX-License-Identifier: BSD-2-Clause
#include "decode/stream_host.h"

#include <algorithm>

#include "refusal.h"

namespace media {

namespace {

// The library's probe needs no more than the first header and a little after it.
constexpr size_t probe_bytes = 4096;

}  // namespace

stream_host::stream_host(std::function<void(const stream_host&)> started,
                         std::function<void(const int16_t*, size_t)> pcm, host_pacing pacing)
    : started_(std::move(started)), pcm_(std::move(pcm)), pacing_(pacing)
{
}

stream_host::~stream_host() = default;

void stream_host::piece(const uint8_t* bytes, size_t size, uint64_t input_offset)
{
    if (state != stream_state::searching && state != stream_state::decoding)
        return;
    held_.append(bytes, size, input_offset);
    if (held_.size() <= pacing_.held_back)
        return;
    release(held_.size() - pacing_.held_back);
    advance(false);
}

void stream_host::finish()
{
    if (state != stream_state::searching && state != stream_state::decoding)
        return;
    release(held_.size());
    strip_end_tags(state == stream_state::searching ? start_.position()
                                                    : std::max(scanner->position(), decoder_ ? decoder_->decoded_to() : 0));
    advance(true);
}

// Moves the oldest held bytes on into the stream, less what is left of a
// tag being cut out.
void stream_host::release(size_t size)
{
    const size_t skipped = static_cast<size_t>(std::min<uint64_t>(skip_, size));
    held_.drop_before(held_.begin() + skipped);
    skip_ -= skipped;
    held_.move_front(size - skipped, stream_);
}

void stream_host::advance(bool at_end)
{
    for (;;) {
        if (state == stream_state::searching) {
            if (!search(at_end))
                break;
        } else if (state == stream_state::decoding) {
            if (!scan(at_end))
                break;
        } else {
            break;
        }
    }
    if (state != stream_state::decoding)
        return;
    if (parts_) {
        parts_->take(stream_, *scanner, at_end);
        if (at_end)
            complete_last_frame();
        stream_.drop_before(std::min(parts_->needed_from(), scanner->position()));
        return;
    }
    decoder_->decode_stops(scanner->position());
    if (at_end) {
        decoder_->finish();
        complete_last_frame();
    }
    stream_.drop_before(std::min(decoder_->decoded_to(), scanner->position()));
}

// True when the search should go on: a tag was cut out or the start found.
bool stream_host::search(bool at_end)
{
    const start_stop s = start_.search(stream_.data(stream_.begin()), stream_.begin(), stream_.size(), at_end);
    switch (s.kind) {
    case start_stop::waiting:
        stream_.drop_before(start_.keep_from());
        if (at_end)
            state = stream_state::no_frame;
        return false;
    case start_stop::tag:
        cut_tag(s.at, s.length);
        return true;
    case start_stop::found:
        start_at(s.at, s.header);
        return true;
    }
    return false;
}

// True when the walk should go on: a tag was cut out.
bool stream_host::scan(bool at_end)
{
    const scan_stop s = scanner->scan(stream_.data(stream_.begin()), stream_.begin(), stream_.size(), at_end);
    note_muted_offsets();
    if (s.kind != scan_stop::tag)
        return false;
    cut_tag(s.at, s.length);
    return true;
}

void stream_host::cut_tag(uint64_t at, uint64_t length)
{
    skip_ += stream_.cut(at, length);
}

// Tags that end where the input ends, recognised by their end; the bytes
// before `from` have been walked already and stay. Such a tag may claim any
// size: the run of frames that carries the stream on from `from` stays
// audio, and a tag that claims part of it is taken to begin after it.
void stream_host::strip_end_tags(uint64_t from)
{
    const uint64_t audio_end =
        from + frame_run_end(stream_.data(from), static_cast<size_t>(stream_.end() - from), 0);
    for (;;) {
        const uint64_t n = stream_.end() - from;
        const tag_match t = tag_ending_at(stream_.data(from), static_cast<size_t>(n));
        if (t.status != tag_match::found)
            return;
        const uint64_t claimed_from = t.length >= n ? from : stream_.end() - t.length;
        const uint64_t tag_from = std::max(claimed_from, audio_end);
        if (tag_from < stream_.end())
            stream_.cut(tag_from, stream_.end() - tag_from);
        if (tag_from != claimed_from || t.length >= n)
            return;  // what comes before is no tag's
    }
}

void stream_host::start_at(uint64_t at, const frame_header& h)
{
    first = h;
    start_offset = stream_.input_offset(at);
    if (!is_decoded_kind(h)) {
        state = stream_state::refused;
        refusal = refusal_reason(h);
        stream_.drop_before(stream_.end());
        held_.drop_before(held_.end());
        return;
    }
    const size_t probe = static_cast<size_t>(std::min<uint64_t>(stream_.end() - at, probe_bytes));
    scanner.reset(new frame_scanner(h, at, pacing_.part_samples));
    decoder_.reset(new stop_decoder(stream_, scanner->stops, scanner->frames, h, pacing_.call_bytes, stream_.data(at),
                                    probe, at, [this](const int16_t* s, size_t n) { output(s, n); }));
    const audio_header* header = decoder_->header();
    sample_rate = header->sample_rate;
    channels = header->bytes_per_sample_frame / 2;
    if (pacing_.threads > 1) {
        const uint64_t part_frames = pacing_.part_samples / static_cast<uint64_t>(h.samples_per_frame) + 1;
        parts_.reset(new parallel_parts(pacing_.threads, h, channels, at,
                                        std::vector<uint8_t>(stream_.data(at), stream_.data(at) + probe),
                                        pacing_.call_bytes, part_frames,
                                        [this](const int16_t* s, size_t n) { output(s, n); }));
        decoder_.reset();
    }
    stream_.drop_before(at);
    state = stream_state::decoding;
    if (started_)
        started_(*this);
}

// The decoder outputs whole frames, and every frame comes out with the
// channel count the stream started with. Where the walk and the decoder
// disagree about a frame's channels, the samples converted may end inside a
// frame: the rest of it comes out as silence, so that the output is always
// whole frames and its length tells their number.
void stream_host::complete_last_frame()
{
    const uint64_t frame = static_cast<uint64_t>(first.samples_per_frame) * static_cast<uint64_t>(channels);
    const uint64_t part = samples_out % frame;
    if (part != 0) {
        const std::vector<int16_t> silence(static_cast<size_t>(frame - part), 0);
        output(silence.data(), silence.size());
    }
    frames_out = samples_out / frame;
}

void stream_host::note_muted_offsets()
{
    for (int k = 0; k < muted_cause_count; ++k) {
        if (!muted_noted_[k] && scanner->counts.muted_by[k] > 0) {
            first_muted_offset[k] = stream_.input_offset(scanner->counts.first_muted_at[k]);
            muted_noted_[k] = true;
        }
    }
}

void stream_host::output(const int16_t* samples, size_t count)
{
    samples_out += count;
    if (pcm_)
        pcm_(samples, count);
}

}  // namespace media

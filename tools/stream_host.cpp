#include "stream_host.h"

#include <algorithm>

#include "tool_error.h"

namespace tool {

namespace {

// PCM capacity of one decode call: room for several frames, in whole
// two-channel sample frames.
constexpr size_t pcm_capacity_samples = 1 << 16;

// The library's probe needs no more than the first header and a little after it.
constexpr size_t probe_bytes = 4096;

}  // namespace

stream_host::stream_host(std::function<void(const stream_host&)> started,
                         std::function<void(const int16_t*, size_t)> pcm, host_pacing pacing)
    : started_(std::move(started)), pcm_(std::move(pcm)), pacing_(pacing)
{
}

stream_host::~stream_host()
{
    if (decoder_)
        free_audio_decoder(decoder_);
}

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
                                                    : std::max(scanner->position(), decoded_to_));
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
    decode_stops();
    if (at_end) {
        decode_to(stream_.end(), true);
        flush();
        complete_last_frame();
    }
    stream_.drop_before(std::min(decoded_to_, scanner->position()));
}

// True when the search should go on: a tag was cut out or the start found.
bool stream_host::search(bool at_end)
{
    const start_stop s = start_.search(stream_.data(stream_.begin()), stream_.begin(), stream_.size(), at_end);
    switch (s.kind) {
    case start_stop::waiting:
        stream_.drop_before(start_.position());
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
// before `from` have been walked already and stay.
void stream_host::strip_end_tags(uint64_t from)
{
    for (;;) {
        const uint64_t n = stream_.end() - from;
        const tag_match t = tag_ending_at(stream_.data(from), static_cast<size_t>(n));
        if (t.status != tag_match::found)
            return;
        if (t.length >= n) {
            stream_.cut(from, n);
            return;
        }
        stream_.cut(stream_.end() - t.length, t.length);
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
    decoder_ = open_VADIdu_Audio_stream();
    if (!decoder_)
        fail("", "cannot create a decoder: out of memory");
    const size_t probe = static_cast<size_t>(std::min<uint64_t>(stream_.end() - at, probe_bytes));
    if (init_audio_decoder(decoder_, stream_.data(at), static_cast<uint32_t>(probe)) != 0)
        fail("", "the decoder refused the stream's first header");
    const audio_header* header = get_audio_header(decoder_);
    sample_rate = header->sample_rate;
    channels = header->bytes_per_sample_frame / 2;
    scanner.reset(new frame_scanner(h, at));
    buffer_.reset(new int16_t[pcm_capacity_samples]);  // not zero-filled: the decoder writes it
    decoded_to_ = at;
    held_until_ = at;
    stream_.drop_before(at);
    state = stream_state::decoding;
    if (started_)
        started_(*this);
}

// The decoder is given the stream stop by stop, a few stops to a call. After
// a stop right behind a header word it holds that word until its frame is
// all there: the stops before the frame's end are passed over, since a call
// that gave it part of the frame and nothing it could decode would make it
// keep those bytes aside. Which stops are used follows from the stops alone.
void stream_host::decode_stops()
{
    std::deque<decoder_stop>& stops = scanner->stops;
    while (!stops.empty()) {
        const decoder_stop s = stops.front();
        stops.pop_front();
        if (s.at <= decoded_to_ || s.at < held_until_ || s.at - decoded_to_ < pacing_.call_bytes)
            continue;
        // A call that stops short has set what the decoder now waits for.
        if (decode_to(s.at, false))
            held_until_ = s.decodable;
    }
}

// Calls the decoder on the bytes up to `end` in place; what a call does not
// consume is passed again at the start of the next call. False when a call
// stopped short without filling the PCM buffer: the decoder holds the header
// word before decoded_to_ until more of its frame comes (at the end of the
// input the rest is given to it all the same, to be completed by the flushes).
bool stream_host::decode_to(uint64_t end, bool at_end)
{
    constexpr uint32_t capacity = static_cast<uint32_t>(pcm_capacity_samples * 2);
    int idle = 0;
    while (decoded_to_ < end) {
        const size_t size = static_cast<size_t>(end - decoded_to_);
        uint32_t pcm_bytes = capacity;
        const int32_t used = get_audio_samples(decoder_, buffer_.get(), &pcm_bytes, stream_.data(decoded_to_),
                                               static_cast<uint32_t>(size));
        take_pcm(pcm_bytes, end);
        if (used < 0 || static_cast<size_t>(used) > size)
            fail("", "the decoder reported an impossible byte count");
        decoded_to_ += static_cast<uint64_t>(used);
        drop_frames_not_output();
        if (!at_end && decoded_to_ < end && pcm_bytes < capacity) {
            held_until_ = decodable_end_of_held_word();
            return false;
        }
        if (used == 0 && pcm_bytes == 0) {
            if (++idle > 3)
                fail("", "the decoder makes no progress");
        } else {
            idle = 0;
        }
    }
    return true;
}

// The header word the decoder holds lies just before decoded_to_: its frame
// is decodable once the bytes up to its nominal end and four more are there
// (a word it mutes needs four bytes after it).
uint64_t stream_host::decodable_end_of_held_word() const
{
    const uint64_t at = decoded_to_ - 4;
    frame_header h;
    if (at >= stream_.begin() && parse_follow_up_header(word_at(stream_.data(at), 4, 0), first, &h))
        return at + 4 + static_cast<uint64_t>(h.frame_bytes);
    return decoded_to_ + 4;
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
        samples_out += silence.size();
        if (pcm_)
            pcm_(silence.data(), silence.size());
    }
    frames_out = samples_out / frame;
}

// A frame the walk found that the decoder, well past it, has not output:
// where the two disagree, it is dropped rather than kept waiting for samples
// that do not come.
void stream_host::drop_frames_not_output()
{
    constexpr uint64_t well_past = 64 << 10;
    std::deque<scanned_frame>& frames = scanner->frames;
    while (!frames.empty() && frame_done_ == 0 && frames.front().at + well_past < decoded_to_)
        frames.pop_front();
}

// Flushes complete the last frame with zero bytes and deliver what is held.
void stream_host::flush()
{
    for (;;) {
        uint32_t bytes = static_cast<uint32_t>(pcm_capacity_samples * 2);
        get_audio_samples(decoder_, buffer_.get(), &bytes, nullptr, 0);
        if (bytes == 0)
            break;
        take_pcm(bytes, UINT64_MAX);
    }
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

// Hands on the decoded samples in the channel count the stream started
// with: a one-channel frame in a two-channel output comes out on both
// channels, a two-channel frame in a one-channel output as the mean of its
// channels. Frames that need no conversion go on together, in one piece.
//
// The samples of a call are matched, in order, with the walk's frames whose
// header words end before the end of the call's bytes (a call that ends right
// after a header word does not decode that word's frame): those the walk has
// found by then whatever the pieces of the input, so that the matching
// follows from the content alone also where the decoder and the walk
// disagree.
void stream_host::take_pcm(uint32_t bytes, uint64_t frames_before)
{
    std::deque<scanned_frame>& frames = scanner->frames;
    const int16_t* s = buffer_.get();
    size_t count = bytes / 2;
    while (count > 0) {
        size_t take = count;
        int frame_channels = channels;
        if (frames.empty() || frames.front().at + 4 >= frames_before) {
            // Samples the walk did not foresee go out as they are.
        } else {
            frame_channels = frames.front().channels;
            take = 0;
            // The frames from the front on with this channel count, as far
            // as the samples reach.
            while (take < count && !frames.empty() && frames.front().at + 4 < frames_before &&
                   frames.front().channels == frame_channels) {
                const scanned_frame& f = frames.front();
                const uint64_t frame_total =
                    static_cast<uint64_t>(f.samples_per_frame) * static_cast<uint64_t>(f.channels);
                const size_t part = static_cast<size_t>(std::min<uint64_t>(count - take, frame_total - frame_done_));
                take += part;
                frame_done_ += part;
                if (frame_done_ < frame_total)
                    break;
                frames.pop_front();
                frame_done_ = 0;
                if (frame_channels != channels)
                    break;  // converted frame by frame
            }
        }
        const int16_t* out = s;
        size_t out_count = take;
        if (frame_channels == 1 && channels == 2) {
            converted_.resize(2 * take);
            for (size_t i = 0; i < take; ++i)
                converted_[2 * i] = converted_[2 * i + 1] = s[i];
            out = converted_.data();
            out_count = 2 * take;
        } else if (frame_channels == 2 && channels == 1) {
            converted_.resize(take / 2);
            for (size_t i = 0; i < take / 2; ++i)
                converted_[i] = static_cast<int16_t>((s[2 * i] + s[2 * i + 1]) >> 1);
            out = converted_.data();
            out_count = take / 2;
        }
        samples_out += out_count;
        if (pcm_ && out_count)
            pcm_(out, out_count);
        s += take;
        count -= take;
    }
}

}  // namespace tool

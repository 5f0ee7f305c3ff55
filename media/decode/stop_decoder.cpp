// SPDX-License-Identifier: BSD-2-Clause
#include "decode/stop_decoder.h"

#include <algorithm>

#include "refusal.h"

namespace media {

namespace {

// PCM capacity of one decode call: room for several frames, in whole
// two-channel sample frames.
constexpr size_t pcm_capacity_samples = 1 << 16;

}  // namespace

stop_decoder::stop_decoder(const stream_buffer& bytes, std::deque<decoder_stop>& stops,
                           std::deque<scanned_frame>& frames, const frame_header& first, uint64_t call_bytes,
                           const uint8_t* probe, size_t probe_size, uint64_t from,
                           std::function<void(const int16_t*, size_t)> pcm)
    : stream_(bytes), stops_(stops), frames_(frames), first_(first), call_bytes_(call_bytes),
      pcm_(std::move(pcm)), decoded_to_(from), held_until_(from)
{
    decoder_ = open_VADIdu_Audio_stream();
    if (!decoder_)
        refuse(refusal_kind::failed, "cannot create a decoder: out of memory");
    // The walk has found a header the library decodes when asked: MPEG-2 at
    // low sampling frequencies too.
    enable_audio_lsf(decoder_, 1);
    if (init_audio_decoder(decoder_, probe, static_cast<uint32_t>(probe_size)) != 0) {
        free_audio_decoder(decoder_);
        refuse(refusal_kind::failed, "the decoder refused the stream's first header");
    }
    channels_ = get_audio_header(decoder_)->bytes_per_sample_frame / 2;
    buffer_.reset(new int16_t[pcm_capacity_samples]);  // not zero-filled: the decoder writes it
}

stop_decoder::~stop_decoder()
{
    free_audio_decoder(decoder_);
}

// The decoder is given the stream stop by stop, a few stops to a call. After
// a stop right behind a header word it holds that word until its frame is
// all there: the stops before the frame's end are passed over, since a call
// that gave it part of the frame and nothing it could decode would make it
// keep those bytes aside. Which stops are used follows from the stops alone;
// a part start is always used.
void stop_decoder::decode_stops(uint64_t limit)
{
    while (!stops_.empty() && stops_.front().at <= limit) {
        const decoder_stop s = stops_.front();
        stops_.pop_front();
        if (s.at <= decoded_to_ || s.at < held_until_ || (!s.part && s.at - decoded_to_ < call_bytes_))
            continue;
        // A call that stops short has set what the decoder now waits for.
        if (decode_to(s.at, false))
            held_until_ = s.decodable;
    }
}

void stop_decoder::finish()
{
    decode_to(stream_.end(), true);
    flush();
}

// A call with no new bytes hands on the samples held back; what it makes of
// the held bytes does not matter, as the decoder is not used again.
void stop_decoder::drain()
{
    static const uint8_t none[1] = {0};
    for (int i = 0; i < 1 << 16 && !frames_.empty(); ++i) {
        uint32_t bytes = static_cast<uint32_t>(pcm_capacity_samples * 2);
        get_audio_samples(decoder_, buffer_.get(), &bytes, none, 0);
        if (bytes == 0)
            break;
        take_pcm(bytes, decoded_to_);
    }
}

// Calls the decoder on the bytes up to `end` in place; what a call does not
// consume is passed again at the start of the next call. False when a call
// stopped short without filling the PCM buffer: the decoder holds the header
// word before decoded_to_ until more of its frame comes (at the end of the
// input the rest is given to it all the same, to be completed by the flushes).
bool stop_decoder::decode_to(uint64_t end, bool at_end)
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
            refuse(refusal_kind::failed, "the decoder reported an impossible byte count");
        decoded_to_ += static_cast<uint64_t>(used);
        drop_frames_not_output();
        if (!at_end && decoded_to_ < end && pcm_bytes < capacity) {
            held_until_ = decodable_end_of_held_word();
            return false;
        }
        if (used == 0 && pcm_bytes == 0) {
            if (++idle > 3)
                refuse(refusal_kind::failed, "the decoder makes no progress");
        } else {
            idle = 0;
        }
    }
    return true;
}

// The header word the decoder holds lies just before decoded_to_: its frame
// is decodable once the bytes up to its nominal end and four more are there
// (a word it mutes needs four bytes after it).
uint64_t stop_decoder::decodable_end_of_held_word() const
{
    const uint64_t at = decoded_to_ - 4;
    frame_header h;
    if (at >= stream_.begin() && parse_follow_up_header(word_at(stream_.data(at), 4, 0), first_, &h))
        return at + 4 + static_cast<uint64_t>(h.frame_bytes);
    return decoded_to_ + 4;
}

// A frame the walk found that the decoder, well past it, has not output:
// where the two disagree, it is dropped rather than kept waiting for samples
// that do not come.
void stop_decoder::drop_frames_not_output()
{
    constexpr uint64_t well_past = 64 << 10;
    while (!frames_.empty() && frame_done_ == 0 && frames_.front().at + well_past < decoded_to_)
        frames_.pop_front();
}

// Flushes complete the last frame with zero bytes and deliver what is held.
void stop_decoder::flush()
{
    for (;;) {
        uint32_t bytes = static_cast<uint32_t>(pcm_capacity_samples * 2);
        get_audio_samples(decoder_, buffer_.get(), &bytes, nullptr, 0);
        if (bytes == 0)
            break;
        take_pcm(bytes, UINT64_MAX);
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
void stop_decoder::take_pcm(uint32_t bytes, uint64_t frames_before)
{
    const int16_t* s = buffer_.get();
    size_t count = bytes / 2;
    while (count > 0) {
        size_t take = count;
        int frame_channels = channels_;
        if (frames_.empty() || frames_.front().at + 4 >= frames_before) {
            // Samples the walk did not foresee go out as they are.
        } else if (frames_.front().left_out) {
            const scanned_frame& f = frames_.front();
            const uint64_t frame_total = static_cast<uint64_t>(f.samples_per_frame) * static_cast<uint64_t>(f.channels);
            take = static_cast<size_t>(std::min<uint64_t>(count, frame_total - frame_done_));
            frame_done_ += take;
            if (frame_done_ == frame_total) {
                frames_.pop_front();
                frame_done_ = 0;
            }
            s += take;
            count -= take;
            continue;
        } else {
            frame_channels = frames_.front().channels;
            take = 0;
            // The frames from the front on with this channel count, as far
            // as the samples reach.
            while (take < count && !frames_.empty() && frames_.front().at + 4 < frames_before &&
                   frames_.front().channels == frame_channels && !frames_.front().left_out) {
                const scanned_frame& f = frames_.front();
                const uint64_t frame_total =
                    static_cast<uint64_t>(f.samples_per_frame) * static_cast<uint64_t>(f.channels);
                const size_t part = static_cast<size_t>(std::min<uint64_t>(count - take, frame_total - frame_done_));
                take += part;
                frame_done_ += part;
                if (frame_done_ < frame_total)
                    break;
                frames_.pop_front();
                frame_done_ = 0;
                if (frame_channels != channels_)
                    break;  // converted frame by frame
            }
        }
        const int16_t* out = s;
        size_t out_count = take;
        if (frame_channels == 1 && channels_ == 2) {
            converted_.resize(2 * take);
            for (size_t i = 0; i < take; ++i)
                converted_[2 * i] = converted_[2 * i + 1] = s[i];
            out = converted_.data();
            out_count = 2 * take;
        } else if (frame_channels == 2 && channels_ == 1) {
            converted_.resize(take / 2);
            for (size_t i = 0; i < take / 2; ++i)
                converted_[i] = static_cast<int16_t>((s[2 * i] + s[2 * i + 1]) >> 1);
            out = converted_.data();
            out_count = take / 2;
        }
        if (pcm_ && out_count)
            pcm_(out, out_count);
        s += take;
        count -= take;
    }
}

}  // namespace media

#include "stream_host.h"

#include <algorithm>

#include "tool_error.h"

namespace tool {

namespace {

// PCM capacity of one decode call: room for several frames, in whole
// two-channel sample frames.
constexpr size_t pcm_capacity_samples = 1 << 16;

// Bytes searched for a first header before the input is given up on.
constexpr size_t search_limit = 64u << 20;

}  // namespace

stream_host::stream_host(std::function<void(const stream_host&)> started,
                         std::function<void(const int16_t*, size_t)> pcm)
    : started_(std::move(started)), pcm_(std::move(pcm))
{
}

stream_host::~stream_host()
{
    if (decoder_)
        free_audio_decoder(decoder_);
}

void stream_host::packet(const audio_packet& p)
{
    switch (state) {
    case stream_state::searching: {
        const size_t audio = p.size - p.payload_offset;
        held_.push_back({p.form, std::vector<uint8_t>(p.bytes, p.bytes + p.size), p.payload_offset, probe_.size()});
        probe_.insert(probe_.end(), p.bytes + p.payload_offset, p.bytes + p.payload_offset + audio);
        try_start(probe_.size() > search_limit);
        return;
    }
    case stream_state::decoding:
        push(p);
        return;
    case stream_state::not_decoded:
    case stream_state::no_frame:
        return;
    }
}

void stream_host::finish()
{
    if (state == stream_state::searching)
        try_start(true);
    if (state != stream_state::decoding)
        return;
    scanner->finish();
    // Flushes complete the last frame with zero bytes and deliver what is held.
    for (;;) {
        uint32_t bytes = static_cast<uint32_t>(pcm_capacity_samples * 2);
        get_audio_samples(decoder_, buffer_.get(), &bytes, nullptr, 0);
        if (bytes == 0)
            break;
        take_pcm(bytes);
    }
}

// A first header counts when the header that it announces follows it, or
// the input ends before that place; a free-format header announces no
// place and counts as it is. Without any such header the first one found
// is taken at the end.
void stream_host::try_start(bool at_end)
{
    const uint8_t* b = probe_.data();
    const size_t n = probe_.size();
    size_t i = probe_next_;
    for (; i + 4 <= n; ++i) {
        frame_header h;
        if (!parse_first_header(word_at(b, n, i), &h))
            continue;
        if (!have_candidate_) {
            have_candidate_ = true;
            candidate_ = i;
        }
        if (h.bitrate_index == 0) {
            start_at(i);
            return;
        }
        const size_t next = i + static_cast<size_t>(h.frame_bytes);
        if (next + 4 > n) {
            if (at_end) {
                start_at(i);
                return;
            }
            probe_next_ = i;
            return;
        }
        frame_header follower;
        if (parse_follow_up_header(word_at(b, n, next), h, &follower)) {
            start_at(i);
            return;
        }
    }
    probe_next_ = i;
    if (!at_end)
        return;
    if (have_candidate_)
        start_at(candidate_);
    else
        state = stream_state::no_frame;
}

void stream_host::start_at(size_t at)
{
    parse_first_header(word_at(probe_.data(), probe_.size(), at), &first);
    if (first.layer == 3) {
        state = stream_state::not_decoded;
        held_.clear();
        probe_.clear();
        return;
    }
    decoder_ = open_VADIdu_Audio_stream();
    if (!decoder_)
        fail("", "cannot create a decoder: out of memory");
    if (init_audio_decoder(decoder_, probe_.data() + at, static_cast<uint32_t>(probe_.size() - at)) != 0)
        fail("", "the decoder refused the stream's first header");
    const audio_header* h = get_audio_header(decoder_);
    sample_rate = h->sample_rate;
    channels = h->bytes_per_sample_frame / 2;
    scanner.reset(new frame_scanner(first));
    buffer_.reset(new int16_t[pcm_capacity_samples]);  // not zero-filled: the decoder writes it
    state = stream_state::decoding;
    if (started_)
        started_(*this);

    // Decoding goes on from the packet that holds the header: an elementary
    // stream from the header itself, packets from their start.
    std::vector<held_packet> held;
    held.swap(held_);
    std::vector<uint8_t>().swap(probe_);
    size_t k = 0;
    while (k + 1 < held.size() && held[k].audio_start + (held[k].bytes.size() - held[k].payload_offset) <= at)
        ++k;
    for (; k < held.size(); ++k) {
        const held_packet& hp = held[k];
        audio_packet p{0, hp.form, hp.bytes.data(), hp.bytes.size(), hp.payload_offset};
        if (hp.form == packet_form::elementary && at > hp.audio_start) {
            const size_t skip = std::min(at - hp.audio_start, p.size);
            p.bytes += skip;
            p.size -= skip;
        }
        push(p);
    }
}

void stream_host::push(const audio_packet& p)
{
    scanner->feed(p.bytes + p.payload_offset, p.size - p.payload_offset);
    push_bytes(p.bytes, p.size);
}

// The whole packet goes to the decoder from its start; what a call does not
// consume is passed again at the start of the next call.
void stream_host::push_bytes(const uint8_t* bytes, size_t size)
{
    size_t pos = 0;
    int idle = 0;
    while (pos < size) {
        uint32_t pcm_bytes = static_cast<uint32_t>(pcm_capacity_samples * 2);
        const int32_t used =
            get_audio_samples(decoder_, buffer_.get(), &pcm_bytes, bytes + pos, static_cast<uint32_t>(size - pos));
        take_pcm(pcm_bytes);
        if (used < 0 || static_cast<size_t>(used) > size - pos)
            fail("", "the decoder reported an impossible byte count");
        pos += static_cast<size_t>(used);
        if (used == 0 && pcm_bytes == 0) {
            if (++idle > 3)
                fail("", "the decoder makes no progress");
        } else {
            idle = 0;
        }
    }
}

// Hands on the decoded samples in the channel count the stream started
// with: a one-channel frame in a two-channel output comes out on both
// channels, a two-channel frame in a one-channel output as the mean of its
// channels. Frames that need no conversion go on together, in one piece.
void stream_host::take_pcm(uint32_t bytes)
{
    const int16_t* s = buffer_.get();
    size_t count = bytes / 2;
    while (count > 0) {
        size_t take = count;
        int frame_channels = channels;
        if (!scanner->frames.empty()) {
            frame_channels = scanner->frames.front().channels;
            take = 0;
            // The frames from the front on with this channel count, as far
            // as the samples reach.
            while (take < count && !scanner->frames.empty() && scanner->frames.front().channels == frame_channels) {
                const scanned_frame& f = scanner->frames.front();
                const uint64_t frame_total =
                    static_cast<uint64_t>(f.samples_per_frame) * static_cast<uint64_t>(f.channels);
                const size_t part = static_cast<size_t>(std::min<uint64_t>(count - take, frame_total - frame_done_));
                take += part;
                frame_done_ += part;
                if (frame_done_ < frame_total)
                    break;
                scanner->frames.pop_front();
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

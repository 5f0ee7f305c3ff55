// SPDX-License-Identifier: BSD-2-Clause
#include "support/host_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "host/host_loop.h"

namespace testing_support {

size_source random_sizes(uint32_t key, uint32_t low, uint32_t high)
{
    uint64_t state = key * 0x9E3779B97F4A7C15ull + 1;
    // The generator's state lives inside the returned function, so each call moves it on and equal
    // keys give the same series of sizes.
    return [state, low, high]() mutable {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Both limits are included, and `high` must not be below `low`. Computed in 64 bits
        // because 0 to 0xFFFFFFFF spans 2^32 values, which would wrap to a zero divisor in 32.
        const uint64_t span = static_cast<uint64_t>(high) - low + 1;
        return low + static_cast<uint32_t>((state >> 33) % span);
    };
}

size_source fixed_size(uint32_t size)
{
    return [size]() { return size; };
}

std::vector<uint64_t> counts_of(const audio_statistics& s)
{
    return {s.frames_output, s.frames_muted, s.crc_failures, s.refused_headers, s.overlong_frames};
}

namespace {

// Calls a stuck loop may spin before the test gives up on it.
constexpr long max_idle_calls = 100000;

// One get_audio_samples call with a capacity from the source, its PCM
// collected into the result, the promises on its counts checked.
struct pcm_sink {
    audio_stream* s;
    host_result* result;
    // A reference, so that draws made here advance the caller's source and do not restart it.
    size_source& capacities;
    std::vector<int16_t> buffer;

    host_loop::step_result operator()(const uint8_t* bytes, uint32_t count)
    {
        const uint32_t capacity = capacities();
        // The capacity is in bytes and the buffer in samples. The extra sample covers an odd
        // capacity, 7 bytes needing 4 samples, and keeps the buffer from being empty at capacity
        // 0.
        buffer.assign(capacity / 2 + 1, 0);
        const host_loop::step_result r = host_loop::step(s, buffer.data(), capacity, bytes, count);
        ++result->calls;
        EXPECT_LE(r.stored, capacity);
        if (bytes) {
            EXPECT_GE(r.consumed, 0);
            EXPECT_LE(static_cast<int64_t>(r.consumed), static_cast<int64_t>(count));
        }
        // `stored` counts bytes, so half of it is the number of samples to keep.
        result->pcm.insert(result->pcm.end(), buffer.begin(), buffer.begin() + r.stored / 2);
        return r;
    }
};

// The header record and the counts of a decoder that is done.
void read_records(audio_stream* s, host_result* result)
{
    result->header = *get_audio_header(s);
    result->statistics.size = sizeof result->statistics;
    EXPECT_EQ(get_audio_statistics(s, &result->statistics), static_cast<int32_t>(sizeof result->statistics));
}

void flush_all(pcm_sink& sink)
{
    if (!host_loop::flush(sink, max_idle_calls))
        ADD_FAILURE() << "flushes never end";
}

}  // namespace

host_result decode_with_host_loop(const std::vector<uint8_t>& stream, size_source pieces, size_source capacities,
                                  std::function<audio_stream*()> create)
{
    host_result result;
    audio_stream* s = create ? create() : open_VADIdu_Audio_stream();
    if (!s) {
        ADD_FAILURE() << "decoder creation failed";
        return result;
    }
    result.started = host_loop::start(s, stream.data(), stream.size()) < stream.size();
    if (result.started) {
        pcm_sink sink{s, &result, capacities, {}};
        const host_loop::feed_result fed =
            host_loop::feed(stream.data(), stream.size(), pieces, sink, host_loop::feed_end::stream, max_idle_calls);
        if (fed.stalled)
            ADD_FAILURE() << "decode loop makes no progress at byte " << fed.consumed;
        EXPECT_EQ(fed.consumed, stream.size()) << "every byte is consumed before the flushes";
        flush_all(sink);
    }
    read_records(s, &result);
    free_audio_decoder(s);
    return result;
}

host_result decode_one_shot(const std::vector<uint8_t>& stream, std::function<audio_stream*()> create)
{
    const uint32_t big = 64u << 20;
    return decode_with_host_loop(stream, fixed_size(static_cast<uint32_t>(stream.size()) + 1), fixed_size(big),
                                 std::move(create));
}

audio_stream* open_lsf_decoder()
{
    audio_stream* s = open_VADIdu_Audio_stream();
    if (s)
        enable_audio_lsf(s, 1);
    return s;
}

// Cuts the stream into PES packets with a 14-byte header each. A payload size must be at least 1,
// or the loop would not advance, and at most 65527, so that the length with its 8 header bytes
// fits in 16 bits.
std::vector<std::vector<uint8_t>> wrap_in_pes(const std::vector<uint8_t>& stream, size_source payload_sizes)
{
    std::vector<std::vector<uint8_t>> packets;
    size_t pos = 0;
    uint64_t pts = 90000;
    while (pos < stream.size()) {
        const size_t n = std::min<size_t>(stream.size() - pos, payload_sizes());
        std::vector<uint8_t> p = {0x00, 0x00, 0x01, 0xC0, 0, 0, 0x81, 0x80, 5};
        // Three bytes of flags and header length, five of time stamp, then the payload: 100
        // payload bytes give 108, stored as 00 6C.
        const size_t packet_length = 3 + 5 + n;  // after the length field
        p[4] = static_cast<uint8_t>(packet_length >> 8);
        p[5] = static_cast<uint8_t>(packet_length & 0xFF);
        // The 33-bit time stamp is split into 3, 15 and 15 bits, each part followed by a marker
        // bit of 1. The first stamp, 90000, becomes 21 00 05 BF 21.
        p.push_back(static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)));
        p.push_back(static_cast<uint8_t>(pts >> 22));
        p.push_back(static_cast<uint8_t>(0x01 | ((pts >> 14) & 0xFE)));
        p.push_back(static_cast<uint8_t>(pts >> 7));
        p.push_back(static_cast<uint8_t>(0x01 | ((pts << 1) & 0xFE)));
        p.insert(p.end(), stream.begin() + static_cast<std::ptrdiff_t>(pos),
                 stream.begin() + static_cast<std::ptrdiff_t>(pos + n));
        packets.push_back(std::move(p));
        pos += n;
        // 24 ms on the 90 kHz clock, added for each packet whatever its payload size.
        pts += 2160;
    }
    return packets;
}

host_result decode_pes_packets(const std::vector<std::vector<uint8_t>>& packets, size_source capacities)
{
    // Matches the header that wrap_in_pes writes. Packets with another header length need the
    // overload that takes the first bytes separately.
    const size_t header = 14;
    return decode_pes_packets(packets, std::move(capacities),
                              packets.empty() || packets[0].size() <= header
                                  ? std::vector<uint8_t>()
                                  : std::vector<uint8_t>(packets[0].begin() + header, packets[0].end()));
}

host_result decode_pes_packets(const std::vector<std::vector<uint8_t>>& packets, size_source capacities,
                               const std::vector<uint8_t>& first_bytes)
{
    host_result result;
    audio_stream* s = open_VADIdu_Audio_stream();
    result.started = host_loop::start(s, first_bytes.data(), first_bytes.size()) < first_bytes.size();
    if (result.started) {
        pcm_sink sink{s, &result, capacities, {}};
        for (const std::vector<uint8_t>& packet : packets) {
            const size_t whole = packet.size();
            if (host_loop::feed(packet.data(), whole, [whole] { return whole; }, sink, host_loop::feed_end::consumed,
                                max_idle_calls)
                    .stalled) {
                ADD_FAILURE() << "PES packet never consumed";
            }
        }
        flush_all(sink);
    }
    read_records(s, &result);
    free_audio_decoder(s);
    return result;
}

}  // namespace testing_support

#include "support/host_loop.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace testing_support {

size_source random_sizes(uint32_t key, uint32_t low, uint32_t high)
{
    uint64_t state = key * 0x9E3779B97F4A7C15ull + 1;
    return [state, low, high]() mutable {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t span = static_cast<uint64_t>(high) - low + 1;
        return low + static_cast<uint32_t>((state >> 33) % span);
    };
}

size_source fixed_size(uint32_t size)
{
    return [size]() { return size; };
}

namespace {

// Bytes a stuck loop may spin before the test gives up on it.
constexpr int max_idle_calls = 100000;

struct pcm_sink {
    host_result* result;
    std::vector<int16_t> buffer;

    // One call with a capacity from the source; returns the bytes stored.
    uint32_t call(audio_stream* s, uint32_t capacity, const uint8_t* bytes, uint32_t count, int32_t* consumed)
    {
        buffer.assign(capacity / 2 + 1, 0);
        uint32_t pcm_bytes = capacity;
        *consumed = get_audio_samples(s, buffer.data(), &pcm_bytes, bytes, count);
        ++result->calls;
        EXPECT_LE(pcm_bytes, capacity);
        result->pcm.insert(result->pcm.end(), buffer.begin(), buffer.begin() + pcm_bytes / 2);
        return pcm_bytes;
    }
};

bool start(audio_stream* s, const std::vector<uint8_t>& stream)
{
    // Each init call looks at the first sync candidate only; on a refusal try
    // again from the next byte that may begin a header.
    size_t from = 0;
    while (from < stream.size()) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(stream.size() - from, 8192));
        if (init_audio_decoder(s, stream.data() + from, n) == 0)
            return true;
        const auto next = std::find(stream.begin() + static_cast<std::ptrdiff_t>(from) + 1, stream.end(), 0xFF);
        from = static_cast<size_t>(next - stream.begin());
    }
    return false;
}

void flush_all(audio_stream* s, pcm_sink& sink, size_source& capacities)
{
    int idle = 0;
    for (;;) {
        const uint32_t capacity = capacities();
        int32_t left = 0;
        const uint32_t stored = sink.call(s, capacity, nullptr, 0, &left);
        if (stored == 0 && capacity >= 2)
            return;
        if (++idle > max_idle_calls) {
            ADD_FAILURE() << "flushes never end";
            return;
        }
    }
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
    result.started = start(s, stream);
    if (result.started) {
        pcm_sink sink{&result, {}};
        size_t pos = 0;
        size_t available = 0;
        int idle = 0;
        for (;;) {
            if (available < stream.size())
                available = std::min<size_t>(stream.size(), available + pieces());
            const uint32_t capacity = capacities();
            int32_t consumed = 0;
            const uint32_t stored = sink.call(s, capacity, stream.data() + pos, static_cast<uint32_t>(available - pos),
                                              &consumed);
            EXPECT_GE(consumed, 0);
            EXPECT_LE(static_cast<size_t>(consumed), available - pos);
            pos += static_cast<size_t>(consumed);
            if (consumed == 0 && stored == 0) {
                if (available == stream.size() && capacity >= 2)
                    break;
                if (++idle > max_idle_calls) {
                    ADD_FAILURE() << "decode loop makes no progress at byte " << pos;
                    break;
                }
            } else {
                idle = 0;
            }
        }
        EXPECT_EQ(pos, stream.size()) << "every byte is consumed before the flushes";
        flush_all(s, sink, capacities);
    }
    result.header = *get_audio_header(s);
    free_audio_decoder(s);
    return result;
}

host_result decode_one_shot(const std::vector<uint8_t>& stream)
{
    const uint32_t big = 64u << 20;
    return decode_with_host_loop(stream, fixed_size(static_cast<uint32_t>(stream.size()) + 1), fixed_size(big));
}

std::vector<std::vector<uint8_t>> wrap_in_pes(const std::vector<uint8_t>& stream, size_source payload_sizes)
{
    std::vector<std::vector<uint8_t>> packets;
    size_t pos = 0;
    uint64_t pts = 90000;
    while (pos < stream.size()) {
        const size_t n = std::min<size_t>(stream.size() - pos, payload_sizes());
        std::vector<uint8_t> p = {0x00, 0x00, 0x01, 0xC0, 0, 0, 0x81, 0x80, 5};
        const size_t packet_length = 3 + 5 + n;  // after the length field
        p[4] = static_cast<uint8_t>(packet_length >> 8);
        p[5] = static_cast<uint8_t>(packet_length & 0xFF);
        p.push_back(static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)));
        p.push_back(static_cast<uint8_t>(pts >> 22));
        p.push_back(static_cast<uint8_t>(0x01 | ((pts >> 14) & 0xFE)));
        p.push_back(static_cast<uint8_t>(pts >> 7));
        p.push_back(static_cast<uint8_t>(0x01 | ((pts << 1) & 0xFE)));
        p.insert(p.end(), stream.begin() + static_cast<std::ptrdiff_t>(pos),
                 stream.begin() + static_cast<std::ptrdiff_t>(pos + n));
        packets.push_back(std::move(p));
        pos += n;
        pts += 2160;
    }
    return packets;
}

host_result decode_pes_packets(const std::vector<std::vector<uint8_t>>& packets, size_source capacities)
{
    host_result result;
    audio_stream* s = open_VADIdu_Audio_stream();
    // The probe reads no PES headers: start on the first packet's payload.
    result.started = !packets.empty() && packets[0].size() > 14 &&
                     init_audio_decoder(s, packets[0].data() + 14, static_cast<uint32_t>(packets[0].size() - 14)) == 0;
    if (result.started) {
        pcm_sink sink{&result, {}};
        for (const std::vector<uint8_t>& packet : packets) {
            size_t pos = 0;
            int idle = 0;
            while (pos < packet.size()) {
                const uint32_t capacity = capacities();
                int32_t consumed = 0;
                const uint32_t stored = sink.call(s, capacity, packet.data() + pos,
                                                  static_cast<uint32_t>(packet.size() - pos), &consumed);
                pos += static_cast<size_t>(consumed);
                if (consumed == 0 && stored == 0 && capacity >= 2 && ++idle > max_idle_calls) {
                    ADD_FAILURE() << "PES packet never consumed";
                    break;
                }
            }
        }
        flush_all(s, sink, capacities);
    }
    result.header = *get_audio_header(s);
    free_audio_decoder(s);
    return result;
}

}  // namespace testing_support

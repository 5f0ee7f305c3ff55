#include "bench_host.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

// Each init call looks at the first sync candidate only; after a refusal the
// next try starts at the next byte that may begin a header.
bool start(audio_stream* s, const std::vector<uint8_t>& stream)
{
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

}  // namespace

decode_totals decode_stream(const std::vector<uint8_t>& stream, size_t piece, uint32_t pcm_capacity,
                            pcm_consumer consumer, void* context)
{
    decode_totals totals;
    audio_stream* s = open_VADIdu_Audio_stream();
    if (s == nullptr)
        return totals;
    std::vector<int16_t> pcm(pcm_capacity / 2 + 1);
    totals.started = start(s, stream);
    if (totals.started) {
        const audio_header* h = get_audio_header(s);
        totals.channels = h->channels;
        totals.sample_rate = h->sample_rate;
        totals.layer = h->layer;
        totals.bitrate = h->bitrate;

        size_t pos = 0;
        size_t available = 0;
        for (;;) {
            available = piece == 0 ? stream.size() : std::min(stream.size(), available + piece);
            uint32_t pcm_bytes = pcm_capacity;
            const int32_t consumed = get_audio_samples(s, pcm.data(), &pcm_bytes, stream.data() + pos,
                                                       static_cast<uint32_t>(available - pos));
            pos += static_cast<size_t>(consumed);
            totals.pcm_bytes += pcm_bytes;
            if (consumer)
                consumer(context, pcm.data(), pcm_bytes);
            if (consumed == 0 && pcm_bytes == 0 && available == stream.size())
                break;
        }
        for (;;) {
            uint32_t pcm_bytes = pcm_capacity;
            get_audio_samples(s, pcm.data(), &pcm_bytes, nullptr, 0);
            if (pcm_bytes == 0)
                break;
            totals.pcm_bytes += pcm_bytes;
            if (consumer)
                consumer(context, pcm.data(), pcm_bytes);
        }
    }
    free_audio_decoder(s);
    return totals;
}

std::vector<uint8_t> read_whole_file(const char* path, bool* ok)
{
    std::vector<uint8_t> bytes;
    *ok = false;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
        return bytes;
    // Room for the whole file up front, where its size can be told.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size > 0)
            bytes.reserve(static_cast<size_t>(size));
        std::rewind(f);
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    *ok = !std::ferror(f);
    std::fclose(f);
    return bytes;
}

}  // namespace bench

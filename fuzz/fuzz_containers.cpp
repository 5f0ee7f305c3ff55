// SPDX-License-Identifier: BSD-2-Clause
// The front end (media/): container detection, every
// demultiplexer, the removal of tags, the search for the stream's start and
// the paced decoding of each audio stream through the library. The stream
// bytes are read twice, in pieces of the sizes the control bytes choose and
// then in one piece: both readings must give the same streams, the same
// refusals, the same frames and the same PCM, since the tool's answer must
// not depend on how its input arrives; and once more in parts on three
// threads, with a part start wherever one may be, which must not change it
// either.
//
// The first control byte picks the container (its top bit: found from the
// content, as the tool does); the host holds back only a little of the
// newest input and calls the decoder on a few bytes at a time, so that short
// inputs are decoded while they arrive.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "input/demux.h"
#include "fuzz_input.h"
#include "media.h"
#include "decode/stream_host.h"
#include "refusal.h"

using namespace fuzzing;

namespace {

constexpr size_t streams_decoded = 4;

media::host_pacing small_pacing(int threads)
{
    media::host_pacing p;
    p.held_back = 300;
    p.call_bytes = 64;
    // On several threads, a part start wherever one may be.
    p.threads = threads;
    if (threads > 1)
        p.part_samples = 1;
    return p;
}

struct stream_outcome {
    int state = -1;
    std::string refusal;
    uint64_t frames = 0;
    uint64_t samples = 0;
    uint64_t muted = 0;
    uint64_t pcm_hash = 1469598103934665603ull;  // FNV-1a

    bool operator==(const stream_outcome& o) const
    {
        return state == o.state && refusal == o.refusal && frames == o.frames && samples == o.samples &&
               muted == o.muted && pcm_hash == o.pcm_hash;
    }
};

struct reading {
    std::string failure;  // a refusal of the whole input
    std::string container;
    std::vector<std::string> labels;
    std::vector<stream_outcome> streams;

    bool operator==(const reading& o) const
    {
        return failure == o.failure && container == o.container && labels == o.labels && streams == o.streams;
    }
};

// The container the control byte picks: found from the content where its
// top bit is set, as the tool does, else one of the table's.
const media::container_type& chosen_container(uint32_t choice, const uint8_t* stream, size_t size)
{
    if (choice & 0x80)
        return media::detect_container(std::vector<uint8_t>(stream, stream + std::min<size_t>(size, 4096)));
    const media::container_list list = media::containers();
    const size_t count = static_cast<size_t>(list.end - list.begin);
    return *list.begin[choice % count];
}

// Reads the stream bytes in pieces whose sizes come from `control`, or in one
// piece when it is null, decoding each stream on `threads` threads.
reading read_stream(uint32_t choice, const uint8_t* stream, size_t size, control_reader* control, int threads)
{
    reading r;
    std::vector<std::unique_ptr<media::stream_host>> hosts;
    std::vector<stream_outcome> outcomes;
    media::demux_sink sink;
    sink.stream_found = [&](const media::stream_label& label) {
        r.labels.push_back(media::stream_title(label));
        const size_t k = hosts.size();
        outcomes.emplace_back();
        hosts.emplace_back(k < streams_decoded ? new media::stream_host(nullptr,
                                                                       [&outcomes, k](const int16_t* s, size_t n) {
                                                                           uint64_t& h = outcomes[k].pcm_hash;
                                                                           for (size_t i = 0; i < n; ++i) {
                                                                               h ^= static_cast<uint16_t>(s[i]);
                                                                               h *= 1099511628211ull;
                                                                           }
                                                                       },
                                                                       small_pacing(threads))
                                               : nullptr);
    };
    sink.piece = [&](const media::audio_piece& p) {
        FUZZ_REQUIRE(p.stream < hosts.size());
        FUZZ_REQUIRE(p.size > 0);
        if (hosts[p.stream])
            hosts[p.stream]->piece(p.bytes, p.size, p.input_offset);
    };
    try {
        const media::container_type& type = chosen_container(choice, stream, size);
        if (type.refusal)
            media::refuse(media::refusal_kind::not_read,
                          type.refusal(std::vector<uint8_t>(stream, stream + std::min<size_t>(size, 4096))));
        if (!type.open)
            media::refuse(media::refusal_kind::not_read,
                          media::a_file_of(type) + " is read through libavformat, which the fuzzed front end leaves out");
        const media::container_demuxer d = type.open(sink);
        uint64_t offset = 0;
        for (size_t pos = 0; pos < size;) {
            const size_t n = control ? std::min<size_t>(size - pos, 1 + control->value16() % 3000) : size - pos;
            d.feed(stream + pos, n, offset);
            pos += n;
            offset += n;
        }
        d.finish();
        const std::string name = d.name ? d.name() : std::string();
        r.container = name.empty() ? type.name : name;
        for (size_t k = 0; k < hosts.size(); ++k) {
            if (!hosts[k])
                continue;
            media::stream_host& h = *hosts[k];
            h.finish();
            stream_outcome& o = outcomes[k];
            o.state = static_cast<int>(h.state);
            o.refusal = h.refusal;
            if (h.state == media::stream_state::decoding) {
                o.frames = h.frames_out;
                o.samples = h.samples_out;
                o.muted = h.scanner->counts.muted_frames;
                // Whole frames of the starting channel count, as written.
                FUZZ_REQUIRE(h.samples_out == h.frames_out * static_cast<uint64_t>(h.first.samples_per_frame) *
                                                  static_cast<uint64_t>(h.channels));
            }
        }
    } catch (const media::refusal& e) {
        // Only whole inputs of a kind the tool does not read are refused
        // (the containers libavformat reads too: the fuzzed demuxers are the
        // tool's own); anything else thrown is a fault of the tool.
        const bool refused_kind = e.reason.compare(0, 11, "a WAV file ") == 0 ||
                                  e.reason.compare(0, 12, "a RIFF file ") == 0 ||
                                  e.reason.find(" is read by builds with libavformat") != std::string::npos ||
                                  e.reason.find(" is read through libavformat") != std::string::npos;
        FUZZ_REQUIRE(refused_kind);
        r.failure = e.reason;
    }
    r.streams = outcomes;
    return r;
}

void print_reading(const char* what, const reading& r)
{
    std::fprintf(stderr, "%s: container '%s', failure '%s', %zu streams\n", what, r.container.c_str(),
                 r.failure.c_str(), r.streams.size());
    for (size_t k = 0; k < r.streams.size(); ++k) {
        const stream_outcome& o = r.streams[k];
        std::fprintf(stderr, "  %s: state %d '%s', %llu frames, %llu samples, %llu muted, PCM %016llx\n",
                     r.labels[k].c_str(), o.state, o.refusal.c_str(), static_cast<unsigned long long>(o.frames),
                     static_cast<unsigned long long>(o.samples), static_cast<unsigned long long>(o.muted),
                     static_cast<unsigned long long>(o.pcm_hash));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz_input in = split_input(data, size);
    control_reader control{in.control, in.control_size};
    const uint32_t choice = control.byte();
    const reading pieces = read_stream(choice, in.stream, in.stream_size, &control, 1);
    const reading whole = read_stream(choice, in.stream, in.stream_size, nullptr, 1);
    if (!(pieces == whole)) {
        print_reading("in pieces", pieces);
        print_reading("in one piece", whole);
    }
    FUZZ_REQUIRE(pieces == whole);
    const reading parts = read_stream(choice, in.stream, in.stream_size, nullptr, 3);
    if (!(parts == whole)) {
        print_reading("in parts on three threads", parts);
        print_reading("on one thread", whole);
    }
    FUZZ_REQUIRE(parts == whole);
    return 0;
}

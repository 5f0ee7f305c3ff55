// SPDX-License-Identifier: BSD-2-Clause
// The WebAssembly module behind the npm package: the front end's decoding,
// description and pushed-bytes decoder behind a C interface that the
// package's JavaScript calls. Every object the JavaScript holds is one of
// the records below, made and released here; strings and PCM are read
// from the module's memory through the accessors, which stay valid until
// the next call on the same object.
//
// Decoding runs on the calling thread: the module is built without threads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <emscripten.h>

#include "info_report.h"
#include "media.h"

#define WEB_EXPORT extern "C" EMSCRIPTEN_KEEPALIVE

namespace {

// What went wrong, as the tool would print it after its own name.
struct refusal_text {
    int kind = -1;  // a media::refusal_kind, or -1 for none
    std::string message;
};

void keep_refusal(const media::refusal& r, refusal_text* out)
{
    out->kind = static_cast<int>(r.kind);
    out->message = r.file.empty() ? r.reason : r.file + ": " + r.reason;
}

// The counts the frame walk keeps, as JSON with the field names of
// 'ro3dizorev info --json' where it has the same figure.
std::string statistics_json(const media::scan_counts& c)
{
    const uint64_t refused = c.muted_frames - c.crc_errors - c.too_long_frames;
    return "{\"frames\": " + std::to_string(c.frames) + ", \"samples_per_channel\": " +
           std::to_string(c.samples_per_channel) + ", \"muted_frames\": " + std::to_string(c.muted_frames) +
           ", \"crc_errors\": " + std::to_string(c.crc_errors) + ", \"too_long_frames\": " +
           std::to_string(c.too_long_frames) + ", \"refused_headers\": " + std::to_string(refused) +
           ", \"left_out_frames\": " + std::to_string(c.left_out_frames) + "}";
}

}  // namespace

// PCM kept in blocks, which are never moved once written: a whole
// stream's PCM is copied once, into the JavaScript array.
struct pcm_blocks {
    static constexpr size_t block_samples = 1 << 20;
    std::vector<std::vector<int16_t>> blocks;
    size_t samples = 0;

    void add(const int16_t* s, size_t count)
    {
        samples += count;
        while (count > 0) {
            if (blocks.empty() || blocks.back().size() == block_samples) {
                blocks.emplace_back();
                blocks.back().reserve(block_samples);
            }
            std::vector<int16_t>& b = blocks.back();
            const size_t n = std::min(count, block_samples - b.size());
            b.insert(b.end(), s, s + n);
            s += n;
            count -= n;
        }
    }
};

// One decode or description of bytes in memory.
struct web_result {
    refusal_text refused;
    std::string text;  // the description's JSON, or the statistics' JSON of a decode
    pcm_blocks pcm;
    int sample_rate = 0;
    int channels = 0;
};

// A decoder of pushed bytes; its PCM waits here until taken.
struct web_decoder {
    media::pcm_sink sink;
    std::unique_ptr<media::stream_decoder> decoder;
    refusal_text refused;
    std::string text;
    std::vector<int16_t> pcm;
    int sample_rate = 0;
    int channels = 0;
};

namespace {

media::decode_settings one_thread()
{
    media::decode_settings settings;
    settings.threads = 1;
    return settings;
}

}  // namespace

// Whether `text` is a stream choice in the tool's --stream syntax.
WEB_EXPORT int web_stream_choice_valid(const char* text)
{
    media::stream_choice choice;
    return media::parse_stream_choice(text, &choice) ? 1 : 0;
}

// Decodes the stream `stream` (the tool's --stream syntax) of `size` bytes.
WEB_EXPORT web_result* web_decode(const uint8_t* bytes, size_t size, const char* name, const char* stream)
{
    web_result* r = new web_result;
    media::stream_choice choice;
    media::parse_stream_choice(stream, &choice);
    const std::unique_ptr<media::input> in = media::open_memory(bytes, size, name);
    media::pcm_sink sink;
    sink.started = [r](int sample_rate, int channels) {
        r->sample_rate = sample_rate;
        r->channels = channels;
    };
    sink.samples = [r](const int16_t* samples, size_t count) { r->pcm.add(samples, count); };
    media::decode_result result;
    media::refusal why;
    if (media::decode_stream(*in, choice, one_thread(), sink, &result, &why))
        r->text = statistics_json(result.counts);
    else
        keep_refusal(why, &r->refused);
    return r;
}

// Describes every audio stream of `size` bytes as 'ro3dizorev info --json'.
WEB_EXPORT web_result* web_info(const uint8_t* bytes, size_t size, const char* name)
{
    web_result* r = new web_result;
    const std::unique_ptr<media::input> in = media::open_memory(bytes, size, name);
    media::input_description description;
    media::refusal why;
    if (media::describe_input(*in, &description, &why))
        r->text = media::info_json(in->name(), description);
    else
        keep_refusal(why, &r->refused);
    return r;
}

WEB_EXPORT int web_result_refusal_kind(const web_result* r) { return r->refused.kind; }
WEB_EXPORT const char* web_result_refusal(const web_result* r) { return r->refused.message.c_str(); }
WEB_EXPORT const char* web_result_text(const web_result* r) { return r->text.c_str(); }
// The PCM, interleaved, in blocks of 1 << 20 samples but the last.
WEB_EXPORT size_t web_result_pcm_samples(const web_result* r) { return r->pcm.samples; }
WEB_EXPORT size_t web_result_pcm_blocks(const web_result* r) { return r->pcm.blocks.size(); }
WEB_EXPORT const int16_t* web_result_pcm_block(const web_result* r, size_t block) { return r->pcm.blocks[block].data(); }
WEB_EXPORT size_t web_result_pcm_block_samples(const web_result* r, size_t block) { return r->pcm.blocks[block].size(); }
WEB_EXPORT int web_result_sample_rate(const web_result* r) { return r->sample_rate; }
WEB_EXPORT int web_result_channels(const web_result* r) { return r->channels; }
WEB_EXPORT void web_result_free(web_result* r) { delete r; }

// `live`: a feed without end, decoded as its bytes come (see decode_settings).
WEB_EXPORT web_decoder* web_decoder_new(const char* name, const char* stream, int live)
{
    web_decoder* d = new web_decoder;
    media::stream_choice choice;
    media::parse_stream_choice(stream, &choice);
    d->sink.started = [d](int sample_rate, int channels) {
        d->sample_rate = sample_rate;
        d->channels = channels;
    };
    d->sink.samples = [d](const int16_t* samples, size_t count) { d->pcm.insert(d->pcm.end(), samples, samples + count); };
    media::decode_settings settings = one_thread();
    if (live) {
        settings.held_back_bytes = 0;
        settings.call_bytes = 0;
    }
    d->decoder.reset(new media::stream_decoder(choice, settings, d->sink, name));
    return d;
}

// 1, or 0 once refused (see web_decoder_refusal). The PCM it gave is added
// to what waits.
WEB_EXPORT int web_decoder_push(web_decoder* d, const uint8_t* bytes, size_t size)
{
    media::refusal why;
    if (d->decoder->push(bytes, size, &why))
        return 1;
    keep_refusal(why, &d->refused);
    return 0;
}

WEB_EXPORT int web_decoder_finish(web_decoder* d)
{
    media::refusal why;
    media::decode_result result;
    if (d->decoder->finish(&result, &why))
        return 1;
    keep_refusal(why, &d->refused);
    return 0;
}

// The counts so far, as JSON (see statistics_json).
WEB_EXPORT const char* web_decoder_statistics(web_decoder* d)
{
    d->text = statistics_json(d->decoder->counts());
    return d->text.c_str();
}

WEB_EXPORT int web_decoder_refusal_kind(const web_decoder* d) { return d->refused.kind; }
WEB_EXPORT const char* web_decoder_refusal(const web_decoder* d) { return d->refused.message.c_str(); }
WEB_EXPORT int web_decoder_sample_rate(const web_decoder* d) { return d->sample_rate; }
WEB_EXPORT int web_decoder_channels(const web_decoder* d) { return d->channels; }
WEB_EXPORT const int16_t* web_decoder_pcm(const web_decoder* d) { return d->pcm.data(); }
WEB_EXPORT size_t web_decoder_pcm_samples(const web_decoder* d) { return d->pcm.size(); }
// The waiting PCM has been read.
WEB_EXPORT void web_decoder_pcm_taken(web_decoder* d) { d->pcm.clear(); }
WEB_EXPORT void web_decoder_free(web_decoder* d) { delete d; }

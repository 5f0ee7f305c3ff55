// SPDX-License-Identifier: BSD-2-Clause
#include "input/riff_wave.h"

#include <cstdio>
#include <memory>

#include "input/container_demuxer.h"
#include "refusal.h"

namespace media {

namespace {

// Passes the data chunk of a WAV file to the sink as stream 0 and checks the fmt chunk for an MPEG
// format tag. The chunk walker drives it: chunk_begin() notes the kind of chunk, chunk_body()
// forwards or collects its bytes, and chunk_end() judges the collected format.
constexpr int format_mpeg = 0x0050;
constexpr int format_mpeg_layer3 = 0x0055;
constexpr int format_extensible = 0xFFFE;
// Of the fmt chunk: the format tag, and where an extensible format keeps its own.
constexpr size_t format_bytes = 26;
// The tag's two bytes end at 24 + 2 = 26, hence format_bytes.
constexpr size_t extensible_tag_at = 24;

// The casts keep bytes from 0x80 up from turning negative where char is signed. The string must
// reach at + 1.
int le16(const std::string& s, size_t at)
{
    return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8);
}

std::string format_description(int tag)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", tag);
    switch (tag) {
    case 0x0001: return std::string(hex) + " (PCM)";
    case 0x0003: return std::string(hex) + " (floating-point PCM)";
    case 0x2000: return std::string(hex) + " (AC-3)";
    default: return hex;
    }
}

}  // namespace

// The result is the length the walker will walk. A second data chunk stays chunk::other, so its
// bytes are ignored.
uint64_t riff_wave_demuxer::chunk_begin(const std::string& id, uint32_t size)
{
    current_ = chunk::other;
    if (id == "fmt ") {
        current_ = chunk::format;
        format_.clear();
    } else if (id == "bext") {
        have_bext_ = true;
    } else if (id == "data" && !have_data_) {
        current_ = chunk::data;
        have_data_ = true;
        sink_.stream_found({"data chunk"});
        // A file still being written says 0 or all ones.
        if (size == 0 || size == 0xFFFFFFFFu)
            return riff_open_ended;
    }
    return size;
}

void riff_wave_demuxer::chunk_body(const uint8_t* bytes, size_t size, uint64_t input_offset)
{
    if (current_ == chunk::data) {
        sink_.piece({0, bytes, size, input_offset});
    } else if (current_ == chunk::format && format_.size() < format_bytes) {
        // The body may arrive in pieces: with 20 bytes held and 30 arriving, 6 are taken.
        const size_t k = std::min(size, format_bytes - format_.size());
        format_.append(reinterpret_cast<const char*>(bytes), k);
    }
}

// The walker also calls this at the end of the input for a chunk cut short, so a truncated fmt
// chunk is judged by the bytes it has.
void riff_wave_demuxer::chunk_end()
{
    if (current_ != chunk::format || format_.size() < 2)
        return;
    int tag = le16(format_, 0);
    // An extensible chunk too short to hold the inner tag keeps 0xFFFE and is refused below.
    if (tag == format_extensible && format_.size() >= extensible_tag_at + 2)
        tag = le16(format_, extensible_tag_at);
    if (tag != format_mpeg && tag != format_mpeg_layer3)
        refuse(refusal_kind::no_audio, "a WAV file of audio format " + format_description(tag) + ", not MPEG audio");
}

namespace {

bool is_wave_file(const std::vector<uint8_t>& head)
{
    return is_riff_file(head, "WAVE");
}

container_demuxer open_wave_file(demux_sink& sink)
{
    const std::shared_ptr<riff_wave_demuxer> d = std::make_shared<riff_wave_demuxer>(sink);
    container_demuxer c = demuxer_of(d);
    // The lambda shares ownership of the demuxer and asks it when called, so a bext chunk counts
    // once its header has been walked.
    c.name = [d] { return d->broadcast_wave() ? std::string("Broadcast WAV") : std::string(); };
    return c;
}

}  // namespace

// RIFF WAVE with MPEG audio in its data chunk (Broadcast WAV).
extern const container_type wave_file = {"WAV", "a", is_wave_file, open_wave_file, nullptr, nullptr};

}  // namespace media

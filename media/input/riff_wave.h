// SPDX-License-Identifier: BSD-2-Clause
// RIFF WAVE files whose audio is MPEG (format tag 0x0050, or 0x0055), as
// broadcast systems write them (Broadcast WAV): only the data chunk is
// audio; every other chunk (bext, cart, mext, LIST, fact, JUNK, ...) is
// passed over, before the data chunk or after it. A WAV file of any other
// audio format is refused.
#ifndef RO3DIZOREV_MEDIA_RIFF_WAVE_H
#define RO3DIZOREV_MEDIA_RIFF_WAVE_H

#include <string>

#include "input/demux.h"
#include "input/riff_chunks.h"

namespace media {

struct riff_wave_demuxer {
    explicit riff_wave_demuxer(demux_sink& sink) : sink_(sink), walker_(*this) {}
    void feed(const uint8_t* bytes, size_t size, uint64_t input_offset) { walker_.feed(bytes, size, input_offset); }
    void finish() { walker_.finish(); }

    // Whether the file has a bext chunk: a Broadcast WAV file.
    bool broadcast_wave() const { return have_bext_; }

    // The chunk walker's handler.
    uint64_t chunk_begin(const std::string& id, uint32_t size);
    void chunk_body(const uint8_t* bytes, size_t size, uint64_t input_offset);
    void chunk_end();

private:
    enum class chunk { other, format, data };

    demux_sink& sink_;
    riff_chunk_walker<riff_wave_demuxer> walker_;
    chunk current_ = chunk::other;
    std::string format_;  // the first bytes of the fmt chunk
    bool have_bext_ = false;
    bool have_data_ = false;
};

}  // namespace media

#endif

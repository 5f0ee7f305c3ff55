// SPDX-License-Identifier: BSD-2-Clause
// Video CD tracks as files (RIFF CDXA, the AVSEQnn.DAT of a Video CD): the
// data chunk holds raw 2352-byte CD sectors, each a 12-byte sync pattern, a
// 4-byte header, in Mode 2 an 8-byte subheader, then the user data: 2324
// bytes in Form 2 (the MPEG sectors), 2048 in Form 1. The user data
// together make an MPEG-1 system stream, which is demultiplexed as such.
#ifndef RO3DIZOREV_MEDIA_RIFF_CDXA_H
#define RO3DIZOREV_MEDIA_RIFF_CDXA_H

#include <string>
#include <vector>

#include "input/demux.h"
#include "input/program_stream.h"
#include "input/riff_chunks.h"

namespace media {

struct riff_cdxa_demuxer {
    explicit riff_cdxa_demuxer(demux_sink& sink) : walker_(*this), system_stream_(sink) {}
    void feed(const uint8_t* bytes, size_t size, uint64_t input_offset) { walker_.feed(bytes, size, input_offset); }
    void finish();

    // The chunk walker's handler.
    uint64_t chunk_begin(const std::string& id, uint32_t size);
    void chunk_body(const uint8_t* bytes, size_t size, uint64_t input_offset);
    void chunk_end() {}

private:
    void take_sector();

    riff_chunk_walker<riff_cdxa_demuxer> walker_;
    program_stream_demuxer system_stream_;
    bool in_data_ = false;
    std::vector<uint8_t> sector_;   // the sector being gathered
    uint64_t sector_offset_ = 0;    // its input offset
};

}  // namespace media

#endif

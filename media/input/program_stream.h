// SPDX-License-Identifier: BSD-2-Clause
// MPEG program streams (MPEG-2 packs), MPEG-1 system streams (Video CD) and
// streams of bare PES packets: the audio streams are the PES stream ids 0xC0
// to 0xDF, numbered in order of appearance.
#ifndef RO3DIZOREV_MEDIA_PROGRAM_STREAM_H
#define RO3DIZOREV_MEDIA_PROGRAM_STREAM_H

#include <vector>

#include "input/demux.h"

namespace media {

// Program streams, MPEG-1 system streams and bare PES streams.
struct program_stream_demuxer {
    explicit program_stream_demuxer(demux_sink& sink) : sink_(sink) {}
    void feed(const uint8_t* bytes, size_t size, uint64_t input_offset);
    void finish();

private:
    void parse(bool at_end);

    demux_sink& sink_;
    stream_buffer buffer_;
    std::vector<int> stream_ids_;  // audio stream ids in order of appearance
};

}  // namespace media

#endif

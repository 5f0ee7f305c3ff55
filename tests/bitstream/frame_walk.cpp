/*
 * Steps through a stream by parsing each header and jumping ahead by the frame length it yields,
 * while one decoder record carries the state that follow-up headers are checked against.
 */
#include "frame_walk.h"

#include "bitstream/bit_reader.h"
#include "interface/frame_pipeline.h"
#include "bitstream_fixtures.h"

namespace bitstream_testing {

frame_walk walk_frames(const std::vector<uint8_t>& stream)
{
    // Sync bits, ID, layer, protection bit, bitrate index and sampling frequency.
    constexpr uint32_t fixed_fields = 0xFFFFFC00u;
    frame_walk walk;
    auto decoder = zeroed_stream();
    const audio_header& h = decoder->audio_header;
    const uint8_t* const data = stream.data();
    const size_t size = stream.size();
    size_t pos = 0;
    while (pos < size) {
        bit_reader br;
        bit_reader_init(&br, data + pos, static_cast<int32_t>(size - pos));
        const uint32_t w = find_sync(&br, 0xFFF00000u, 0xFFF00000u);
        if (w == 0) {
            walk.failure = "no sync word after byte " + std::to_string(pos);
            break;
        }
        // The search leaves cur just past the four header bytes.
        const size_t at = static_cast<size_t>(br.cur - data) - 4;
        walk.skipped += at - pos;
        if (take_frame_header(decoder.get(), w, walk.frames.empty() ? 1 : 0) != 0) {
            walk.failure = "header at byte " + std::to_string(at) + " refused";
            break;
        }
        // If the last frame is cut short, next lies past the stream's size, and so does the end
        // the walk reports.
        size_t next = at + static_cast<size_t>(h.frame_bytes);
        if (h.bitrate_index == 0) {
            bit_reader_init(&br, data + at + 4, static_cast<int32_t>(size - at - 4));
            next = find_sync(&br, fixed_fields, w & fixed_fields) != 0 ? static_cast<size_t>(br.cur - data) - 4 : size;
        }
        // h refers to the record that the next header overwrites, so the frame keeps its own copy.
        walk.frames.push_back({at, next - at, h});
        pos = next;
    }
    walk.end = pos;
    return walk;
}

}  // namespace bitstream_testing

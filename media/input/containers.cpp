// SPDX-License-Identifier: BSD-2-Clause
// The containers the front end reads, in the order detection tries them.
// A container is added with a file of its own that defines its type and a
// row here.
#include <memory>

#include "input/container_demuxer.h"
#include "input/demux.h"
#include "input/riff_chunks.h"
#include "walk/audio_tags.h"

namespace media {

extern const container_type wave_file, cdxa_file, other_riff_form;
extern const container_type matroska_file, webm_file, mp4_file, quicktime_file, avi_file;
extern const container_type system_stream, program_stream, transport_stream, m2ts, pes_stream;

namespace {

const container_type* const container_table[] = {
    // A file that begins with an ID3v2 tag is MPEG audio, whatever its tag holds.
    &elementary_stream,
    &wave_file,
    &cdxa_file,
    &avi_file,
    &other_riff_form,
    &webm_file,
    &matroska_file,
    &mp4_file,
    &quicktime_file,
    &system_stream,
    &program_stream,
    &transport_stream,
    &m2ts,
    &pes_stream,
};

bool starts_with_id3v2(const std::vector<uint8_t>& head)
{
    const tag_match t = tag_at(head.data(), head.size(), 0, true);
    return t.status == tag_match::found && t.kind == tag_kind::id3v2;
}

// Plain elementary streams pass through as they are: tags and junk around
// the frames are the stream host's business.
container_demuxer open_elementary_stream(demux_sink& sink)
{
    sink.stream_found({"elementary stream"});
    container_demuxer c;
    demux_sink* s = &sink;
    c.feed = [s](const uint8_t* bytes, size_t size, uint64_t input_offset) { s->piece({0, bytes, size, input_offset}); };
    c.finish = [] {};
    return c;
}

bool is_other_riff_form(const std::vector<uint8_t>& head)
{
    return is_riff_file(head);
}

std::string refusal_of_riff_form(const std::vector<uint8_t>& head)
{
    const std::string form(head.begin() + 8, head.begin() + 12);
    return "a RIFF file of form '" + form + "', which is not read; only WAVE, CDXA (Video CD) and AVI are";
}

}  // namespace

// MPEG audio frames, perhaps with tags or junk around them.
extern const container_type elementary_stream = {"elementary stream", "an", starts_with_id3v2,
                                                 open_elementary_stream, nullptr, nullptr};
extern const container_type other_riff_form = {"RIFF", "a", is_other_riff_form, nullptr, nullptr,
                                               refusal_of_riff_form};

container_list containers()
{
    return {std::begin(container_table), std::end(container_table)};
}

}  // namespace media

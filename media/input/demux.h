// SPDX-License-Identifier: BSD-2-Clause
// Containers of MPEG audio and the audio bytes taken out of them.
//
// The container is found from the content. Every demultiplexer hands on the
// audio bytes of each stream alone, in pieces that lie one after the other in
// the input, each with its input offset: packet headers, other streams,
// sector headers and RIFF chunks other than the audio data are left out.
// Each container has a file of its own; they share this interface. The
// containers of films and recordings (Matroska, MP4 and QuickTime, AVI) are
// read through libavformat where the tool is built with it
// (libavformat_demux.h), which hands on their packets the same way.
#ifndef RO3DIZOREV_MEDIA_DEMUX_H
#define RO3DIZOREV_MEDIA_DEMUX_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "input/input_reader.h"
#include "input/stream_buffer.h"

namespace media {

// How a stream is named to the user, and what a transport stream's tables say of it.
struct stream_label {
    stream_label() = default;
    stream_label(std::string label_name) : name(std::move(label_name)) {}

    std::string name;      // "elementary stream", "stream id 0xC0", "PID 0x0102", "track 2", ...
    int pid = -1;          // transport streams only
    int program = -1;      // the program number of the map table that lists it
    int track = -1;        // the number a Matroska, MP4 or AVI file gives the track
    std::string language;  // ISO 639-2 code of the map table's language descriptor or the track's header
};

struct audio_piece {
    size_t stream;          // 0 for the first audio stream found, and so on
    const uint8_t* bytes;
    size_t size;
    uint64_t input_offset;  // where bytes[0] lies in the input
};

struct demux_sink {
    // A new audio stream, numbered by the order of these calls.
    std::function<void(const stream_label& label)> stream_found;
    std::function<void(const audio_piece& piece)> piece;
    // Whether the pieces of a stream are wanted at all; asked where packets
    // can be passed over unread (libavformat's containers), once every
    // stream is found. May be empty: all are.
    std::function<bool(size_t stream)> wanted;
    // After every piece of input, for progress reports; may be empty.
    std::function<void()> piece_done;
};

// A demultiplexer of one container at work, fed the input from its start
// in pieces of any size, each with its input offset.
struct container_demuxer {
    std::function<void(const uint8_t* bytes, size_t size, uint64_t input_offset)> feed;
    std::function<void()> finish;
    // The container's name for the user once finished; empty: the type's.
    std::function<std::string()> name;
};

// A container the front end reads: each has a file of its own that defines
// its type, and one row in the table of containers (containers.cpp), whose
// order is the order in which detection tries them.
struct container_type {
    const char* name;     // "MPEG program stream", "Matroska", ... as messages name it
    const char* article;  // "a" or "an", for "an MP4 file"
    // Whether the input's first bytes begin this container.
    bool (*recognises)(const std::vector<uint8_t>& head);
    // A demultiplexer the input is fed to; or, where this is null, `read`
    // reads the input itself (libavformat's containers) and returns the
    // container's name for the user.
    container_demuxer (*open)(demux_sink& sink);
    std::string (*read)(input_reader& in, const container_type& type, demux_sink& sink);
    // Where not null: detection refuses the input with this (a RIFF form that is not read).
    std::string (*refusal)(const std::vector<uint8_t>& head);
};

// The containers, in the order detection tries them; an input that begins
// like none of them is an elementary stream.
struct container_list {
    const container_type* const* begin;
    const container_type* const* end;
};
container_list containers();
extern const container_type elementary_stream;

// Decides from the first bytes of the input; refuses a RIFF form that is not read.
const container_type& detect_container(const std::vector<uint8_t>& head);

// "a Matroska file", "an MP4 file", ...
std::string a_file_of(const container_type& type);

// Reads the input to its end and hands every audio piece to the sink, in
// input order (for MP4 and QuickTime files: in the order of each track's
// samples). Returns the container's name for the user.
std::string demux(input_reader& in, const container_type& type, demux_sink& sink);

// The header of a PES packet, in the MPEG-2 or the MPEG-1 layout: its
// length, the payload beginning right after it.
struct pes_header {
    enum header_status { complete, incomplete, invalid } status;
    size_t length;
};
pes_header read_pes_header(const uint8_t* packet, size_t size);

// Where the payload of a PES packet begins; `size` when the bytes do not
// hold a whole packet header.
size_t pes_payload_start(const uint8_t* packet, size_t size);

// Hands on the payload of the PES packet held in `packet` from `from` to `to`.
void deliver_pes(demux_sink& sink, size_t stream, const stream_buffer& packet, uint64_t from, uint64_t to);

}  // namespace media

#endif

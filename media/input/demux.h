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

enum class container_kind {
    elementary,        // MPEG audio frames, perhaps with tags or junk around them
    program_stream,    // MPEG-2 pack headers
    system_stream,     // MPEG-1 pack headers
    pes_stream,        // PES packets without pack headers
    transport_stream,  // 188-byte packets
    m2ts,              // 192-byte packets: a 4-byte time stamp before each transport packet
    riff_wave,         // RIFF WAVE with MPEG audio in its data chunk (Broadcast WAV)
    riff_cdxa,         // RIFF CDXA: Video CD sectors holding an MPEG-1 system stream
    // Read through libavformat:
    matroska,          // an EBML header of document type "matroska"
    webm,              // an EBML header of document type "webm"
    mp4,               // ISO base media: an ftyp box of any brand but QuickTime's
    quicktime,         // an ftyp box of brand "qt  ", or one of moov, mdat, wide, free, skip first
    avi,               // RIFF AVI
};

// Decides from the first bytes of the input; fails for a RIFF form that is not read.
container_kind detect_container(const std::vector<uint8_t>& head);

// Whether the container is read through libavformat rather than fed to a
// demuxer of the tool's own.
bool read_through_libavformat(container_kind kind);

// "Matroska", "MP4", ... as messages name the container.
std::string container_kind_name(container_kind kind);
// "a Matroska file", "an MP4 file", ...
std::string a_file_of(container_kind kind);

// The refusal of a build without libavformat: "a Matroska file: MPEG audio
// in Matroska is read by builds with libavformat".
std::string without_libavformat_refusal(container_kind kind);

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

struct elementary_demuxer;
struct program_stream_demuxer;
struct transport_stream_demuxer;
struct riff_wave_demuxer;
struct riff_cdxa_demuxer;

// The demultiplexer of one container, fed the input from its start in
// pieces of any size. A container that libavformat reads is not fed (the
// library reads the input itself, see demux()): a demuxer of one refuses it
// as a build without libavformat does.
struct demuxer {
    demuxer(container_kind kind, demux_sink& sink);
    ~demuxer();
    demuxer(const demuxer&) = delete;
    demuxer& operator=(const demuxer&) = delete;

    void feed(const uint8_t* bytes, size_t size);
    void finish();
    // The container's name for the user; complete after finish().
    std::string container_name() const;

private:
    container_kind kind_;
    uint64_t offset_ = 0;  // of the next byte fed
    std::unique_ptr<elementary_demuxer> elementary_;
    std::unique_ptr<program_stream_demuxer> program_;
    std::unique_ptr<transport_stream_demuxer> transport_;
    std::unique_ptr<riff_wave_demuxer> wave_;
    std::unique_ptr<riff_cdxa_demuxer> cdxa_;
};

// Reads the input to its end and hands every audio piece to the sink, in
// input order (for MP4 and QuickTime files: in the order of each track's
// samples). Returns the container's name for the user.
std::string demux(input_reader& in, container_kind kind, demux_sink& sink);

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

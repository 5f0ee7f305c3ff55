// SPDX-License-Identifier: BSD-2-Clause
// A small muxer for the tests: puts elementary streams into MPEG
// program streams, MPEG-1 system streams, transport streams (also of
// 192-byte packets), RIFF WAVE files and Video CD sector files, with packets
// that do not line up with the audio frames; and the heads of the containers
// the tool reads through libavformat.
#ifndef RO3DIZOREV_STREAM_MUXERS_H
#define RO3DIZOREV_STREAM_MUXERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using bytes = std::vector<uint8_t>;

// Pack headers and PES packets of MPEG-2 syntax, one audio stream id per
// stream from 0xC0 on, with a system header, a video and a padding packet
// in between. Packet payloads take up to `payload` bytes.
bytes program_stream(const std::vector<bytes>& audio, size_t payload = 2000);

// The same with MPEG-1 pack and packet headers (Video CD): stuffing bytes,
// buffer sizes and time stamps in the packet headers.
bytes system_stream(const std::vector<bytes>& audio, size_t payload = 2300);

struct transport_options {
    bool tables = true;            // a program association and a program map table
    std::vector<int> pids;         // one per audio stream; 0x101, 0x102, .. by default
    std::vector<int> table_order;  // the order in which the map table lists the streams
    size_t payload = 2500;         // bytes of audio per PES packet
    std::vector<std::string> languages;  // a language descriptor per stream; none where empty
    int program = 1;               // the program number of the one program
};

// 188-byte packets: the tables, a video PID and the audio PES packets.
bytes transport_stream(const std::vector<bytes>& audio, const transport_options& options = {});

// The same packets, each after a 4-byte arrival time stamp (BDAV, .m2ts).
bytes m2ts(const bytes& transport_packets);

struct riff_chunk {
    std::string id;  // four characters
    bytes body;      // padded to an even length when written
    uint32_t size_field = 0xFFFFFFFFu;  // the size written; all ones for the body's own
};

// "RIFF", the size, the form ("WAVE", "CDXA") and the chunks.
bytes riff_file(const std::string& form, const std::vector<riff_chunk>& chunks);

// The body of a WAVE fmt chunk of the given format tag (0x0050 for MPEG).
bytes wave_format(int format_tag, int channels, int sample_rate);

// The first bytes of the films' containers, as the tool tells them apart:
// an EBML header of the document type ("matroska", "webm") and the start of
// a segment of unknown size; an ISO base media box (MP4, QuickTime) of a
// type and a body.
bytes ebml_head(const std::string& doc_type);
bytes iso_box(const std::string& type, const bytes& body);

// Files without an end, for hostile input: the heads, to be followed by
// whatever a test streams after them.
// A Matroska segment with one audio track (number 1) of the codec
// ("A_MPEG/L2") and the start of a cluster of unknown size.
bytes matroska_open_cluster(const std::string& codec_id);
// A SimpleBlock of the track whose size is given, not its body.
bytes matroska_block_header(int track, uint64_t size);
// An AVI file with one audio stream of the WAVE format tag and the start of
// its movi list, both of the largest size.
bytes avi_open_movi(int format_tag);
// An MP4 file type and index whose tracks each list `samples` samples of 576
// bytes, in a sample size table and nothing else.
bytes mp4_listing(int tracks, uint32_t samples);

// Raw 2352-byte Mode 2 sectors holding `user_data` in Form 1 (2048 bytes a
// sector) or Form 2 (2324), in a RIFF CDXA file as a Video CD has them. The
// error detection and correction bytes are filled with false frame headers.
bytes video_cd_file(const bytes& user_data, int form);

}  // namespace testing_support

#endif

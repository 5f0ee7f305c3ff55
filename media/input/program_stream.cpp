// SPDX-License-Identifier: BSD-2-Clause
#include "input/program_stream.h"

#include "bitstream/pes_header.h"
#include "input/container_demuxer.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace media {

namespace {

// Recognises three kinds of MPEG stream by their first bytes and splits them with one shared
// parser. Input collects in a buffer, from whose front parse() takes one pack header, packet or
// other unit at a time, handing audio packets to the sink. A unit that has not fully arrived stays
// there until more input comes, and finish() settles what is left at the end.
bool starts_with_pack_header(const std::vector<uint8_t>& head)
{
    return head.size() >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA;
}

// The pack header's marker bits tell MPEG-1 (0010) from MPEG-2 (01).
bool is_system_stream(const std::vector<uint8_t>& head)
{
    return starts_with_pack_header(head) && head.size() > 4 && (head[4] & 0xF0) == 0x20;
}

// This is the remainder of the pack header test: a head of just the four start code bytes counts
// as a program stream too.
bool is_program_stream(const std::vector<uint8_t>& head)
{
    return starts_with_pack_header(head) && !is_system_stream(head);
}

// PES packets of audio without pack headers.
bool is_pes_stream(const std::vector<uint8_t>& head)
{
    return head.size() >= 4 && begins_audio_pes_packet(head.data());
}

container_demuxer open_program_stream(demux_sink& sink)
{
    return demuxer_of(std::make_shared<program_stream_demuxer>(sink));
}

}  // namespace

// The three types differ in name and recogniser but open the same demuxer. A const at namespace
// scope is local to its file unless declared extern.
extern const container_type program_stream = {"MPEG program stream", "an", is_program_stream, open_program_stream,
                                              nullptr, nullptr};
extern const container_type system_stream = {"MPEG-1 system stream", "an", is_system_stream, open_program_stream,
                                             nullptr, nullptr};
extern const container_type pes_stream = {"MPEG PES stream", "an", is_pes_stream, open_program_stream, nullptr,
                                          nullptr};

void program_stream_demuxer::feed(const uint8_t* bytes, size_t size, uint64_t input_offset)
{
    buffer_.append(bytes, size, input_offset);
    parse(false);
}

// parse(true) can still leave a few bytes, too short for the header fields it must read; they are
// dropped.
void program_stream_demuxer::finish()
{
    parse(true);
    buffer_.drop_before(buffer_.end());
}

// Returning without dropping anything means waiting: the next call starts again at the same byte.
void program_stream_demuxer::parse(bool at_end)
{
    for (;;) {
        const uint64_t at = buffer_.begin();
        const uint8_t* b = buffer_.data(at);
        const size_t left = buffer_.size();
        if (left < 4)
            return;
        if (!(b[0] == 0 && b[1] == 0 && b[2] == 1)) {
            // Lost: go on at the next start code prefix.
            size_t i = 1;
            while (i + 3 <= left && !(b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1))
                ++i;
            if (i + 3 > left) {
                buffer_.drop_before(at + left - 2);  // the last two bytes may begin a prefix
                return;
            }
            buffer_.drop_before(at + i);
            continue;
        }
        const int code = b[3];
        size_t length;
        if (code == 0xBA) {
            if (left < 5)
                return;
            if ((b[4] & 0xC0) == 0x40) {
                if (left < 14)
                    return;
                // The low three bits of byte 13 count the stuffing bytes after the header: 0xFB
                // gives 14 + 3 = 17.
                length = 14 + (b[13] & 7u);
            } else if ((b[4] & 0xF0) == 0x20) {
                length = 12;
            } else {
                // With neither marker the header's length is unknown, so just the start code is
                // skipped and the search above finds the next prefix.
                length = 4;
            }
        } else if (code == 0xB9) {
            length = 4;
        } else if (code >= 0xBB) {
            if (left < 6)
                return;
            // The length field counts the bytes after itself: 0x07 0xDE is 2014, so the packet
            // takes 2020 bytes. At most 65541 bytes are waited for.
            length = 6 + ((static_cast<size_t>(b[4]) << 8) | b[5]);
        } else {
            buffer_.drop_before(at + 1);  // not a start code of a program stream
            continue;
        }
        if (length > left) {
            if (!at_end)
                return;
            length = left;  // a cut-off last packet: what there is of it
        }
        if (is_audio_stream_id(code)) {
            // The position in stream_ids_ is the stream's number for the sink, so ids are appended
            // and never reordered. The sink hears of a stream before its first packet.
            auto known = std::find(stream_ids_.begin(), stream_ids_.end(), code);
            if (known == stream_ids_.end()) {
                char name[32];
                std::snprintf(name, sizeof name, "stream id 0x%02X", code);
                stream_ids_.push_back(code);
                sink_.stream_found({name});
                // push_back may have moved the elements, so the iterator is taken anew.
                known = stream_ids_.end() - 1;
            }
            deliver_pes(sink_, static_cast<size_t>(known - stream_ids_.begin()), buffer_, at, at + length);
        }
        // The packet is dropped after its delivery, which reads from the buffer. The length is at
        // least 4 here, so the loop always advances.
        buffer_.drop_before(at + length);
    }
}

}  // namespace media

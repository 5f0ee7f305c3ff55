// SPDX-License-Identifier: BSD-2-Clause
// The start of an MPEG PES packet of audio: the start code prefix 00 00 01
// and a stream id of the audio range, 0xC0 to 0xDF. The library takes such
// bytes at the start of a call for a packet header to skip; the front end's
// demultiplexers and frame walk know them by the same rule.
#ifndef RO3DIZOREV_PES_HEADER_H
#define RO3DIZOREV_PES_HEADER_H

#include <cstdint>

inline bool is_audio_stream_id(int32_t id)
{
    return id >= 0xC0 && id <= 0xDF;
}

// p[0..3] are there.
inline bool begins_audio_pes_packet(const uint8_t* p)
{
    return p[0] == 0x00 && p[1] == 0x00 && p[2] == 0x01 && is_audio_stream_id(p[3]);
}

#endif

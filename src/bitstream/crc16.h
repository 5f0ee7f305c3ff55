// SPDX-License-Identifier: BSD-2-Clause
// CRC-16 of protected frames: polynomial 0x8005, preset 0xFFFF, fed most
// significant bit first, no final inversion; and which bits of a frame it
// covers, for the decoder and for the front end's frame walk alike.
#ifndef RO3DIZOREV_CRC16_H
#define RO3DIZOREV_CRC16_H

#include <cstdint>

#include "ro3dizorev.h"

// Feeds the low n bits of value (n from 0 to 16); the accumulator keeps only
// its low 16 bits afterwards.
void crc16_update(int32_t n, uint32_t value, uint32_t* accumulator);

// The CRC over the header bits after the protection bit (the low 16 bits of
// the header word) and the allocation fields of a Layer I frame, read with
// this many channels below the joint-stereo bound.
uint32_t crc_layer1(uint32_t header_word, int32_t channels, int32_t jsbound, const int32_t allocation[2][32]);

// The same for Layer II, which also covers the scalefactor selection of the
// subbands with something allocated; allocation_bits gives the width of each
// subband's allocation field below sblimit.
uint32_t crc_layer2(uint32_t header_word, int32_t channels, int32_t jsbound, int32_t sblimit,
                    const int32_t allocation_bits[32], const int32_t allocation[2][32], const int32_t scfsi[2][32]);

// The same of a frame whose header the decoder's record holds.
inline uint32_t crc_layer1(const audio_header* h, const int32_t allocation[2][32])
{
    return crc_layer1(h->header_word, h->channels, h->jsbound, allocation);
}

inline uint32_t crc_layer2(const audio_header* h, const int32_t allocation_bits[32], const int32_t allocation[2][32],
                           const int32_t scfsi[2][32])
{
    return crc_layer2(h->header_word, h->channels, h->jsbound, h->sblimit, allocation_bits, allocation, scfsi);
}

#endif

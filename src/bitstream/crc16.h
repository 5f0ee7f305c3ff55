// CRC-16 of protected frames: polynomial 0x8005, preset 0xFFFF, fed most
// significant bit first, no final inversion. Depends on the header record
// alone: the command-line tool's frame walk checks frames with the same
// crc16_update.
#ifndef RO3DIZOREV_CRC16_H
#define RO3DIZOREV_CRC16_H

#include <cstdint>

#include "ro3dizorev.h"

// Feeds the low n bits of value (n from 0 to 16); the accumulator keeps only
// its low 16 bits afterwards.
void crc16_update(int32_t n, uint32_t value, uint32_t* accumulator);

// The CRC over the header bits after the protection bit and the allocation
// fields of a Layer I frame.
uint32_t crc_layer1(const audio_header* header, const int32_t allocation[2][32]);

// The same for Layer II, which also covers the scalefactor selection;
// allocation_bits gives the width of each subband's allocation field below
// the header's sblimit.
uint32_t crc_layer2(const audio_header* header, const int32_t allocation_bits[32], const int32_t allocation[2][32],
                    const int32_t scfsi[2][32]);

#endif

// SPDX-License-Identifier: BSD-2-Clause
#include "bitstream/crc16.h"

// Each data bit, highest first, is compared with the register's outgoing bit 15, and the
// polynomial is applied only where they differ. From 0xFFFF, a 1 bit gives 0xFFFE, while a 0 bit
// gives 0xFFFE ^ 0x8005 = 0x7FFB. Bits pushed above 15 are harmless inside the loop, since only
// bit 15 is tested, and the final mask drops them.
void crc16_update(int32_t n, uint32_t value, uint32_t* accumulator)
{
    uint32_t crc = *accumulator;
    for (int32_t i = n - 1; i >= 0; --i) {
        const uint32_t carry = (crc >> 15) & 1u;
        crc <<= 1;
        if (carry != ((value >> i) & 1u))
            crc ^= 0x8005u;
    }
    *accumulator = crc & 0xFFFFu;
}

uint32_t crc_layer1(uint32_t header_word, int32_t channels, int32_t jsbound, const int32_t allocation[2][32])
{
    uint32_t crc = 0xFFFFu;
    crc16_update(16, header_word, &crc);
    for (int32_t sb = 0; sb < 32; ++sb) {
        // From jsbound up the channels share one allocation field, so only row 0 is fed.
        const int32_t coded = sb < jsbound ? channels : 1;
        for (int32_t ch = 0; ch < coded; ++ch)
            crc16_update(4, static_cast<uint32_t>(allocation[ch][sb]), &crc);
    }
    return crc;
}

uint32_t crc_layer2(uint32_t header_word, int32_t channels, int32_t jsbound, int32_t sblimit,
                    const int32_t allocation_bits[32], const int32_t allocation[2][32], const int32_t scfsi[2][32])
{
    uint32_t crc = 0xFFFFu;
    crc16_update(16, header_word, &crc);
    for (int32_t sb = 0; sb < sblimit; ++sb) {
        const int32_t coded = sb < jsbound ? channels : 1;
        for (int32_t ch = 0; ch < coded; ++ch)
            crc16_update(allocation_bits[sb], static_cast<uint32_t>(allocation[ch][sb]), &crc);
    }
    // A second pass, because all the allocations come before any selection information. It visits
    // every channel even from jsbound up, so there row 1 of the allocation must be filled in too.
    for (int32_t sb = 0; sb < sblimit; ++sb) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            if (allocation[ch][sb] != 0)
                crc16_update(2, static_cast<uint32_t>(scfsi[ch][sb]), &crc);
        }
    }
    return crc;
}

/*
 * Computes the check value of a protected frame by feeding its header fields, then its allocation
 * fields, through one running register. Each layer's function continues from the header's result,
 * and its calls follow the order of the fields in the stream, so swapping two of them changes the
 * result.
 */
#include "bitstream/crc16.h"

void crc16_update(int32_t n, uint32_t value, uint32_t* accumulator)
{
    uint32_t crc = *accumulator;
    for (int32_t i = n - 1; i >= 0; --i) {
        // The top bit is read before the shift moves it out. From 0xFFFF a 1 bit matches it and
        // gives 0xFFFE; a 0 bit differs and gives 0xFFFE ^ 0x8005 = 0x7FFB.
        const uint32_t carry = (crc >> 15) & 1u;
        crc <<= 1;
        if (carry != ((value >> i) & 1u))
            crc ^= 0x8005u;
    }
    *accumulator = crc & 0xFFFFu;
}

namespace {

uint32_t crc_of_header(const audio_header* h)
{
    uint32_t crc = 0xFFFFu;
    crc16_update(4, static_cast<uint32_t>(h->bitrate_index), &crc);
    crc16_update(2, static_cast<uint32_t>(h->sample_rate_index), &crc);
    crc16_update(1, static_cast<uint32_t>(h->padding_bit), &crc);
    crc16_update(1, static_cast<uint32_t>(h->private_bit), &crc);
    crc16_update(2, static_cast<uint32_t>(h->mode), &crc);
    crc16_update(2, static_cast<uint32_t>(h->mode_extension), &crc);
    crc16_update(1, static_cast<uint32_t>(h->copyright), &crc);
    crc16_update(1, static_cast<uint32_t>(h->original_copy), &crc);
    crc16_update(2, static_cast<uint32_t>(h->emphasis), &crc);
    return crc;
}

}  // namespace

uint32_t crc_layer1(const audio_header* h, const int32_t allocation[2][32])
{
    uint32_t crc = crc_of_header(h);
    for (int32_t sb = 0; sb < 32; ++sb) {
        // From jsbound up both channels share one allocation field, so it is fed once, from
        // channel 0.
        const int32_t channels = sb < h->jsbound ? h->channels : 1;
        for (int32_t ch = 0; ch < channels; ++ch)
            crc16_update(4, static_cast<uint32_t>(allocation[ch][sb]), &crc);
    }
    return crc;
}

uint32_t crc_layer2(const audio_header* h, const int32_t allocation_bits[32], const int32_t allocation[2][32],
                    const int32_t scfsi[2][32])
{
    uint32_t crc = crc_of_header(h);
    for (int32_t sb = 0; sb < h->sblimit; ++sb) {
        const int32_t channels = sb < h->jsbound ? h->channels : 1;
        for (int32_t ch = 0; ch < channels; ++ch)
            crc16_update(allocation_bits[sb], static_cast<uint32_t>(allocation[ch][sb]), &crc);
    }
    for (int32_t sb = 0; sb < h->sblimit; ++sb) {
        for (int32_t ch = 0; ch < h->channels; ++ch) {
            // A subband with allocation 0 carries no selection field in the stream, so none is
            // fed.
            if (allocation[ch][sb] != 0)
                crc16_update(2, static_cast<uint32_t>(scfsi[ch][sb]), &crc);
        }
    }
    return crc;
}

// SPDX-License-Identifier: BSD-2-Clause
#include "support/decoder.h"

#include <gtest/gtest.h>

#include "bitstream/bit_reader.h"
#include "interface/frame_pipeline.h"

namespace testing_support {

// Gives tests decoders that free themselves, and drives the engine's header parsing and bit reader
// directly. The creation helpers all build on new_decoder; its failed expectation does not end the
// test, so they check the pointer before using it.
void decoder_release::operator()(audio_stream* s) const
{
    free_audio_decoder(s);
}

decoder_ptr new_decoder()
{
    decoder_ptr d(open_VADIdu_Audio_stream());
    EXPECT_NE(d, nullptr) << "open_VADIdu_Audio_stream failed";
    return d;
}

decoder_ptr started_decoder(const std::vector<uint8_t>& first_bytes)
{
    decoder_ptr d = new_decoder();
    if (d) {
        EXPECT_EQ(init_audio_decoder(d.get(), first_bytes.data(), static_cast<uint32_t>(first_bytes.size())), 0);
    }
    return d;
}

decoder_ptr new_reset_decoder()
{
    decoder_ptr d = new_decoder();
    if (d)
        reset_audio_decoder(d.get());
    return d;
}

void set_first_header(audio_stream* decoder, uint32_t word)
{
    // A header of ID 0 is one of MPEG-2 at low sampling frequencies, which
    // the decoder accepts when asked.
    if ((word & 0x00080000u) == 0)
        decoder->accept_lsf = 1;
    EXPECT_EQ(take_frame_header(decoder, word, 1), 0) << std::hex << "header " << word << " refused";
}

uint32_t bind_frame(audio_stream* decoder, std::vector<uint8_t>& frame)
{
    // Appended before the reader is bound, because growing the vector may move its buffer and
    // leave the reader's pointers dangling.
    frame.insert(frame.end(), 4, 0);
    bit_reader* br = &decoder->bit_reader;
    bit_reader_init(br, frame.data(), static_cast<int32_t>(frame.size()));
    const uint32_t word = find_sync(br, 0xFFF00000u, 0xFFF00000u);
    EXPECT_EQ(br->cur - br->start, 4) << "the frame does not begin with its header";
    prime_bits(br);
    return word;
}

int64_t bits_read(const bit_reader& br)
{
    // Whole bytes fetched, less the bits still waiting in the reader: 8 bytes fetched with 20 bits
    // waiting give 64 - 20 = 44.
    return 8 * static_cast<int64_t>(br.cur - br.start) - br.bit_count;
}

}  // namespace testing_support

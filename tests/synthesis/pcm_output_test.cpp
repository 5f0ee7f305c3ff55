// SPDX-License-Identifier: BSD-2-Clause
// Clipping, interleaving and the overflow buffer of PCM emission.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "support/decoder.h"
#include "synthesis/pcm_output.h"

using namespace testing_support;

namespace {

// A group whose every value tells where it came from.
struct numbered_group {
    // Indexed by channel, step, then time instant, which is the layout emit_pcm takes. Emission
    // reorders it, so the channel ends up varying fastest.
    int32_t block[2][3][32];

    numbered_group()
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int b = 0; b < 3; ++b)
                for (int j = 0; j < 32; ++j)
                    block[ch][b][j] = value(ch, b, j);
    }

    // Since j + 1 stays at or below 32, no two places share a value, and the + 1 keeps each one
    // apart from a zero-filled buffer. Channel 1, step 2, instant 5 gives 1000 + 200 + 5 + 1 =
    // 1206. The largest value is 1232, so clipping never alters one.
    static int16_t value(int ch, int b, int j)
    {
        return static_cast<int16_t>(1000 * ch + 100 * b + j + 1);
    }

    // Emission order: step, then time instant, then channel.
    static std::vector<int16_t> emission_order(int channels, int groups = 1)
    {
        // For two channels the list starts 1, 1001, 2, 1002. Each further group repeats the same
        // 96 samples per channel, as if the same block had been emitted again.
        std::vector<int16_t> order;
        for (int g = 0; g < groups; ++g)
            for (int b = 0; b < 3; ++b)
                for (int j = 0; j < 32; ++j)
                    for (int ch = 0; ch < channels; ++ch)
                        order.push_back(value(ch, b, j));
        return order;
    }
};

// The channel count is set by hand because these tests feed no stream whose header would supply
// it.
decoder_ptr decoder_with_channels(int channels)
{
    decoder_ptr d = new_reset_decoder();
    d->audio_header.channels = channels;
    d->samples_written = 0;
    return d;
}

// The caller keeps from + count within v.size(), since the iterators are not checked.
std::vector<int16_t> head(const std::vector<int16_t>& v, size_t from, size_t count)
{
    return std::vector<int16_t>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                v.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(EmitPcm, ClipsToSixteenBitsAndStoresLittleEndian)
{
    // The pairs sit on both sides of each limit: 32767 and -32768 pass unchanged, and one step
    // further is already clipped. The INT32 extremes would show a clip that overflows in its own
    // arithmetic.
    const struct {
        int32_t value;
        int16_t stored;
    } cases[] = {{40000, 32767},  {-40000, -32768}, {32767, 32767},       {-32768, -32768},
                 {32768, 32767},  {-32769, -32768}, {INT32_MAX, 32767},   {INT32_MIN, -32768},
                 {0, 0},          {-2, -2}};
    decoder_ptr d = decoder_with_channels(1);
    int32_t block[2][3][32] = {};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        block[0][0][i] = cases[i].value;
    std::vector<int16_t> pcm(32, 0x1111);
    // The capacity is given in bytes: 64 bytes are just enough for the 32 samples of one step of
    // one channel.
    emit_pcm(&d->held_pcm, &d->samples_written, d->audio_header.channels, 1, block, pcm.data(), 64);
    EXPECT_EQ(d->samples_written, 32u);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(pcm[i], cases[i].stored) << cases[i].value;
    // The case -2 has index 9, so it lies in bytes 18 and 19. As 0xFFFE it must appear low byte
    // first: FE, then FF.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    EXPECT_EQ(bytes[18], 0xFE);
    EXPECT_EQ(bytes[19], 0xFF);
}

TEST(EmitPcm, InterleavesTwoChannelsAndKeepsOneChannelInTimeOrder)
{
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        decoder_ptr d = decoder_with_channels(channels);
        const numbered_group g;
        std::vector<int16_t> pcm(200, 0);
        // 400 bytes take 200 samples, more than the 96 or 192 emitted, so nothing may reach the
        // overflow buffer. Channel 1 of the group is filled even in the one-channel round, where
        // its values, from 1001 up, must not appear.
        emit_pcm(&d->held_pcm, &d->samples_written, d->audio_header.channels, 3, g.block, pcm.data(), 400);
        EXPECT_EQ(d->samples_written, 96u * static_cast<uint32_t>(channels));
        EXPECT_EQ(d->held_pcm.overflow_pending, 0u);
        EXPECT_EQ(head(pcm, 0, 96 * channels), numbered_group::emission_order(channels));
    }
}

// 192 samples into room for 50: the rest is held back and comes out first,
// in order, over the following drains.
TEST(EmitPcm, HoldsBackWhatDoesNotFitAndDrainsItInOrder)
{
    decoder_ptr d = decoder_with_channels(2);
    const numbered_group g;
    const std::vector<int16_t> order = numbered_group::emission_order(2, 2);
    std::vector<int16_t> pcm(400, 0);

    EXPECT_EQ(drain_overflow(&d->held_pcm, &d->samples_written, pcm.data(), 100), 0u);
    // 100 bytes take 50 of the 192 samples, which leaves 142 held back.
    emit_pcm(&d->held_pcm, &d->samples_written, d->audio_header.channels, 3, g.block, pcm.data(), 100);
    EXPECT_EQ(d->samples_written, 50u);
    EXPECT_EQ(d->held_pcm.overflow_pending, 142u);
    EXPECT_EQ(head(pcm, 0, 50), head(order, 0, 50));
    // Once a sample is held back, the rest of the call follows it.
    emit_pcm(&d->held_pcm, &d->samples_written, d->audio_header.channels, 3, g.block, pcm.data(), 100);
    EXPECT_EQ(d->samples_written, 50u);
    // All 192 samples of the second call join the 142 already held: 334.
    EXPECT_EQ(d->held_pcm.overflow_pending, 334u);

    // 40 bytes take samples 50 to 69 of the emission order, written from the start of the output,
    // and 334 - 20 = 314 stay held.
    EXPECT_EQ(drain_overflow(&d->held_pcm, &d->samples_written, pcm.data(), 40), 40u);
    EXPECT_EQ(head(pcm, 0, 20), head(order, 50, 20));
    EXPECT_EQ(d->held_pcm.overflow_pending, 314u);

    // The result counts bytes, while overflow_pending and samples_written count samples: 314
    // samples are 628 bytes.
    EXPECT_EQ(drain_overflow(&d->held_pcm, &d->samples_written, pcm.data(), 800), 628u);
    EXPECT_EQ(head(pcm, 0, 314), head(order, 70, 314));
    EXPECT_EQ(d->held_pcm.overflow_pending, 0u);
    EXPECT_EQ(d->held_pcm.overflow_write_pos, d->held_pcm.overflow_buffer);
    // A drain starts the count anew instead of adding to it. The 50 samples emitted and the 20
    // drained before are not included.
    EXPECT_EQ(d->samples_written, 314u);
}

TEST(EmitPcm, OddCapacityNeverWritesItsLastByte)
{
    decoder_ptr d = decoder_with_channels(2);
    const numbered_group g;
    std::vector<int16_t> pcm(60, 0x7777);
    // 101 bytes hold 50 whole samples and one spare byte. The vector itself is longer, 120 bytes,
    // so the bytes at 100 and 101 can be inspected and must keep their fill pattern.
    emit_pcm(&d->held_pcm, &d->samples_written, d->audio_header.channels, 3, g.block, pcm.data(), 101);
    EXPECT_EQ(d->samples_written, 50u);
    EXPECT_EQ(d->held_pcm.overflow_pending, 142u);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    EXPECT_EQ(bytes[100], 0x77);
    EXPECT_EQ(bytes[101], 0x77);
}

TEST(DrainOverflow, WithNothingHeldReturnsZeroAndRewindsTheWritePosition)
{
    decoder_ptr d = decoder_with_channels(2);
    // A write position left 17 samples into the buffer with nothing pending. The drain must rewind
    // it even though it copies nothing, and must also clear the old samples_written.
    d->held_pcm.overflow_write_pos = d->held_pcm.overflow_buffer + 17;
    d->samples_written = 5;
    std::vector<int16_t> pcm(10, 0);
    EXPECT_EQ(drain_overflow(&d->held_pcm, &d->samples_written, pcm.data(), 20), 0u);
    EXPECT_EQ(d->held_pcm.overflow_write_pos, d->held_pcm.overflow_buffer);
    EXPECT_EQ(d->samples_written, 0u);
}

// Room checked before each copy: the last held sample taking the last free
// place leaves nothing held back, though the result equals the capacity.
TEST(DrainOverflow, ResultAndWhatStaysHeldAtTheEdgesOfTheCapacity)
{
    // 192 held samples are 384 bytes. An odd capacity loses its last byte, so 383 delivers 382 and
    // keeps one sample, while 386 can deliver no more than the 384 there are.
    const struct {
        uint32_t capacity;
        uint32_t result;
        uint32_t still_held;
    } cases[] = {{0, 0, 192}, {1, 0, 192}, {382, 382, 1}, {383, 382, 1}, {384, 384, 0}, {386, 384, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        decoder_ptr d = decoder_with_channels(2);
        const numbered_group g;
        std::vector<int16_t> pcm(200, 0);
        // With no room at all, the whole group goes to the overflow buffer, which gives each case
        // the same 192 held samples to start from.
        emit_pcm(&d->held_pcm, &d->samples_written, d->audio_header.channels, 3, g.block, pcm.data(), 0);
        ASSERT_EQ(d->held_pcm.overflow_pending, 192u);
        EXPECT_EQ(drain_overflow(&d->held_pcm, &d->samples_written, pcm.data(), c.capacity), c.result);
        EXPECT_EQ(d->held_pcm.overflow_pending, c.still_held);
        EXPECT_EQ(head(pcm, 0, c.result / 2), head(numbered_group::emission_order(2), 0, c.result / 2));
        // The rewind is expected only once the buffer is empty; after a partial drain the position
        // is left unchecked.
        if (c.still_held == 0) {
            EXPECT_EQ(d->held_pcm.overflow_write_pos, d->held_pcm.overflow_buffer);
        }
    }
}

TEST(DrainOverflow, NothingHeldBeforeAResetIsDelivered)
{
    decoder_ptr d = decoder_with_channels(2);
    const numbered_group g;
    std::vector<int16_t> pcm(200, 0);
    emit_pcm(&d->held_pcm, &d->samples_written, d->audio_header.channels, 3, g.block, pcm.data(), 0);
    // The reset comes between holding back and draining, so the 192 samples from before it must be
    // gone, not played at the start of what follows.
    reset_audio_decoder(d.get());
    EXPECT_EQ(drain_overflow(&d->held_pcm, &d->samples_written, pcm.data(), 400), 0u);
    EXPECT_EQ(d->held_pcm.overflow_pending, 0u);
}

// Asked to hold back more than the overflow buffer takes, emission drops the
// excess and touches nothing beyond the buffer.
TEST(EmitPcm, DropsWhatIsBeyondTheOverflowBuffer)
{
    decoder_ptr d = decoder_with_channels(2);
    const numbered_group g;
    std::vector<int16_t> pcm(overflow_buffer_samples, 0);
    // 48 groups of 192 samples make 9216, which fills the overflow buffer exactly. If its size
    // changes, this count and the one in the final comparison must change with it.
    for (int i = 0; i < 48; ++i)
        emit_pcm(&d->held_pcm, &d->samples_written, d->audio_header.channels, 3, g.block, pcm.data(), 0);
    ASSERT_EQ(d->held_pcm.overflow_pending, static_cast<uint32_t>(overflow_buffer_samples));

    // A byte copy of the whole decoder covers the held samples, the pending count, the write
    // position and the fields around the buffer, so a stray write to any of them shows up.
    std::vector<uint8_t> before(sizeof(audio_stream));
    std::memcpy(before.data(), static_cast<const void*>(d.get()), before.size());
    for (int i = 0; i < 10; ++i)
        emit_pcm(&d->held_pcm, &d->samples_written, d->audio_header.channels, 3, g.block, pcm.data(), 0);
    EXPECT_EQ(std::memcmp(before.data(), static_cast<const void*>(d.get()), before.size()), 0)
        << "emission beyond a full overflow buffer changed the decoder";

    // The drain yields the first 48 groups in full, so the ten dropped calls neither replaced nor
    // shifted what was held.
    EXPECT_EQ(drain_overflow(&d->held_pcm, &d->samples_written, pcm.data(), 2 * overflow_buffer_samples), 2u * overflow_buffer_samples);
    EXPECT_EQ(pcm, numbered_group::emission_order(2, 48));
    EXPECT_EQ(d->held_pcm.overflow_pending, 0u);
}

}  // namespace

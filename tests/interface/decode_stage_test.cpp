// SPDX-License-Identifier: BSD-2-Clause
// decode_stage: frames decoded per call, bytes consumed, PCM stored and held
// back, and how the stage finds its way past words that are not frames.
#include <gtest/gtest.h>

#include "interface/stages.h"
#include "interface_fixtures.h"

using namespace interface_fixtures;

namespace {

// Runs decode_stage on chosen windows of bytes and checks the PCM it stores against a reference
// decoding of the same frames. started_decoder prepares the stream object, run_stage installs a
// buffer and makes the call, and the test then looks at the returned count, the bytes consumed and
// the fields of the stream. The object carries the next header, held-back PCM and the state word
// from one call to the next, so a following window begins right after the bytes already consumed.
// The expected numbers rest on frames of 576 bytes that give 4608 bytes of PCM.
const bytes three_frames = layer2_frames(3);
const std::vector<int16_t>& three_frames_pcm()
{
    // Decoded at the first call and kept, so later cases compare with the same 6912 samples, 2304
    // for each frame.
    static const std::vector<int16_t> pcm = reference_pcm(three_frames);
    return pcm;
}

// Offset and length are in bytes while the vector holds samples, so both are halved: 608 bytes
// from byte 4000 are samples 2000 to 2303. The range is not checked, so it must lie within the
// vector.
std::vector<int16_t> pcm_slice(const std::vector<int16_t>& pcm, size_t from_byte, size_t bytes_count)
{
    return std::vector<int16_t>(pcm.begin() + static_cast<std::ptrdiff_t>(from_byte / 2),
                                pcm.begin() + static_cast<std::ptrdiff_t>((from_byte + bytes_count) / 2));
}

struct stage_run {
    // Zero when the stage decoded a frame or had no room, otherwise the number of bytes it waits
    // for: 576 or 4 in the tests that check it.
    int32_t result;
    int32_t consumed;
    uint32_t stored;
    std::vector<int16_t> pcm;
};

constexpr uint8_t untouched = 0xA5;

// One decode_stage call on `count` bytes of `b` from `from` on, with a
// buffer of `capacity` bytes installed as the output descriptor. The window
// is a copy of its own size, so that a read past its end is caught by the
// sanitizers.
stage_run run_stage(audio_stream* s, const bytes& b, size_t from, size_t count, uint32_t capacity)
{
    // The two extra bytes leave something to inspect even when the PCM fills the capacity, and
    // give data() real storage when the capacity is 0.
    std::vector<uint8_t> buffer(capacity + 2, untouched);
    // byte_count goes in as the capacity and comes back as the bytes stored. Descriptor and buffer
    // end with this function, so a test that reaches the stage by another route has to install or
    // clear the descriptor first.
    pcm_output_desc desc{reinterpret_cast<int16_t*>(buffer.data()), capacity};
    send(s, AUDIO_CTL_SET_OUTPUT, &desc, AUDIO_CTL_OUTPUT_SIZE);
    const bytes window = slice(b, from, count);
    stage_window w{window.data(), static_cast<int32_t>(count), 0, s, decode_stage};
    stage_run r;
    r.result = decode_stage(&w);
    r.consumed = static_cast<int32_t>(w.data - window.data());
    // The count must shrink by exactly the distance the pointer moved, or a caller would go on
    // from the wrong byte.
    EXPECT_EQ(w.count, static_cast<int32_t>(count) - r.consumed);
    r.stored = desc.byte_count;
    EXPECT_LE(r.stored, capacity);
    for (size_t i = r.stored; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], untouched) << "byte " << i << " beyond the PCM stored";
    // Adding to i instead of subtracting from stored keeps the loop empty when stored is 0, where
    // an unsigned subtraction would wrap.
    for (uint32_t i = 0; i + 1 < r.stored; i += 2)
        r.pcm.push_back(static_cast<int16_t>(static_cast<uint16_t>(buffer[i] | (buffer[i + 1] << 8))));
    return r;
}

struct capacity_case {
    const char* name;
    size_t window;  // bytes of three_frames offered
    uint32_t capacity;
    uint32_t stored;
    int32_t consumed;
    // Counted over both channels: 4608 - 4000 = 608 bytes held back are 304 samples.
    uint32_t held_back;  // samples
    int32_t result;
    uint32_t state;
};

// GoogleTest finds this overload through the argument's type, so it has to stay in the namespace
// of capacity_case.
void PrintTo(const capacity_case& c, std::ostream* os)
{
    *os << c.name;
}

// A decoded frame also takes the next header, so one frame consumes 576 + 4 = 580 bytes and two
// consume 1156. With a capacity of 4610 the first frame leaves room for one sample, which is
// enough to decode the second: one of its 2304 samples is stored and 2303 are held back. With 579
// bytes the header is taken and 575 remain, one short of the 576 asked for: the other 572 of the
// frame and the four after it.
const capacity_case capacity_cases[] = {
    {"SecondFrameWithoutTheFourBytesAfterItWaits", 1152, 8192, 4608, 580, 0, 0, 1},
    {"FullBufferHoldsBackTheRestOfTheFrame", 1152, 4000, 4000, 580, 304, 0, 1},
    {"OddCapacityStoresWholeSamplesOnly", 1152, 4001, 4000, 580, 304, 0, 1},
    {"BufferFilledByAFrameStopsTheLoop", 1728, 4608, 4608, 580, 0, 0, 1},
    {"RoomLeftAfterAFrameDecodesTheNext", 1728, 4610, 4610, 1156, 2303, 0, 1},
    {"ZeroCapacityDecodesAndConsumesNothing", 1152, 0, 0, 0, 0, 0, 1},
    {"CapacityOfOneByteIsNoRoom", 1152, 1, 0, 0, 0, 0, 1},
    {"FrameAndTheFourBytesAfterItDecode", 580, 8192, 4608, 580, 0, 0, 1},
    {"FrameLackingOneOfTheFourBytesAfterItWaits", 579, 8192, 0, 4, 0, 576, 0},
    {"EmptyWindowAsksForAFrame", 0, 8192, 0, 0, 0, 576, 0},
};

class DecodeStageCapacity : public ::testing::TestWithParam<capacity_case> {};

TEST_P(DecodeStageCapacity, DecodesWhileFramesAreWholeAndTheBufferHasRoom)
{
    const capacity_case& c = GetParam();
    decoder_ptr d = started_decoder(three_frames);
    audio_stream* s = d.get();
    const stage_run r = run_stage(s, three_frames, 0, c.window, c.capacity);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(r.stored, c.stored);
    EXPECT_EQ(s->held_pcm.overflow_pending, c.held_back);
    EXPECT_EQ(s->state_word, c.state);
    EXPECT_TRUE(r.pcm == pcm_slice(three_frames_pcm(), 0, r.stored));
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeStageCapacity, ::testing::ValuesIn(capacity_cases),
                         [](const ::testing::TestParamInfo<capacity_case>& info) { return info.param.name; });

TEST(DecodeStage, HeldBackPcmComesFirstInTheNextCall)
{
    decoder_ptr d = started_decoder(three_frames);
    audio_stream* s = d.get();
    const stage_run first = run_stage(s, three_frames, 0, 1152, 4000);
    ASSERT_EQ(first.consumed, 580);

    // The buffer takes 608 held-back bytes and the second frame, 5216 in all. The room left stays
    // unused because the third frame has no four bytes after it.
    const stage_run next = run_stage(s, three_frames, 580, three_frames.size() - 580, 8192);
    EXPECT_EQ(next.stored, 608u + 4608u);
    EXPECT_EQ(next.consumed, 576) << "up to and including the third header";
    EXPECT_EQ(next.result, 0);
    EXPECT_TRUE(next.pcm == pcm_slice(three_frames_pcm(), 4000, 608 + 4608));
}

TEST(DecodeStage, HeldBackPcmFillingTheBufferExactlyConsumesNothing)
{
    decoder_ptr d = started_decoder(three_frames);
    audio_stream* s = d.get();
    run_stage(s, three_frames, 0, 1152, 4000);
    // Kept as a copy, since the stage works on the reader inside the stream and a pointer to it
    // would compare the reader with itself.
    const bit_reader before = s->bit_reader;

    const stage_run r = run_stage(s, three_frames, 580, 572, 608);
    EXPECT_EQ(r.stored, 608u);
    EXPECT_EQ(r.consumed, 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(s->state_word, 1u);
    EXPECT_EQ(s->bit_reader.length, before.length) << "the reader is not rebound";
    EXPECT_EQ(s->bit_reader.buffer, before.buffer);
    EXPECT_TRUE(r.pcm == pcm_slice(three_frames_pcm(), 4000, 608));
}

// The previous call ended after a frame, the next header in its bit buffer;
// the window of the next call begins right after the consumed bytes.
TEST(DecodeStage, HeaderHeldFromThePreviousCallIsFoundWithoutReadingTheWindow)
{
    decoder_ptr d = started_decoder(three_frames);
    audio_stream* s = d.get();
    ASSERT_EQ(run_stage(s, three_frames, 0, 1152, 8192).consumed, 580);

    // The window starts in the second frame's audio data, so the header can come only from the
    // decoder. 572 bytes complete the frame and four hold the third header.
    const stage_run r = run_stage(s, three_frames, 580, 576, 8192);
    EXPECT_EQ(r.consumed, 576);
    EXPECT_EQ(r.stored, frame_pcm_bytes);
    EXPECT_TRUE(r.pcm == pcm_slice(three_frames_pcm(), frame_pcm_bytes, frame_pcm_bytes));
}

// Words that are not frames of the stream, in front of its first frame.
struct resync_case {
    const char* name;
    bytes prefix;
    uint32_t muted_frames;
};

void PrintTo(const resync_case& c, std::ostream* os)
{
    *os << c.name;
}

// A foreign header costs four bytes of input and yields a whole frame of silence. In the last row
// 0xFF 0xE0 begins with eleven ones, one fewer than the sync word has, so no muted frame results.
const resync_case resync_cases[] = {
    {"WordsOfSixteenOnesAreSkippedByteByByte", {0xFF, 0xFF}, 0},
    {"LayerOneHeaderIsOneMutedFrameInPlaceOfFourBytes", {0xFF, 0xFE, 0x00, 0x00}, 1},
    {"OtherSamplingFrequencyIsOneMutedFrame", {0xFF, 0xFD, 0xA8, 0x00}, 1},
    {"TwoForeignHeadersAreTwoMutedFrames", {0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xFD, 0xA8, 0x00}, 2},
    {"BytesWithoutSyncArePassedOver", {0x00, 0xFF, 0xE0, 0x12, 0x34}, 0},
};

class DecodeStageResync : public ::testing::TestWithParam<resync_case> {};

TEST_P(DecodeStageResync, FindsTheNextFrameOfTheStream)
{
    const resync_case& c = GetParam();
    decoder_ptr d = started_decoder(three_frames);
    audio_stream* s = d.get();
    const bytes window = join({c.prefix, slice(three_frames, 0, 580)});
    // The largest case stores three frames, 13824 bytes, so the end of the window stops the loop
    // and not a full buffer.
    const stage_run r = run_stage(s, window, 0, window.size(), 1u << 16);

    EXPECT_EQ(r.consumed, static_cast<int32_t>(window.size()));
    EXPECT_EQ(r.stored, (c.muted_frames + 1) * frame_pcm_bytes);
    const std::vector<int16_t> silence(c.muted_frames * frame_pcm_bytes / 2, 0);
    EXPECT_TRUE(pcm_slice(r.pcm, 0, silence.size() * 2) == silence);
    EXPECT_TRUE(pcm_slice(r.pcm, silence.size() * 2, frame_pcm_bytes) ==
                pcm_slice(three_frames_pcm(), 0, frame_pcm_bytes));
    EXPECT_EQ(s->mute_flag, 0u) << "the accepted header unmutes";
}

INSTANTIATE_TEST_SUITE_P(Cases, DecodeStageResync, ::testing::ValuesIn(resync_cases),
                         [](const ::testing::TestParamInfo<resync_case>& info) { return info.param.name; });

// A muted word must be followed by four bytes like any frame, and waits for
// them in the bit buffer.
TEST(DecodeStage, MutedWordWaitsForTheFourBytesAfterIt)
{
    decoder_ptr d = started_decoder(three_frames);
    audio_stream* s = d.get();
    const bytes window = {0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xFD, 0xA4};
    const stage_run r = run_stage(s, window, 0, window.size(), 1u << 16);
    EXPECT_EQ(r.stored, 0u);
    EXPECT_EQ(r.result, 4);
    EXPECT_EQ(r.consumed, 4);
    EXPECT_EQ(s->state_word, 0u);
}

// Free-format frames carry no length: each is followed from the end of its
// audio data, not from the nominal frame length.
TEST(DecodeStage, FreeFormatFramesFollowOneAnotherFromTheEndOfTheirAudioData)
{
    bytes stream;
    for (int pattern = 1; pattern <= 3; ++pattern)
        stream = join({stream, layer2_frame(stereo_48k_free, 0, pattern)});
    const size_t frames_size = stream.size();
    // The zeros exceed the nominal 1500 bytes, so the last frame can be decoded too. They hold no
    // sync word, so the search runs through them and the whole stream counts as consumed.
    stream.resize(frames_size + 1600, 0);  // the nominal length of the last frame, staged
    decoder_ptr d = started_decoder(stream);
    audio_stream* s = d.get();
    ASSERT_EQ(s->audio_header.frame_bytes, 1500);

    const stage_run r = run_stage(s, stream, 0, stream.size(), 1u << 16);
    EXPECT_EQ(r.stored, 3 * frame_pcm_bytes);
    EXPECT_EQ(r.consumed, static_cast<int32_t>(stream.size()));
    EXPECT_TRUE(r.pcm == three_frames_pcm()) << "the same audio data as the 192 kbit/s frames";
}

// Without an output descriptor the call behaves as one with no room.
TEST(DecodeStage, MissingOutputDescriptorStoresNothingAndKeepsHeldBackPcm)
{
    decoder_ptr d = started_decoder(three_frames);
    audio_stream* s = d.get();
    send(s, AUDIO_CTL_SET_OUTPUT, nullptr, 0);
    ASSERT_EQ(s->output_desc, nullptr);
    EXPECT_EQ(s->interface_block.push(&s->interface_block, three_frames.data(), 1152), 0);
    EXPECT_EQ(s->state_word, 1u);

    run_stage(s, three_frames, 0, 1152, 4000);
    ASSERT_EQ(s->held_pcm.overflow_pending, 304u);
    // A null pointer clears the descriptor with the full size as well as with the size 0 used
    // above.
    send(s, AUDIO_CTL_SET_OUTPUT, nullptr, AUDIO_CTL_OUTPUT_SIZE);
    ASSERT_EQ(s->output_desc, nullptr);
    EXPECT_EQ(s->interface_block.push(&s->interface_block, three_frames.data() + 580, 572), 0);
    EXPECT_EQ(s->held_pcm.overflow_pending, 304u);
    const uint8_t header_only[14] = {0x00, 0x00, 0x01, 0xC0, 0x07, 0xEC, 0x81, 0x80, 0x05, 0, 0, 0, 0, 0};
    // A header with no audio bytes behind it is taken in full even without a descriptor, and the
    // held-back PCM must survive that as well.
    EXPECT_EQ(s->interface_block.push(&s->interface_block, header_only, 14), 14);

    const stage_run r = run_stage(s, three_frames, 580, 572, 608);
    EXPECT_TRUE(r.pcm == pcm_slice(three_frames_pcm(), 4000, 608));
}

}  // namespace

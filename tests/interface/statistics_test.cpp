// SPDX-License-Identifier: BSD-2-Clause
// get_audio_statistics: the counts of frames output and muted, and why, on
// damaged streams as the tests' independent walk predicts them and whatever
// the pieces the input comes in; the record filled only as far as the host's
// size reaches; counts that no reset or new start clears.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "interface_fixtures.h"
#include "support/audio_data_writer.h"
#include "support/damage.h"
#include "support/frame_walk.h"
#include "support/host_loop.h"

using namespace interface_fixtures;
using namespace testing_support;

namespace {

// ---- Counts on damaged encoder streams ----

// Header words that do not belong to a 44.1 kHz Layer II stream.
const bytes layer1_word_with_check = {0xFF, 0xFE, 0x90, 0x04};     // refused: a frame of silence
const bytes layer1_word_without_check = {0xFF, 0xFF, 0x90, 0x04};  // sixteen ones: skipped by one byte
const bytes layer2_word_of_48k = {0xFF, 0xFD, 0xA4, 0x04};         // refused: a frame of silence

// `word` inserted before each of the frames `at`.
bytes insert_before_frames(const bytes& s, const frame_walk& w, std::initializer_list<size_t> at, const bytes& word)
{
    bytes out = s;
    size_t inserted = 0;
    for (const size_t k : at) {
        const auto at_frame = out.begin() + static_cast<std::ptrdiff_t>(w.frames.at(k).position + inserted);
        out.insert(at_frame, word.begin(), word.end());
        inserted += word.size();
    }
    return out;
}

struct counted_case {
    const char* name;
    bool crc;  // the encoder stream carries check words
    std::function<bytes(const bytes&, const frame_walk&)> damage;
    uint64_t crc_failures;
    uint64_t refused_headers;
    uint64_t overlong_frames;
};

void PrintTo(const counted_case& c, std::ostream* os)
{
    *os << c.name;
}

const counted_case counted_cases[] = {
    {"Clean", true, [](const bytes& s, const frame_walk&) { return s; }, 0, 0, 0},
    // The low bit of the check word of frames 2, 5, 8 and 11.
    {"FlippedCheckWords", true,
     [](const bytes& s, const frame_walk& w) {
         bytes d = s;
         for (size_t k = 2; k <= 11; k += 3)
             d[w.frames[k].position + 5] ^= 0x01;
         return d;
     },
     4, 0, 0},
    {"LayerIHeaderWords", false,
     [](const bytes& s, const frame_walk& w) {
         const bytes d = insert_before_frames(s, w, {3, 7, 9}, layer1_word_with_check);
         return insert_before_frames(d, walk_frames(d), {5, 12}, layer1_word_without_check);
     },
     0, 3, 0},
    {"WordsOfAnotherSamplingFrequency", false,
     [](const bytes& s, const frame_walk& w) { return insert_before_frames(s, w, {4, 10}, layer2_word_of_48k); }, 0, 2,
     0},
    // Every fifth frame from the fifth: frames 4, 9, 14, 19.
    {"RaisedAllocations", false,
     [](const bytes& s, const frame_walk&) { return raise_allocations(s, 5).damaged.bytes; }, 0, 0, 4},
    // The check word covers the raised allocations, and a failed check is
    // what the decoder reports when its bits lie in the frame.
    {"RaisedAllocationsUnderCheckWords", true,
     [](const bytes& s, const frame_walk&) { return raise_allocations(s, 5).damaged.bytes; }, 4, 0, 0},
};

class StatisticsOfDamagedStream : public ::testing::TestWithParam<counted_case> {};

TEST_P(StatisticsOfDamagedStream, CountsEveryFrameOutputAndEveryCauseOfMuting)
{
    SKIP_WITHOUT_ENCODER();
    const counted_case& c = GetParam();
    const bytes clean = encoder_stream(short_encoding(44100, 's', 192, c.crc));
    const frame_walk clean_walk = walk_frames(clean);
    ASSERT_GE(clean_walk.frames.size(), 20u);
    const bytes damaged = c.damage(clean, clean_walk);
    const frame_walk walk = walk_frames(damaged);

    audio_statistics expected{};
    expected.size = sizeof expected;
    expected.frames_output = clean_walk.frames.size() + c.refused_headers;
    expected.frames_muted = c.crc_failures + c.refused_headers + c.overlong_frames;
    expected.crc_failures = c.crc_failures;
    expected.refused_headers = c.refused_headers;
    expected.overlong_frames = c.overlong_frames;
    EXPECT_EQ(counts_of(walked_statistics(walk)), counts_of(expected)) << "the walk sees the damage otherwise";

    const host_result whole = decode_one_shot(damaged);
    ASSERT_TRUE(whole.started);
    EXPECT_EQ(counts_of(whole.statistics), counts_of(expected));
    EXPECT_EQ(whole.pcm.size(), whole.statistics.frames_output * 1152 * 2) << "one whole frame for each counted";
    for (uint32_t trial = 1; trial <= 2; ++trial) {
        const host_result pieces = decode_with_host_loop(damaged, random_sizes(trial, 1, 1500),
                                                         random_sizes(trial + 30, 0, 10000));
        EXPECT_EQ(counts_of(pieces.statistics), counts_of(expected)) << "trial " << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, StatisticsOfDamagedStream, ::testing::ValuesIn(counted_cases),
                         [](const ::testing::TestParamInfo<counted_case>& info) {
                             return std::string(info.param.name);
                         });

// ---- The size protocol ----

// A decoder whose counts are all different, the CRC failures beyond 32 bits.
decoder_ptr counted_decoder()
{
    decoder_ptr d = new_decoder();
    d->frames_output = 0x0102030405060708ull;
    d->frames_muted = 0x1112131415161718ull;
    d->crc_error_count = 0x21222324u;
    d->crc_error_count_high = 0x25u;
    d->refused_header_count = 0x3132333435363738ull;
    d->overlong_frame_count = 0x4142434445464748ull;
    return d;
}

TEST(GetAudioStatistics, FullRecordHoldsEveryCount)
{
    decoder_ptr d = counted_decoder();
    audio_statistics r;
    std::memset(&r, 0xA5, sizeof r);
    r.size = sizeof r;
    ASSERT_EQ(get_audio_statistics(d.get(), &r), 48);
    EXPECT_EQ(r.size, 48u);
    EXPECT_EQ(r.reserved, 0u);
    EXPECT_EQ(r.frames_output, 0x0102030405060708ull);
    EXPECT_EQ(r.frames_muted, 0x1112131415161718ull);
    EXPECT_EQ(r.crc_failures, 0x0000002521222324ull);
    EXPECT_EQ(r.refused_headers, 0x3132333435363738ull);
    EXPECT_EQ(r.overlong_frames, 0x4142434445464748ull);
}

TEST(GetAudioStatistics, NewDecoderCountsNothingAndNullRecordGetsNothing)
{
    decoder_ptr d = new_decoder();
    audio_statistics r;
    std::memset(&r, 0xA5, sizeof r);
    r.size = sizeof r;
    ASSERT_EQ(get_audio_statistics(d.get(), &r), 48);
    EXPECT_EQ(counts_of(r), std::vector<uint64_t>(5, 0));
    EXPECT_EQ(get_audio_statistics(d.get(), nullptr), 0);
}

// A host that decodes without a start gets no PCM: every header word is
// refused, and no frame comes out to be counted.
TEST(GetAudioStatistics, DecoderThatNeverStartedCountsNothing)
{
    decoder_ptr d = new_decoder();
    const bytes frames = layer2_frames(6);
    std::vector<int16_t> pcm;
    decode_whole(d.get(), pcm, 1u << 16, frames);
    EXPECT_TRUE(pcm.empty());
    audio_statistics r{};
    r.size = sizeof r;
    get_audio_statistics(d.get(), &r);
    EXPECT_EQ(counts_of(r), std::vector<uint64_t>(5, 0));
}

struct size_case {
    uint32_t size;     // the host's size field
    int32_t filled;    // the result: bytes of the record that hold the answer
};

class StatisticsRecordSize : public ::testing::TestWithParam<size_case> {};

// A host's record of `size` bytes: the fields that lie wholly within it are
// the full record's, the size field stays, and no byte beyond is written.
TEST_P(StatisticsRecordSize, FillsOnlyTheFieldsThatFit)
{
    const size_case& c = GetParam();
    decoder_ptr d = counted_decoder();
    audio_statistics full;
    full.size = sizeof full;
    ASSERT_EQ(get_audio_statistics(d.get(), &full), 48);

    alignas(8) unsigned char record[64];
    std::memset(record, 0xA5, sizeof record);
    std::memcpy(record, &c.size, sizeof c.size);
    ASSERT_EQ(get_audio_statistics(d.get(), reinterpret_cast<audio_statistics*>(record)), c.filled);
    uint32_t size_after = 0;
    std::memcpy(&size_after, record, sizeof size_after);
    EXPECT_EQ(size_after, c.size);
    const auto* want = reinterpret_cast<const unsigned char*>(&full);
    for (int32_t i = 4; i < c.filled; ++i)
        EXPECT_EQ(record[i], want[i]) << "byte " << i;
    for (size_t i = c.filled > 4 ? static_cast<size_t>(c.filled) : 4u; i < sizeof record; ++i)
        EXPECT_EQ(record[i], 0xA5) << "byte " << i << " written";
}

INSTANTIATE_TEST_SUITE_P(Sizes, StatisticsRecordSize,
                         ::testing::Values(size_case{0, 0}, size_case{3, 0}, size_case{4, 4}, size_case{7, 4},
                                           size_case{8, 8}, size_case{15, 8}, size_case{16, 16},
                                           size_case{24, 24}, size_case{39, 32}, size_case{40, 40},
                                           size_case{47, 40}, size_case{48, 48}, size_case{64, 48}),
                         [](const ::testing::TestParamInfo<size_case>& info) {
                             return "Size" + std::to_string(info.param.size);
                         });

// ---- Over the decoder's whole life ----

audio_header header_of(uint32_t word)
{
    decoder_ptr d = testing_support::new_reset_decoder();
    set_first_header(d.get(), word);
    return d->audio_header;
}

// An intact frame, one whose check word fails, a Layer I header word, one
// whose allocations ask for more bits than it has, and an intact frame.
bytes one_of_each()
{
    std::mt19937_64 rng(5);
    const audio_header h = header_of(stereo_48k_192);
    const written_frame overlong = write_frame(h, random_audio_data(rng, h));
    EXPECT_GT(overlong.bytes.size(), frame_576);
    return join({layer2_frame(stereo_48k_192, frame_576, 1), layer2_frame(stereo_48k_192_crc, frame_576, 2, 0x0000),
                 {0xFF, 0xFE, 0x90, 0x04}, slice(overlong.bytes, 0, frame_576),
                 layer2_frame(stereo_48k_192, frame_576, 3)});
}

std::vector<uint64_t> times(uint64_t n)
{
    return {5 * n, 3 * n, n, n, n};
}

std::vector<uint64_t> counts_now(audio_stream* s)
{
    audio_statistics r;
    r.size = sizeof r;
    EXPECT_EQ(get_audio_statistics(s, &r), 48);
    return counts_of(r);
}

TEST(GetAudioStatistics, CountsSurviveResetAndANewStart)
{
    const bytes frames = one_of_each();
    decoder_ptr d = started_decoder(frames);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;
    decode_whole(s, pcm, 1u << 16, frames);
    ASSERT_EQ(counts_now(s), times(1));

    EXPECT_EQ(reset_audio_decoder(s), 0);
    EXPECT_EQ(counts_now(s), times(1));
    decode_whole(s, pcm, 1u << 16, frames);
    EXPECT_EQ(counts_now(s), times(2));

    ASSERT_EQ(init_audio_decoder(s, frames.data(), static_cast<uint32_t>(frames.size())), 0);
    EXPECT_EQ(counts_now(s), times(2));
    decode_whole(s, pcm, 1u << 16, frames);
    EXPECT_EQ(counts_now(s), times(3));

    EXPECT_EQ(send(s, AUDIO_CTL_RESET), 0);
    decode_whole(s, pcm, 1u << 16, frames);
    EXPECT_EQ(counts_now(s), times(4));
    EXPECT_EQ(s->crc_error_count, 4u);
    EXPECT_EQ(pcm.size(), 4u * 5 * 1152 * 2);
}

// The low 32 bits stay where they always were; the count goes on past them.
TEST(GetAudioStatistics, CrcFailuresGoOnPastThirtyTwoBits)
{
    const bytes frames = join({layer2_frame(stereo_48k_192, frame_576, 1),
                               layer2_frame(stereo_48k_192_crc, frame_576, 2, 0x0000),
                               layer2_frame(stereo_48k_192, frame_576, 3)});
    decoder_ptr d = started_decoder(frames);
    d->crc_error_count = 0xFFFFFFFFu;
    std::vector<int16_t> pcm;
    decode_whole(d.get(), pcm, 1u << 16, frames);
    audio_statistics r;
    r.size = sizeof r;
    ASSERT_EQ(get_audio_statistics(d.get(), &r), 48);
    EXPECT_EQ(r.crc_failures, 0x100000000ull);
    EXPECT_EQ(d->crc_error_count, 0u);
}

}  // namespace

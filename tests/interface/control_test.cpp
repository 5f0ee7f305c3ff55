// SPDX-License-Identifier: BSD-2-Clause
// Creation with the host's allocator lookup, and the control messages that
// switch and reset the object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "interface/control.h"
#include "interface/stages.h"
#include "interface_fixtures.h"
#include "support/host_allocator.h"

using namespace interface_fixtures;
using testing_support::host_allocator;
using testing_support::host_allocator_lookup;
using testing_support::host_allocator_malloc;

namespace {

// One answer pattern of the host together with the outcome expected from it.
struct allocator_case {
    const char* name;
    bool give_malloc;
    bool give_free;
    bool fail;
    bool created;
    int allocations;  // host calls at creation
    int releases;     // host calls at free_audio_decoder
};

void PrintTo(const allocator_case& c, std::ostream* os)
{
    *os << c.name;
}

// The host is used only when both names resolve. With one or both missing, the object is still
// created but the host sees 0 allocations and 0 releases. In the last row the pair is complete and
// its allocation fails: 1 allocation, no object, no second attempt through the standard pair, and
// so 0 releases.
const allocator_case allocator_cases[] = {
    {"CompletePairAllocatesAndReleasesThroughTheHost", true, true, false, true, 1, 1},
    {"MallocWithoutFreeFallsBackToTheStandardPair", true, false, false, true, 0, 0},
    {"FreeWithoutMallocFallsBackToTheStandardPair", false, true, false, true, 0, 0},
    {"NeitherFallsBackToTheStandardPair", false, false, false, true, 0, 0},
    {"FailedAllocationCreatesNothing", true, true, true, false, 1, 0},
};

class Creation : public ::testing::TestWithParam<allocator_case> {};

TEST_P(Creation, UsesOnlyACompleteHostPair)
{
    const allocator_case& c = GetParam();
    host_allocator a;
    a.give_malloc = c.give_malloc;
    a.give_free = c.give_free;
    a.fail = c.fail;

    audio_stream* s = open_VADIdu_Audio_stream_ex(host_allocator_lookup, nullptr, nullptr);
    EXPECT_EQ(a.asked, (std::vector<std::string>{"malloc", "free"}));
    EXPECT_EQ(s != nullptr, c.created);
    EXPECT_EQ(a.allocations, c.allocations);
    if (c.allocations == 1) {
        EXPECT_EQ(a.allocated_size, sizeof(audio_stream)) << "one block for the whole object";
        EXPECT_EQ(static_cast<void*>(s), a.allocated);
    }
    if (s != nullptr) {
        EXPECT_EQ(a.releases, 0);
        free_audio_decoder(s);
    }
    EXPECT_EQ(a.releases, c.releases);
    if (c.releases == 1) {
        EXPECT_EQ(a.released, a.allocated);
    }
    EXPECT_EQ(a.asked.size(), 2u) << "the lookup is asked at creation only";
}

INSTANTIATE_TEST_SUITE_P(Cases, Creation, ::testing::ValuesIn(allocator_cases),
                         [](const ::testing::TestParamInfo<allocator_case>& info) { return info.param.name; });

TEST(CreationWithoutLookup, EveryCreatorUsesTheStandardPair)
{
    host_allocator a;
    a.give_malloc = false;
    decoder_ptr incomplete(open_VADIdu_Audio_stream_ex(host_allocator_lookup, nullptr, nullptr));
    decoder_ptr none(open_VADIdu_Audio_stream_ex(nullptr, nullptr, nullptr));
    decoder_ptr open(open_VADIdu_Audio_stream());
    decoder_ptr fresh(new_audio_decoder());
    ASSERT_TRUE(incomplete && none && open && fresh);
    for (audio_stream* s : {none.get(), open.get(), fresh.get()}) {
        EXPECT_EQ(s->allocate_fn, incomplete->allocate_fn);
        EXPECT_EQ(s->release_fn, incomplete->release_fn);
        EXPECT_NE(s->allocate_fn, &host_allocator_malloc);
    }
}

// Pins down what creation itself sets up, before any message has been sent.
TEST(FreshObject, IsZeroButForItsSlotsAndStagingSetup)
{
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    const audio_interface& i = s->interface_block;
    EXPECT_EQ(i.owner, s);
    EXPECT_EQ(i.push, push_bytes);
    EXPECT_EQ(i.control, audio_control);
    EXPECT_NE(i.noop, nullptr);
    EXPECT_NE(i.release, nullptr);
    for (void* reserved : {i.reserved_0, i.reserved_1, i.reserved_2, i.reserved_4, i.reserved_6, i.reserved_9,
                           i.reserved_10, i.reserved_11, i.reserved_12})
        EXPECT_EQ(reserved, nullptr);
    EXPECT_EQ(s->bytes_wanted, 8);
    EXPECT_EQ(s->staging_buffer, s->staging_area);
    EXPECT_EQ(s->staging_capacity, 4096u);
    EXPECT_EQ(s->stage_window.owner, s);
    EXPECT_EQ(s->stage_window.stage, probe_stage);
    EXPECT_EQ(s->stage_window.count, 0);
    EXPECT_EQ(s->output_desc, nullptr);
    // A reset points this at overflow_buffer, as the Reset test shows, so null here tells a
    // created object from a reset one.
    EXPECT_EQ(s->held_pcm.overflow_write_pos, nullptr) << "creation sends no reset";

    const audio_header zero{};
    audio_header* record = nullptr;
    // The message stores a pointer to the object's own header in record; it does not copy the
    // header out, hence the address comparison below.
    EXPECT_EQ(send(s, AUDIO_CTL_GET_HEADER, &record, AUDIO_CTL_HEADER_SIZE), 0);
    EXPECT_EQ(record, &s->audio_header);
    // Compared as raw bytes, so a field added to the header is covered without touching this test.
    EXPECT_EQ(std::memcmp(record, &zero, sizeof zero), 0);
    EXPECT_EQ(send(s, AUDIO_CTL_GET_STATE), 0);
}

// ---- Messages that change nothing ----

struct inert_message {
    const char* name;
    uint32_t code;
    int32_t size;
};

void PrintTo(const inert_message& m, std::ostream* os)
{
    *os << m.name;
}

// Most rows take a code next to a handled one, which would catch a handler that accepts a range or
// tests only some of the bits. The GET_HEADER rows use a known code with a size it does not
// accept. GET_STATE is handled, but only reads.
const inert_message inert_messages[] = {
    {"CodeZero", 0, 0},
    {"CodeBetweenSetOutputAndGetState", 0x10002, 0},
    {"CodeAfterGetHeader", 0x10007, 4},
    {"CodeBeforeTakeState", 0x1000F, 0},
    {"CodeBeforeStart", 0x10201, 0},
    {"CodeAfterStart", 0x10203, 0},
    {"CodeBeforeOpen", 0x10FFE, 0},
    {"CodeAfterOpen", 0x11000, 0},
    {"AllOnes", 0xFFFFFFFFu, 8},
    {"GetHeaderWithSizeEight", AUDIO_CTL_GET_HEADER, 8},
    {"GetHeaderWithSizeZero", AUDIO_CTL_GET_HEADER, 0},
    {"GetState", AUDIO_CTL_GET_STATE, 0},
};

class InertMessage : public ::testing::TestWithParam<inert_message> {};

TEST_P(InertMessage, ChangesNothingAndWritesNothing)
{
    const inert_message& m = GetParam();
    const bytes frames = layer2_frames(2);
    decoder_ptr d = started_decoder(frames);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;
    // With room for 4000 of the frame's 4608 PCM bytes, 608 bytes (304 samples) stay held back.
    // The object is therefore far from its created state, and an unwanted reset would show in the
    // comparison below.
    decode_into(s, pcm, 4000, frames.data(), 1152);  // leaves held-back PCM and a header in the reader

    // Snapshot of the object's bytes from its start to one past its end. It covers everything
    // stored inside the object, but nothing that its pointers lead to elsewhere.
    const bytes before(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<const uint8_t*>(s + 1));
    // Each slot holds the array's own address, a value no handler would plausibly write, so a
    // store through the argument shows. The second slot catches a store that runs past the first
    // pointer.
    void* location[2] = {&location, &location};
    const int32_t result = send(s, m.code, location, m.size);
    // A frame has been decoded, so the state reads 1. Unlike TAKE_STATE, this message leaves it at
    // 1, which the byte comparison confirms.
    EXPECT_EQ(result, m.code == AUDIO_CTL_GET_STATE ? 1 : 0);
    EXPECT_EQ(location[0], &location);
    EXPECT_EQ(location[1], &location);
    const bytes after(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<const uint8_t*>(s + 1));
    EXPECT_TRUE(before == after);
}

INSTANTIATE_TEST_SUITE_P(Cases, InertMessage, ::testing::ValuesIn(inert_messages),
                         [](const ::testing::TestParamInfo<inert_message>& info) { return info.param.name; });

TEST(Slots, NoopAndReleaseOfNullDoNothing)
{
    host_allocator a;
    decoder_ptr d(open_VADIdu_Audio_stream_ex(host_allocator_lookup, nullptr, nullptr));
    audio_stream* s = d.get();
    const bytes before(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<const uint8_t*>(s + 1));
    s->interface_block.noop();
    s->interface_block.release(nullptr);
    const bytes after(reinterpret_cast<const uint8_t*>(s), reinterpret_cast<const uint8_t*>(s + 1));
    EXPECT_TRUE(before == after);
    EXPECT_EQ(a.releases, 0);
    d.reset();
    EXPECT_EQ(a.releases, 1);
}

// ---- Configuration ----

struct configuration_case {
    const char* name;
    std::vector<uint32_t> messages;
    bool pes_push;
    bool decode_stage_installed;
};

void PrintTo(const configuration_case& c, std::ostream* os)
{
    *os << c.name;
}

// START installs the decoding stage and leaves the push function alone, SET_OUTPUT changes both,
// OPEN puts both back and RESET touches neither. Order therefore matters: SET_OUTPUT then OPEN
// ends at push_bytes with probe_stage, while OPEN then SET_OUTPUT ends at push_pes with
// decode_stage.
const configuration_case configuration_cases[] = {
    {"CreatedProbes", {}, false, false},
    {"StartKeepsThePlainPush", {AUDIO_CTL_START}, false, true},
    {"SetOutputPutsTheFilterInFront", {AUDIO_CTL_SET_OUTPUT}, true, true},
    {"ResetKeepsTheConfiguration", {AUDIO_CTL_SET_OUTPUT, AUDIO_CTL_RESET}, true, true},
    {"StartAfterSetOutputKeepsTheFilter", {AUDIO_CTL_SET_OUTPUT, AUDIO_CTL_START}, true, true},
    {"OpenReturnsToProbing", {AUDIO_CTL_SET_OUTPUT, AUDIO_CTL_OPEN}, false, false},
    {"SetOutputAfterOpenDecodes", {AUDIO_CTL_OPEN, AUDIO_CTL_SET_OUTPUT}, true, true},
};

class Configuration : public ::testing::TestWithParam<configuration_case> {};

TEST_P(Configuration, MessagesSwitchPushAndStage)
{
    const configuration_case& c = GetParam();
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    pcm_output_desc desc{nullptr, 0};
    for (uint32_t code : c.messages) {
        // Overwritten before every message, so the 8 found afterwards must come from that message
        // and not from creation or an earlier one.
        s->bytes_wanted = 1234;
        EXPECT_EQ(send(s, code, code == AUDIO_CTL_SET_OUTPUT ? &desc : nullptr,
                       code == AUDIO_CTL_SET_OUTPUT ? AUDIO_CTL_OUTPUT_SIZE : 0),
                  0);
        EXPECT_EQ(s->bytes_wanted, 8) << "every arming message";
    }
    EXPECT_EQ(s->interface_block.push, c.pes_push ? push_pes : push_bytes);
    EXPECT_EQ(s->stage_window.stage, c.decode_stage_installed ? decode_stage : probe_stage);
}

INSTANTIATE_TEST_SUITE_P(Cases, Configuration, ::testing::ValuesIn(configuration_cases),
                         [](const ::testing::TestParamInfo<configuration_case>& info) { return info.param.name; });

// The size guards only the descriptor pointer; the switch to push_pes and decode_stage happens
// whatever the size is.
TEST(SetOutput, SizeOtherThanEightKeepsTheDescriptorButSwitchesAllTheSame)
{
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    pcm_output_desc first{nullptr, 0};
    pcm_output_desc second{nullptr, 0};
    send(s, AUDIO_CTL_SET_OUTPUT, &first, 4);
    EXPECT_EQ(s->output_desc, nullptr);
    send(s, AUDIO_CTL_SET_OUTPUT, &first, AUDIO_CTL_OUTPUT_SIZE);
    EXPECT_EQ(s->output_desc, &first);
    for (int32_t size : {0, 4, 7, 9, 16, -8}) {
        // OPEN puts back push_bytes and probe_stage, so each pass has to make the switch again
        // instead of finding it left over from the pass before. It leaves output_desc alone, which
        // is why first is still expected below.
        send(s, AUDIO_CTL_OPEN);
        s->bytes_wanted = 1234;
        EXPECT_EQ(send(s, AUDIO_CTL_SET_OUTPUT, &second, size), 0);
        EXPECT_EQ(s->output_desc, &first) << "size " << size;
        EXPECT_EQ(s->interface_block.push, push_pes);
        EXPECT_EQ(s->stage_window.stage, decode_stage);
        EXPECT_EQ(s->bytes_wanted, 8);
    }
}

TEST(TakeState, ReturnsTheStateAndClearsIt)
{
    const bytes frames = layer2_frames(2);
    decoder_ptr d = started_decoder(frames);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;
    // Of the two frames offered only the first is stored, since the second lacks the four bytes
    // that must follow it. One stored frame is enough to raise the state to 1.
    ASSERT_EQ(decode_into(s, pcm, 8192, frames.data(), 1152).stored, frame_pcm_bytes);
    EXPECT_EQ(send(s, AUDIO_CTL_TAKE_STATE), 1);
    EXPECT_EQ(send(s, AUDIO_CTL_GET_STATE), 0);
    EXPECT_EQ(send(s, AUDIO_CTL_TAKE_STATE), 0);
}

// ---- Start ----

struct start_case {
    const char* name;
    uint32_t header_word;
    int32_t output_ready;
    bool resets;
};

void PrintTo(const start_case& c, std::ostream* os)
{
    *os << c.name;
}

// All rows get the same preparation. Only a layer that will be decoded sets output_ready and
// triggers the reset; a refused one still gets its output format and the stage switch.
const start_case start_cases[] = {
    {"LayerTwoIsDecodedAndResets", stereo_48k_192, 1, true},
    {"LayerOneIsDecodedAndResets", 0xFFFF4400u, 1, true},
    {"LayerThreeIsRefusedWithoutAReset", 0xFFFB9000u, 0, false},
};

class Start : public ::testing::TestWithParam<start_case> {};

TEST_P(Start, PreparesTheOutputAndResetsOnlyForADecodedLayer)
{
    const start_case& c = GetParam();
    decoder_ptr d = new_decoder();
    audio_stream* s = d.get();
    // The header word goes out high byte first, so 0xFFFF4400 becomes FF FF 44 00, followed by 100
    // zero bytes: 104 bytes in all.
    const bytes first = join({{static_cast<uint8_t>(c.header_word >> 24), static_cast<uint8_t>(c.header_word >> 16),
                               static_cast<uint8_t>(c.header_word >> 8), static_cast<uint8_t>(c.header_word)},
                              bytes(100, 0)});
    send(s, AUDIO_CTL_OPEN);
    // Pushed while probe_stage is installed, so the header is recognised but nothing is decoded.
    // START relies on the header found here to know the layer.
    s->interface_block.push(&s->interface_block, first.data(), static_cast<uint32_t>(first.size()));
    ASSERT_EQ(s->state_word, 1u);
    // Values a reset would change: the offset would go from 96 to 64 and the held count from 10 to
    // 0. If they survive, no reset took place.
    s->audio_header.synthesis_offset = 96;
    s->stage_window.data = s->staging_area;
    s->stage_window.count = 10;  // bytes held
    s->bytes_wanted = 1234;

    EXPECT_EQ(send(s, AUDIO_CTL_START), 0);
    EXPECT_EQ(s->audio_header.output_ready, c.output_ready);
    EXPECT_EQ(s->audio_header.bits_per_sample, 16);
    EXPECT_EQ(s->audio_header.bytes_per_sample_frame, 4);
    EXPECT_EQ(s->stage_window.stage, decode_stage);
    EXPECT_EQ(s->interface_block.push, push_bytes);
    EXPECT_EQ(s->bytes_wanted, 8);
    EXPECT_EQ(s->audio_header.synthesis_offset, c.resets ? 64 : 96);
    EXPECT_EQ(s->stage_window.count, c.resets ? 0 : 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, Start, ::testing::ValuesIn(start_cases),
                         [](const ::testing::TestParamInfo<start_case>& info) { return info.param.name; });

// ---- Reset ----

TEST(Reset, DropsHeldInputPcmAndHistoryAndKeepsFormatCountsAndConfiguration)
{
    // The second frame is protected and its check word is wrong: it decodes
    // muted and is counted.
    const bytes frames = join({layer2_frame(stereo_48k_192, frame_576, 1),
                               layer2_frame(stereo_48k_192_crc, frame_576, 2, 0x0000),
                               layer2_frame(stereo_48k_192, frame_576, 3)});
    decoder_ptr d = started_decoder(frames);
    audio_stream* s = d.get();
    std::vector<int16_t> pcm;
    // The two whole frames take 1152 bytes, and the third frame's header moves into the bit
    // reader, giving 1156. The other 44 bytes offered stay unread.
    ASSERT_EQ(decode_into(s, pcm, 8000, frames.data(), 1200).consumed, 1156);
    ASSERT_EQ(s->crc_error_count, 1u);
    ASSERT_EQ(s->mute_flag, 1u);
    ASSERT_EQ(s->held_pcm.overflow_pending, (2 * frame_pcm_bytes - 8000) / 2);
    // Held input and a header skip in progress, as other calls leave them.
    s->stage_window.data = s->staging_area + 100;
    s->stage_window.count = 50;
    // Belongs to the window but not to what a reset clears, so this 9 is expected to survive.
    s->stage_window.pad_count = 9;
    s->pes_skip = 3;
    s->pes_in_packet = 1;
    s->pes_packet_length = 100;
    s->pes_header_data_length = 5;
    s->pes_header_size = 14;

    // A plain copy of the whole object: arrays are copied with their contents, while pointers
    // still lead into the live object. That is why write positions below are compared with s and
    // contents with before.
    const audio_stream before = *s;
    EXPECT_EQ(reset_audio_decoder(s), 0);

    EXPECT_EQ(s->held_pcm.overflow_pending, 0u);
    EXPECT_EQ(s->held_pcm.overflow_write_pos, s->held_pcm.overflow_buffer);
    // The held-back PCM is dropped by clearing the count and rewinding the pointer; the samples
    // themselves stay in the buffer.
    EXPECT_EQ(std::memcmp(s->held_pcm.overflow_buffer, before.held_pcm.overflow_buffer, sizeof s->held_pcm.overflow_buffer), 0);
    for (const auto& channel : s->synthesis_history)
        for (double v : channel)
            ASSERT_EQ(v, 0.0);
    EXPECT_EQ(s->pes_skip, 0u);
    EXPECT_EQ(s->pes_in_packet, 0u);
    EXPECT_EQ(s->pes_packet_length, 0u);
    EXPECT_EQ(s->pes_header_data_length, 0u);
    EXPECT_EQ(s->pes_header_size, 0u);
    EXPECT_EQ(s->bytes_wanted, 8);
    EXPECT_EQ(s->stage_window.data, nullptr);
    EXPECT_EQ(s->stage_window.count, 0);
    EXPECT_EQ(s->bit_reader.bit_count, 0);
    EXPECT_EQ(s->bit_reader.buffer, 0u);
    EXPECT_EQ(s->bit_reader.length, 0);

    // The expected header is the old one with a single field changed, so the comparison proves
    // that the reset leaves the rest of the stream format as it was.
    audio_header header = before.audio_header;
    header.synthesis_offset = 64;
    EXPECT_EQ(std::memcmp(&s->audio_header, &header, sizeof header), 0);
    EXPECT_EQ(s->crc_error_count, before.crc_error_count);
    EXPECT_EQ(s->mute_flag, before.mute_flag);
    EXPECT_EQ(s->state_word, before.state_word);
    EXPECT_EQ(s->samples_written, before.samples_written);
    EXPECT_EQ(s->output_desc, before.output_desc);
    EXPECT_EQ(s->stage_window.pad_count, 9u);
    EXPECT_EQ(s->stage_window.stage, decode_stage);
    EXPECT_EQ(s->interface_block.push, push_pes);

    // The stream handed over again from its start decodes as on a fresh start.
    std::vector<int16_t> after_reset;
    // Any synthesis history, held-back PCM or buffered bits that survived the reset would make
    // this differ from the reference decode.
    decode_whole(s, after_reset, 1u << 16, frames);
    EXPECT_TRUE(after_reset == reference_pcm(frames));
    // One from before the reset and one from decoding the same wrong check word again.
    EXPECT_EQ(s->crc_error_count, 2u) << "counted over the object's life";
}

}  // namespace

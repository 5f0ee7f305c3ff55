// SPDX-License-Identifier: BSD-2-Clause
#include "interface_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/host_loop.h"
#include "layers/alloc_tables.h"
#include "support/bit_writer.h"

namespace interface_fixtures {

bytes layer2_frame(uint32_t header_word, size_t length, int pattern, uint16_t crc_word)
{
    testing_support::bit_writer w;
    w.put(header_word, 32);
    // Bit 16 is the protection bit, and 0 means a check word follows: 0xFFFC gets one, 0xFFFD does
    // not.
    if (((header_word >> 16) & 1u) == 0)
        w.put(crc_word, 16);
    const int32_t allocated = pattern != 0 ? 3 : 0;  // 15 steps, 4 bits a sample
    // Every subband needs its allocation field even when it is empty, and the field's width
    // changes with the subband, so it is read from the table.
    for (int sb = 0; sb < 27; ++sb)
        for (int ch = 0; ch < 2; ++ch)
            w.put(sb == 0 ? static_cast<uint32_t>(allocated) : 0u, alloc_table_27[sb][0].bits);
    if (allocated != 0) {
        for (int ch = 0; ch < 2; ++ch)
            w.put(0, 2);  // three scalefactors
        for (int ch = 0; ch < 2; ++ch)
            for (int part = 0; part < 3; ++part)
                w.put(static_cast<uint32_t>(6 + 2 * part + ch), 6);
        // Reducing modulo 15 keeps each code in 0 to 14, as 15 steps require. With pattern 2,
        // granule 4, i 1 and channel 1 the code is (12 + 1 + 5) * 2 % 15 = 6.
        for (int granule = 0; granule < 12; ++granule)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 3; ++i)
                    w.put(static_cast<uint32_t>((3 * granule + i + 5 * ch) * pattern % 15), 4);
    }
    if (length == 0)
        w.align();
    else
        w.pad_to(length);
    EXPECT_TRUE(length == 0 || w.bytes.size() == length);
    return w.bytes;
}

bytes layer2_frames(int count, int first_pattern)
{
    bytes out;
    for (int i = 0; i < count; ++i) {
        const bytes f = layer2_frame(stereo_48k_192, frame_576, first_pattern + i);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

bytes join(std::initializer_list<bytes> pieces)
{
    bytes out;
    for (const bytes& p : pieces)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The range must lie inside `b`: from + count may not exceed its size.
bytes slice(const bytes& b, size_t from, size_t count)
{
    return bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

bytes pattern_bytes(size_t count, uint32_t key)
{
    bytes out(count);
    uint32_t x = key * 2654435761u + 12345u;
    for (uint8_t& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 23);
    }
    return out;
}

decode_call decode_into(audio_stream* s, std::vector<int16_t>& pcm, uint32_t capacity, const uint8_t* data,
                        uint32_t count)
{
    // The extra sample keeps the buffer non-empty at capacity 0, so the decoder still gets a real
    // pointer.
    std::vector<int16_t> buffer(capacity / 2 + 1, 0);
    uint32_t stored = capacity;
    const int32_t consumed = get_audio_samples(s, buffer.data(), &stored, data, count);
    EXPECT_LE(stored, capacity);
    // EXPECT_LE does not stop the test, so the minimum keeps this copy inside the buffer when too
    // large a count is reported.
    pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + std::min(stored, capacity) / 2);
    return {consumed, stored};
}

void decode_whole(audio_stream* s, std::vector<int16_t>& pcm, uint32_t capacity, const bytes& stream)
{
    auto call = [s, &pcm, capacity](const uint8_t* data, uint32_t count) {
        const decode_call c = decode_into(s, pcm, capacity, data, count);
        host_loop::step_result r;
        r.consumed = c.consumed;
        r.stored = c.stored;
        r.capacity = capacity;
        return r;
    };
    const size_t whole = stream.size();
    const host_loop::feed_result fed =
        host_loop::feed(stream.data(), whole, [whole] { return whole; }, call, host_loop::feed_end::consumed, 0);
    if (fed.stalled) {
        ADD_FAILURE() << "no progress at byte " << fed.consumed;
        return;
    }
    if (!host_loop::flush(call, 1000))
        ADD_FAILURE() << "flushes never end";
}

std::vector<int16_t> reference_pcm(const bytes& stream)
{
    decoder_ptr d = started_decoder(stream);
    std::vector<int16_t> pcm;
    decode_whole(d.get(), pcm, 1u << 24, stream);
    return pcm;
}

namespace {

// A stage receives only its window, so the script has to be reached from here. One script is
// active at a time, for all decoders.
stage_script* active_script = nullptr;

}  // namespace

int32_t scripted_stage(stage_window* window)
{
    stage_script* script = active_script;
    const size_t call = script->offered.size();
    // Windows of the huge-push tests are not copied.
    const bool copy = window->count <= (1 << 20);
    // Recorded before the window is changed and before the script's end is checked, so a surplus
    // call is logged too.
    script->offered.push_back({copy ? bytes(window->data, window->data + window->count) : bytes(), window->data,
                               window->count, window->pad_count});
    if (call >= script->steps.size()) {
        ADD_FAILURE() << "the stage was called " << call + 1 << " times";
        return 0;
    }
    const script_step& step = script->steps[call];
    // With keep_back and consume 4, a window of 100 bytes gives up 96, and one of 3 bytes gives up
    // none.
    const int32_t take = step.keep_back ? std::max(0, window->count - step.consume) : step.consume;
    EXPECT_LE(take, window->count) << "script step " << call;
    window->data += take;
    window->count -= take;
    return step.request;
}

void install_scripted_stage(audio_stream* s, stage_script* script)
{
    active_script = script;
    s->stage_window.stage = scripted_stage;
}

}  // namespace interface_fixtures

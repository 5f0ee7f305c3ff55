// SPDX-License-Identifier: BSD-2-Clause
// Small fixtures for the interface tests: hand-made Layer II frames, single
// decode calls and whole decodes on the tests' common decoders, and a stage
// of the test's own that records the windows it is offered and answers with
// scripted requests.
#ifndef RO3DIZOREV_INTERFACE_FIXTURES_H
#define RO3DIZOREV_INTERFACE_FIXTURES_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "interface/audio_stream.h"
#include "support/decoder.h"
#include "ro3dizorev.h"

namespace interface_fixtures {

using bytes = std::vector<uint8_t>;

// Layer II, no CRC, 192 kbit/s, 48000 Hz, stereo: 576-byte frames, table 27.
constexpr uint32_t stereo_48k_192 = 0xFFFDA400u;
// The same with a CRC word after the header.
constexpr uint32_t stereo_48k_192_crc = 0xFFFCA400u;
// The same at free format (bitrate index 0).
constexpr uint32_t stereo_48k_free = 0xFFFD0400u;
constexpr size_t frame_576 = 576;
constexpr uint32_t frame_pcm_bytes = 1152 * 2 * 2;

// A stereo Layer II frame at 48000 Hz with table 27. With pattern 0 every
// allocation is 0 (the frame decodes to silence); otherwise subband 0 of both
// channels carries a 15-step signal that depends on the pattern. A protected
// header gets the check word `crc_word`. The frame is padded with zeros to
// `length` bytes; a length of 0 ends it with its audio data (free format).
bytes layer2_frame(uint32_t header_word, size_t length, int pattern, uint16_t crc_word = 0);

// `count` frames of stereo_48k_192 with patterns 1, 2, ...
bytes layer2_frames(int count, int first_pattern = 1);

bytes join(std::initializer_list<bytes> pieces);
bytes slice(const bytes& b, size_t from, size_t count);

// Deterministic bytes, different for different keys.
bytes pattern_bytes(size_t count, uint32_t key);

// The tests' common decoders.
using testing_support::decoder_ptr;
using testing_support::new_decoder;
using testing_support::started_decoder;

inline int32_t send(audio_stream* s, uint32_t code, void* pointer = nullptr, int32_t size = 0)
{
    return s->interface_block.control(s, 0, code, pointer, size);
}

// One get_audio_samples call; the PCM stored is appended to `pcm`.
struct decode_call {
    int32_t consumed;
    uint32_t stored;
};
decode_call decode_into(audio_stream* s, std::vector<int16_t>& pcm, uint32_t capacity, const uint8_t* data,
                        uint32_t count);

// Decodes the whole of `stream` on a started decoder, passing the unconsumed
// rest again each time, then flushes until no PCM comes.
void decode_whole(audio_stream* s, std::vector<int16_t>& pcm, uint32_t capacity, const bytes& stream);

// The PCM a freshly started decoder makes of `stream` with a large buffer.
std::vector<int16_t> reference_pcm(const bytes& stream);

// ---- A scripted stage ----

struct script_step {
    int32_t consume;       // bytes to take from the front of the window
    int32_t request;       // the stage's result
    bool keep_back = false;  // consume all but `consume` bytes instead
};

struct offered_window {
    bytes content;
    const uint8_t* data;
    int32_t count;
    uint32_t pad_count;
};

struct stage_script {
    std::vector<script_step> steps;
    std::vector<offered_window> offered;
};

// Installs the scripted stage in the decoder's stage_window; every call
// records its window and plays the next step (a call past the last step
// fails the test, consumes nothing and returns 0).
void install_scripted_stage(audio_stream* s, stage_script* script);

// The stage function itself, for comparisons with stage_window.stage.
int32_t scripted_stage(stage_window* window);

}  // namespace interface_fixtures

#endif

// SPDX-License-Identifier: BSD-2-Clause
// A frame's synthesis on every code path against its steps taken one by one
// the plain way: every time slot's DCT, the offset moved, channel 0's slot
// and then channel 1's stored and windowed, each granule emitted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "code_path/code_path.h"
#include "code_path/code_path_choice.h"
#include "synthesis/dct32.h"
#include "synthesis/pcm_output.h"
#include "synthesis/synthesis.h"
#include "synthesis/synthesis_step_reference.h"
#include "synthesis/trig_tables.h"

using testing_support::code_path_test_name;

namespace {

// What synthesis reads and writes besides its input: both channels'
// histories, whose unused upper halves are NaN so that a read or a write
// there would show, the offset, the held-back PCM and the caller's buffer.
struct synthesis_state {
    double history[2][1024];
    int32_t offset = 64;
    pcm_overflow held;
    uint32_t samples_written = 0;
    std::vector<int16_t> pcm = std::vector<int16_t>(12 * 3 * 32 * 2 * 3, 0x5A5A);

    synthesis_state()
    {
        for (auto& channel : history)
            for (int i = 0; i < 1024; ++i)
                channel[i] = i < 512 ? 0.0 : std::numeric_limits<double>::quiet_NaN();
        std::memset(held.overflow_buffer, 0, sizeof held.overflow_buffer);
        held.overflow_write_pos = held.overflow_buffer;
        held.overflow_pending = 0;
    }

    uint32_t capacity() const { return static_cast<uint32_t>(2 * pcm.size()); }
};

struct frame_shape {
    int32_t channels;
    int32_t granules;  // 4 for Layer I, 12 for Layer II
};

class FrameSynthesis : public ::testing::TestWithParam<code_path> {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_CODE_PATH(GetParam());
        init_trig_tables();
    }
};

// Three frames of each shape, so that the offset goes round the circle and
// every frame's windows read the frame before.
TEST_P(FrameSynthesis, GivesThePlainStepsInOrderAndTheirEmission)
{
    const frame_shape shapes[] = {{1, 4}, {2, 4}, {1, 12}, {2, 12}};
    const synthesis_kernels* sk = kernels_of(GetParam()).synthesis;
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (const frame_shape& shape : shapes) {
        SCOPED_TRACE(::testing::Message() << shape.channels << " channels, " << shape.granules << " granules");
        auto expected = std::make_unique<synthesis_state>();
        auto got = std::make_unique<synthesis_state>();
        for (int frame = 0; frame < 3; ++frame) {
            auto samples = std::make_unique<double[][36][32]>(2);
            for (int32_t ch = 0; ch < 2; ++ch)
                for (auto& slot : samples[ch])
                    for (double& s : slot)
                        s = value(rng);
            for (int32_t g = 0; g < shape.granules; ++g) {
                int32_t block[2][3][32];
                for (int32_t r = 0; r < 3; ++r) {
                    for (int32_t ch = 0; ch < shape.channels; ++ch) {
                        double* circle = expected->history[ch];
                        const int32_t off = push_synthesis_slot(ch, samples[ch][3 * g + r], circle, &expected->offset);
                        dct32(32, circle + off);
                        window_pcm(circle, off, block[ch][r]);
                    }
                }
                emit_pcm(&expected->held, &expected->samples_written, shape.channels, 3, block, expected->pcm.data(),
                         expected->capacity());
            }
            int32_t pcm_block[2][3][32];
            synthesise_frame(sk, samples.get(), shape.channels, shape.granules, got->history, &got->offset, pcm_block,
                             &got->held, &got->samples_written, got->pcm.data(), got->capacity());
            ASSERT_EQ(got->offset, expected->offset) << "frame " << frame;
            for (int32_t ch = 0; ch < 2; ++ch)
                ASSERT_EQ(std::memcmp(got->history[ch], expected->history[ch], sizeof got->history[ch]), 0)
                    << "history " << ch << ", frame " << frame;
            ASSERT_EQ(got->samples_written, expected->samples_written) << "frame " << frame;
            ASSERT_TRUE(got->pcm == expected->pcm) << "frame " << frame;
        }
        EXPECT_EQ(got->samples_written, static_cast<uint32_t>(3 * shape.granules * 3 * 32 * shape.channels));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FrameSynthesis,
                         ::testing::Values(code_path_scalar, code_path_sse2, code_path_avx2, code_path_avx512),
                         code_path_test_name);

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
// ro3dizorev_kernel_bench [REPEATS]: times every code path's kernels on
// random data, nanoseconds per call, the fastest of several rounds (on a
// busy machine the fastest round is the one least disturbed).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "synthesis/pcm_output.h"
#include "code_path/code_path.h"
#include "layers/alloc_tables.h"
#include "layers/frame_work.h"
#include "synthesis/trig_tables.h"

namespace {

// Builds one set of synthetic input, then switches to each available code path in turn, times its
// kernels through the active kernel table and prints one row per path. The generator starts from
// this fixed state, so the history, transform input and requantizer plan are the same in every run
// and shared by all paths. Only the emit samples are drawn anew for each path.
uint64_t state = 0x2545F4914F6CDD1Dull;

// Keeps the top 53 bits of the state, as many as a double holds exactly. Dividing by 2^53 gives 0
// up to but not including 1, which is then stretched to -1 up to but not including 1.
double random_unit()
{
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
}

// The index passed to f restarts at 0 in every round, so all rounds time the same sequence of
// arguments. The loop's own cost is part of the figure. At least one round is needed, or the
// result stays 1e30.
template <typename F>
double fastest_ns(int repeats, int calls, F&& f)
{
    double best = 1e30;
    for (int round = 0; round < repeats; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i)
            f(i);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / calls);
    }
    return best;
}

// Volatile stores cannot be dropped, so the kernel outputs written here stay in use.
volatile int32_t sink;

}  // namespace

int main(int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    init_trig_tables();

    // Placed like the history inside a decoder object, 8 bytes past a
    // 16-byte boundary, unless told otherwise.
    const size_t shift = argc > 2 ? static_cast<size_t>(std::atoi(argv[2])) : 1;
    // Rounding up to a 64-byte boundary can skip up to 7 doubles and the default shift takes one
    // more, which uses up the 8 spare ones.
    std::vector<double> history_store(1024 + 8);
    double* const history_base = reinterpret_cast<double*>(
        (reinterpret_cast<uintptr_t>(history_store.data()) + 63) & ~static_cast<uintptr_t>(63)) + shift;
    for (int i = 0; i < 1024; ++i)
        history_base[i] = random_unit() * 40.0;
    struct { double* data() const { return p; } double* p; } history{history_base};
    std::vector<double> blocks(36 * 32);
    std::vector<double> input(36 * 32);
    for (double& v : input)
        v = random_unit();

    constexpr int32_t channels = 2;
    static frame_work fw;
    fw.alloc_table = alloc_table_30;
    fw.sblimit = 30;
    // Code widths run from 2 to 15 bits and repeat: subband 0 gets nb 2, half 2 and inverse 0.5;
    // subband 13 gets nb 15 and half 16384; subband 14 starts again at 2. Subbands 30 and 31 stay
    // at zero.
    for (int ch = 0; ch < 2; ++ch) {
        fw.plan.active[ch] = 32;  // subbands 0 to 29 allocated
        for (int sb = 0; sb < 32; ++sb) {
            const int nb = 2 + sb % 14;
            fw.plan.half[ch][sb] = sb < 30 ? 1 << (nb - 1) : 0;
            fw.plan.inv_half[ch][sb] = sb < 30 ? 1.0 / (1 << (nb - 1)) : 0.0;
            fw.plan.offset[ch][sb] = 0.25;
            fw.plan.factor[ch][sb] = 1.5;
            fw.plan.divisor[ch][sb] = 3.0;
            for (int p = 0; p < 3; ++p)
                fw.plan.scale[ch][p][sb] = 0.5;
            fw.allocation[ch][sb] = sb < 30 ? 4 : 0;
            for (int r = 0; r < 3; ++r)
                fw.sample_code[ch][r][sb] = static_cast<uint32_t>(sb * 37 + r) & 0x1F;
        }
    }
    std::vector<int16_t> pcm(1u << 16);

    std::printf("%-8s %13s %10s %13s %13s %15s %13s %13s %8s\n", "path", "dct32 ns/blk", "window ns", "pair ns/ch",
                "stored ns/ch", "granule ns/step", "requant l1 ns", "requant l2 ns", "emit ns");
    for (int32_t p = 0; p < code_path_count; ++p) {
        const code_path path = static_cast<code_path>(p);
        if (!use_code_path(path))
            continue;
        // Fetched only after use_code_path has succeeded, so that the table belongs to the path
        // named in this row.
        const decoder_kernels& k = active_kernels();
        // The transform works in place, so each call first restores the input. The copy of 1152
        // doubles is therefore included in the time per block.
        const double dct = fastest_ns(repeats, 2000, [&](int) {
            std::memcpy(blocks.data(), input.data(), blocks.size() * sizeof(double));
            k.synthesis->dct32_blocks(blocks.data(), 36);
        }) / 36.0;
        int32_t out[32];
        // The offset steps through 0, 32, up to 480 and wraps to 0 after 16 calls.
        const double window = fastest_ns(repeats, 20000, [&](int i) {
            k.synthesis->window_pcm(history.data(), (i * 32) & 511, out);
            sink = out[5];
        });
        // The storing kernels below write into their histories. They get copies, so the shared
        // history stays unchanged for the next path.
        std::vector<double> history1(history.data(), history.data() + 1024);
        int32_t out1[32];
        const double pair = fastest_ns(repeats, 20000, [&](int i) {
            k.synthesis->window_pcm_pair(history.data(), history1.data(), (i * 32) & 511, out, out1);
            sink = out[5] + out1[7];
        }) / 2.0;
        // The slots the decoder calls: both channels' slots stored and
        // windowed, and the three steps of one channel's granule.
        std::vector<double> history0(history.data(), history.data() + 1024);
        // The second channel reads the block after the first one's; at i = 35 they are blocks 35
        // and 0, both inside the 36 blocks.
        const double store_pair = fastest_ns(repeats, 20000, [&](int i) {
            k.synthesis->store_window_pcm_pair(input.data() + 32 * (i % 36), input.data() + 32 * ((i + 1) % 36),
                                               history0.data(), history1.data(), (i * 32) & 511, out, out1);
            sink = out[5] + out1[7];
        }) / 2.0;
        int32_t granule_out[3][32];
        // Each call takes three blocks, 96 values, and i % 12 keeps the last read ending at 1056 +
        // 96 = 1152, the input's size.
        const double granule = fastest_ns(repeats, 10000, [&](int i) {
            k.synthesis->store_window_pcm_granule(input.data() + 96 * (i % 12), history0.data(), (i * 96) & 511,
                                                  granule_out[0]);
            sink = granule_out[2][5];
        }) / 3.0;
        const double l1 = fastest_ns(repeats, 20000, [&](int i) {
            k.requantize->requantize_scale_l1(&fw, channels, i % 12);
        });
        const double l2 = fastest_ns(repeats, 20000, [&](int i) {
            k.requantize->requantize_scale_l2(&fw, channels, i % 12);
        });
        // Values reach almost 40000 either way, so some lie outside the 16-bit range.
        for (int ch = 0; ch < 2; ++ch)
            for (int r = 0; r < 3; ++r)
                for (int j = 0; j < 32; ++j)
                    fw.pcm_block[ch][r][j] = static_cast<int32_t>(random_unit() * 40000.0);
        static pcm_overflow held;
        uint32_t samples_written = 0;
        const double emit = fastest_ns(repeats, 20000, [&](int i) {
            // Set again on every call, so the position never builds up. The highest start is 63 *
            // 192 = 12096, and 2 * 3 * 32 = 192 more samples still end far below the buffer's
            // 65536.
            samples_written = static_cast<uint32_t>((i % 64) * 192);
            k.synthesis->emit_pcm(&held, &samples_written, channels, 3, fw.pcm_block, pcm.data(),
                                  static_cast<uint32_t>(pcm.size() * 2));
        });
        std::printf("%-8s %13.1f %10.1f %13.1f %13.1f %15.1f %13.1f %13.1f %8.1f\n", code_path_name(path), dct, window,
                    pair, store_pair, granule, l1, l2, emit);
    }
    return 0;
}

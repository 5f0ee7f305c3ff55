/*
 * Holds the header lookup tables and expands compact Layer II allocation layouts into per-subband
 * arrays. build() runs once for each of the four layouts, spreading every row over its range of
 * subbands and turning step counts into codeword widths through quantizer_of_steps().
 * layer2_table_for() then only picks one of the finished tables and returns a reference to it, so
 * callers own nothing.
 */
#include "frame_tables.h"

#include <initializer_list>

namespace tool {

const int sample_rate_table[3] = {44100, 48000, 32000};
const int lsf_sample_rate_table[3] = {22050, 24000, 16000};
const int mpeg25_sample_rate_table[3] = {11025, 12000, 8000};

const int bitrate_table[3][15] = {
    {500, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {500, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {500, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
};

const int lsf_bitrate_table[3][15] = {
    {500, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {500, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {500, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

namespace {

// Codeword width and grouping follow from the number of quantization steps.
layer2_quantizer quantizer_of_steps(int steps)
{
    // Grouped codewords carry three samples: 3 steps give 27 combinations, which fit 5 bits, 5
    // give 125 in 7 bits, and 9 give 729 in 10. The other widths are the smallest that hold steps
    // + 1 values, so 31 gives 5 and 65535 gives 16.
    switch (steps) {
    case 3: return {5, true};
    case 5: return {7, true};
    case 9: return {10, true};
    case 7: return {3, false};
    case 15: return {4, false};
    default: {
        int bits = 0;
        while ((1 << bits) < steps + 1)
            ++bits;
        return {bits, false};
    }
    }
}

struct subband_rows {
    int first;
    int last;
    int nbal;
    std::initializer_list<int> steps;  // for allocation index 1 onwards
};

const std::initializer_list<int> steps_27_low = {3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
const std::initializer_list<int> steps_27_mid = {3, 5, 7, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 65535};
const std::initializer_list<int> steps_27_high = {3, 5, 7, 9, 15, 31, 65535};
const std::initializer_list<int> steps_top = {3, 5, 65535};
const std::initializer_list<int> steps_8_low = {3, 5, 9, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
const std::initializer_list<int> steps_8_high = {3, 5, 9, 15, 31, 63, 127};

layer2_table build(int sblimit, std::initializer_list<subband_rows> rows)
{
    // Zeroing leaves allocation index 0 without bits and nbal at 0 from sblimit on. A row's list
    // may hold at most 2^nbal - 1 entries: 15 for 4 bits, 7 for 3, 3 for 2.
    layer2_table t{};
    t.sblimit = sblimit;
    for (const subband_rows& r : rows) {
        for (int sb = r.first; sb <= r.last; ++sb) {
            t.nbal[sb] = r.nbal;
            int index = 1;
            for (int steps : r.steps)
                t.quantizer[sb][index++] = quantizer_of_steps(steps);
        }
    }
    return t;
}

const layer2_table table_27 = build(27, {{0, 2, 4, steps_27_low}, {3, 10, 4, steps_27_mid},
                                         {11, 22, 3, steps_27_high}, {23, 26, 2, steps_top}});
const layer2_table table_30 = build(30, {{0, 2, 4, steps_27_low}, {3, 10, 4, steps_27_mid},
                                         {11, 22, 3, steps_27_high}, {23, 29, 2, steps_top}});
const layer2_table table_8 = build(8, {{0, 1, 4, steps_8_low}, {2, 7, 3, steps_8_high}});
const layer2_table table_12 = build(12, {{0, 1, 4, steps_8_low}, {2, 11, 3, steps_8_high}});

}  // namespace

const layer2_table& layer2_table_for(int sample_rate, int bitrate_per_channel)
{
    // At 44100 Hz, 192 kbit/s over two channels is 96 each and selects table_30, while at 48000 Hz
    // it selects table_27. With 48 each, 32000 Hz selects table_12 and the other two rates
    // table_8.
    const int p = bitrate_per_channel;
    const bool at_48k = sample_rate == 48000;
    if ((at_48k && p >= 56) || (!at_48k && p >= 56 && p <= 80))
        return table_27;
    if (!at_48k && p >= 96)
        return table_30;
    if (sample_rate == 32000 || p > 48)
        return table_12;
    return table_8;
}

}  // namespace tool

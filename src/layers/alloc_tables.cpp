// SPDX-License-Identifier: BSD-2-Clause
#include "layers/alloc_tables.h"

namespace {

// An entry is fully determined by its number of steps.
constexpr alloc_entry Q3 = {3, 5, 1, 0};
// Five steps give 5^3 = 125 combinations of three samples, which fit one codeword of 7 bits; three
// separate 3-bit codes would take 9.
constexpr alloc_entry Q5 = {5, 7, 1, 1};
// The smallest ungrouped entry: 7 steps in 3 bits, with three codewords read per granule. Its
// class is 2, as classes follow the number of steps and Q9 comes after it.
constexpr alloc_entry Q7 = {7, 3, 3, 2};
// The last grouped entry: 9^3 = 729 combinations fit 10 bits, against 12 bits for three separate
// 4-bit codes.
constexpr alloc_entry Q9 = {9, 10, 1, 3};
// From here on steps is 2^bits - 1 and the class equals the bits, up to class 16, the last row of
// quant_class_c and quant_class_d.
constexpr alloc_entry Q15 = {15, 4, 3, 4};
constexpr alloc_entry Q31 = {31, 5, 3, 5};
constexpr alloc_entry Q63 = {63, 6, 3, 6};
constexpr alloc_entry Q127 = {127, 7, 3, 7};
constexpr alloc_entry Q255 = {255, 8, 3, 8};
constexpr alloc_entry Q511 = {511, 9, 3, 9};
constexpr alloc_entry Q1023 = {1023, 10, 3, 10};
constexpr alloc_entry Q2047 = {2047, 11, 3, 11};
constexpr alloc_entry Q4095 = {4095, 12, 3, 12};
constexpr alloc_entry Q8191 = {8191, 13, 3, 13};
constexpr alloc_entry Q16383 = {16383, 14, 3, 14};
constexpr alloc_entry Q32767 = {32767, 15, 3, 15};
constexpr alloc_entry Q65535 = {65535, 16, 3, 16};

// Heads a row whose allocation field is 4 bits wide, so all 16 entries can be selected. Having 0
// steps, it also stands for index 0, nothing allocated.
constexpr alloc_entry NBAL4 = {0, 4, 0, 0};
// A 3-bit field selects entries 0 to 7 only, so rows headed by this one are padded with NONE from
// entry 8.
constexpr alloc_entry NBAL3 = {0, 3, 0, 0};
constexpr alloc_entry NBAL2 = {0, 2, 0, 0};
// Padding behind the entries a field can select. As entry 0 of a whole row its 0 bits make the
// allocation field zero bits wide.
constexpr alloc_entry NONE = {0, 0, 0, 0};

}  // namespace

// Rows written out once and repeated for their subband ranges.
#define ROW_27_LOW  {NBAL4, Q3, Q7, Q15, Q31, Q63, Q127, Q255, Q511, Q1023, Q2047, Q4095, Q8191, Q16383, Q32767, Q65535}
// Q16383 and Q32767 are left out, so index 15 jumps from Q8191 to Q65535. An index has no meaning
// without its row: 2 selects Q7 in ROW_27_LOW but Q5 here.
#define ROW_27_MID  {NBAL4, Q3, Q5, Q7, Q9, Q15, Q31, Q63, Q127, Q255, Q511, Q1023, Q2047, Q4095, Q8191, Q65535}
#define ROW_27_HIGH {NBAL3, Q3, Q5, Q7, Q9, Q15, Q31, Q65535, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE}
#define ROW_27_TOP  {NBAL2, Q3, Q5, Q65535, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE}
// Q7 is left out and the row stops at Q32767, so Q65535 cannot be selected in the tables built
// from it.
#define ROW_8_LOW   {NBAL4, Q3, Q5, Q9, Q15, Q31, Q63, Q127, Q255, Q511, Q1023, Q2047, Q4095, Q8191, Q16383, Q32767}
// Shared with alloc_table_lsf, where it fills subbands 4 to 10; a change here reaches that table
// too.
#define ROW_8_HIGH  {NBAL3, Q3, Q5, Q9, Q15, Q31, Q63, Q127, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE}
#define ROW_LSF_LOW {NBAL4, Q3, Q5, Q7, Q9, Q15, Q31, Q63, Q127, Q255, Q511, Q1023, Q2047, Q4095, Q8191, Q16383}
#define ROW_LSF_TOP {NBAL2, Q3, Q5, Q9, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE}
#define ROW_EMPTY   {NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE}

// Variadic because a row's braces do not shield its commas from the preprocessor: once REPEAT4 has
// expanded its argument, the nested REPEAT2 sees one row as 16 arguments.
#define REPEAT2(...) __VA_ARGS__, __VA_ARGS__
#define REPEAT4(...) REPEAT2(__VA_ARGS__), REPEAT2(__VA_ARGS__)
#define REPEAT8(...) REPEAT4(__VA_ARGS__), REPEAT4(__VA_ARGS__)

// Table B.2a: 27 subbands.
const alloc_row alloc_table_27[32] = {
    REPEAT2(ROW_27_LOW), ROW_27_LOW,                           //  0 ..  2
    REPEAT8(ROW_27_MID),                                       //  3 .. 10
    REPEAT8(ROW_27_HIGH), REPEAT4(ROW_27_HIGH),                // 11 .. 22
    REPEAT4(ROW_27_TOP),                                       // 23 .. 26
    REPEAT4(ROW_EMPTY), ROW_EMPTY,                             // 27 .. 31
};

// Table B.2b: 30 subbands.
const alloc_row alloc_table_30[32] = {
    REPEAT2(ROW_27_LOW), ROW_27_LOW,                           //  0 ..  2
    REPEAT8(ROW_27_MID),                                       //  3 .. 10
    REPEAT8(ROW_27_HIGH), REPEAT4(ROW_27_HIGH),                // 11 .. 22
    REPEAT4(ROW_27_TOP), REPEAT2(ROW_27_TOP), ROW_27_TOP,      // 23 .. 29
    REPEAT2(ROW_EMPTY),                                        // 30 .. 31
};

// Table B.2c: 8 subbands.
const alloc_row alloc_table_8[32] = {
    REPEAT2(ROW_8_LOW),                                        //  0 ..  1
    REPEAT4(ROW_8_HIGH), REPEAT2(ROW_8_HIGH),                  //  2 ..  7
    REPEAT8(ROW_EMPTY), REPEAT8(ROW_EMPTY), REPEAT8(ROW_EMPTY),// 8 .. 31
};

// Table B.2d: 12 subbands.
const alloc_row alloc_table_12[32] = {
    REPEAT2(ROW_8_LOW),                                        //  0 ..  1
    REPEAT8(ROW_8_HIGH), REPEAT2(ROW_8_HIGH),                  //  2 .. 11
    REPEAT8(ROW_EMPTY), REPEAT8(ROW_EMPTY), REPEAT4(ROW_EMPTY),// 12 .. 31
};

// The one table of the low sampling frequencies (ISO/IEC 13818-3, Table
// B.1), for every bitrate and mode: 30 subbands.
const alloc_row alloc_table_lsf[32] = {
    REPEAT4(ROW_LSF_LOW),                                      //  0 ..  3
    REPEAT4(ROW_8_HIGH), REPEAT2(ROW_8_HIGH), ROW_8_HIGH,      //  4 .. 10
    REPEAT8(ROW_LSF_TOP), REPEAT8(ROW_LSF_TOP),                // 11 .. 26
    REPEAT2(ROW_LSF_TOP), ROW_LSF_TOP,                         // 27 .. 29
    REPEAT2(ROW_EMPTY),                                        // 30 .. 31
};

// Table B.4 as printed: C is cut at eleven decimals (1.77777777777), and the
// last four D values are the printed roundings, not exact powers of two.
const double quant_class_c[17] = {
    1.33333333333, 1.6, 1.14285714286, 1.77777777777, 1.06666666666,
    1.03225806452, 1.01587301587, 1.00787401575, 1.00392156863, 1.00195694716,
    1.00097751711, 1.00048851979, 1.00024420024, 1.00012208522, 1.00006103888,
    1.00003051851, 1.00001525902,
};

// Indexed by the same class as quant_class_c. The grouped classes 0, 1 and 3 hold 0.5; the others
// hold 2^(1 - bits), for example 0.25 for the 3 bits of class 2.
const double quant_class_d[17] = {
    0.5, 0.5, 0.25, 0.5, 0.125,
    0.0625, 0.03125, 0.015625, 0.0078125, 0.00390625,
    0.001953125, 0.0009765625, 0.00048828125, 0.00024414063, 0.00012207031,
    0.00006103516, 0.00003051758,
};

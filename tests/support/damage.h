// SPDX-License-Identifier: BSD-2-Clause
// Damaged streams made from clean ones, and the sources they are made from.
#ifndef RO3DIZOREV_DAMAGE_H
#define RO3DIZOREV_DAMAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/encoder_streams.h"

namespace testing_support {

// A clean stream: one of the conformance streams, or one made by the encoder.
struct stream_source {
    const char* conformance = nullptr;   // its name, or null for an encoder stream
    encoder_options encoder{};

    std::string name() const;
    bool available() const;              // the conformance folder or the encoder is there
    std::vector<uint8_t> bytes() const;
};

stream_source conformance_source(const char* name);
stream_source encoder_source(encoder_options options);
// Options for a short encoder stream (0.6 s) of the given format.
encoder_options short_encoding(int sample_rate, char mode, int bitrate, bool crc = false,
                                                bool free_format = false);

// A small deterministic generator; equal keys give equal sequences.
struct keyed_draw {
    uint64_t state;

    explicit keyed_draw(uint32_t key) : state(key * 0x9E3779B97F4A7C15ull + 7) {}

    uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }

    uint32_t below(uint32_t n) { return next() % n; }
};

constexpr size_t no_intact_tail = static_cast<size_t>(-1);

// The damaged bytes, and where the original stream goes on unharmed: bytes
// from `intact_from` on are the original's from `original_from` on.
struct damaged_stream {
    std::vector<uint8_t> bytes;
    size_t intact_from = no_intact_tail;
    size_t original_from = 0;
};

// `count` bits flipped at places drawn by `key` in [from, to).
damaged_stream flip_bits(const std::vector<uint8_t>& s, uint32_t key, size_t count, size_t from, size_t to);
// The bytes from `at` on replaced by `run`.
damaged_stream overwrite(const std::vector<uint8_t>& s, size_t at, const std::vector<uint8_t>& run);
damaged_stream zero_run(const std::vector<uint8_t>& s, size_t at, size_t length);
damaged_stream insert_run(const std::vector<uint8_t>& s, size_t at, const std::vector<uint8_t>& run);
// The stream from `at` on, as a broadcast joined late gives it.
damaged_stream cut_start(const std::vector<uint8_t>& s, size_t at);
// Every `every`-th frame of a clean stream from the fifth on with the first
// two bytes of its allocations (after the check word) set to 0xEE: frames
// whose allocations ask for far more bits than they have, as damage in
// transmission makes them. Returns the stream and the positions of those frames.
struct raised_allocations {
    damaged_stream damaged;
    std::vector<size_t> frames;
};
raised_allocations raise_allocations(const std::vector<uint8_t>& s, size_t every);
// `a` followed by `b` and then by `a` again; the last `a` is the intact tail.
damaged_stream sandwich(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

std::vector<uint8_t> random_bytes(uint32_t key, size_t count);
std::vector<uint8_t> bytes_of(std::initializer_list<int> values);

}  // namespace testing_support

#endif

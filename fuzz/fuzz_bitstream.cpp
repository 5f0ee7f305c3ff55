// SPDX-License-Identifier: BSD-2-Clause
// The bit reader, the sync search and the header parser on raw bytes. The
// control bytes are a program of reader operations; the stream bytes are cut
// into the ranges the reader is bound to, each copied to a block of its own
// size so that a read outside it is caught. A model of the stream the reader
// has seen (every range since the last init, each following the bytes
// consumed from the one before, as the decode stage hands them over) checks
// the buffer and every result:
//   - the valid bits of the buffer are the bits just before `cur`, and every
//     bit below them is 0;
//   - after a read, an alignment or a priming, more than 24 bits are valid
//     unless the reader has run out;
//   - find_sync returns the first byte-aligned word that matches, from the
//     read position on, and fails only when there is none in the range;
//   - an accepted header describes a frame the decoder can stage, and a
//     refused one changes only what a refusal may change.
#include <cstring>
#include <memory>

#include "bitstream/bit_reader.h"
#include "interface/frame_pipeline.h"
#include "fuzz_input.h"
#include "interface/audio_stream.h"
#include "ro3dizorev.h"

using namespace fuzzing;

namespace {

struct reader_model {
    std::vector<uint8_t> seen;  // the bytes of the ranges, as one stream
    size_t base = 0;            // where the current range begins in `seen`
    std::unique_ptr<uint8_t[]> range;
    bit_reader br{};

    size_t cur() const { return base + static_cast<size_t>(br.cur - br.start); }
    size_t end() const { return base + static_cast<size_t>(br.length); }

    void bind(const uint8_t* bytes, size_t n, bool rebind)
    {
        // A fresh block of exactly n bytes; the old one stays alive until the
        // reader no longer points into it.
        std::unique_ptr<uint8_t[]> block(new uint8_t[n == 0 ? 1 : n]);
        if (n)
            std::memcpy(block.get(), bytes, n);
        if (rebind) {
            seen.resize(cur());
            base = seen.size();
            bit_reader_rebind(&br, n ? block.get() : nullptr, static_cast<int32_t>(n));
        } else {
            seen.clear();
            base = 0;
            bit_reader_init(&br, n ? block.get() : nullptr, static_cast<int32_t>(n));
        }
        seen.insert(seen.end(), bytes, bytes + n);
        range = std::move(block);
    }

    uint32_t bit_at(size_t bit) const { return (seen[bit / 8] >> (7 - bit % 8)) & 1u; }

    void check() const
    {
        FUZZ_REQUIRE(br.cur >= br.start && br.cur <= br.start + br.length);
        FUZZ_REQUIRE(br.exhausted == 0 || br.exhausted == 1);
        FUZZ_REQUIRE(br.bit_count <= 32);
        if (br.bit_count <= 0) {
            FUZZ_REQUIRE(br.buffer == 0);
            return;
        }
        const size_t c = static_cast<size_t>(br.bit_count);
        FUZZ_REQUIRE(c <= 8 * cur());
        const size_t first = 8 * cur() - c;
        for (size_t i = 0; i < c; ++i)
            FUZZ_REQUIRE(((br.buffer >> (31 - i)) & 1u) == bit_at(first + i));
        if (c < 32)
            FUZZ_REQUIRE((br.buffer << c) == 0);
    }

    uint32_t word_at(size_t p) const
    {
        return static_cast<uint32_t>(seen[p]) << 24 | seen[p + 1] << 16 | seen[p + 2] << 8 | seen[p + 3];
    }

    void find(uint32_t mask, uint32_t pattern)
    {
        const bool was_exhausted = br.exhausted != 0;
        // Where the search begins: the read position, rounded up to a byte.
        const int32_t held = br.bit_count > 0 ? br.bit_count & ~7 : 0;
        const size_t from = cur() - static_cast<size_t>(held) / 8;
        size_t expected = end();
        for (size_t p = from; p + 4 <= end(); ++p) {
            if ((word_at(p) & mask) == pattern) {
                expected = p;
                break;
            }
        }
        const uint32_t w = find_sync(&br, mask, pattern);
        check();
        if (was_exhausted) {
            FUZZ_REQUIRE(w == 0);
            return;
        }
        if (expected == end()) {
            FUZZ_REQUIRE(w == 0 && br.exhausted == 1);
            return;
        }
        FUZZ_REQUIRE(w == word_at(expected) && w != 0);
        FUZZ_REQUIRE(br.bit_count == 32 && br.buffer == w && cur() == expected + 4);
    }
};

// The fields a refusal may leave changed: in the first mode those stored
// before the failing check, in the follow-up mode the protection bit and the
// bitrate index.
void check_refusal(const audio_header& before, const audio_header& after, bool first)
{
    audio_header expected = before;
    if (first) {
        expected.id = after.id;
        expected.layer_code = after.layer_code;
        expected.protection_bit = after.protection_bit;
        expected.bitrate_index = after.bitrate_index;
        expected.sample_rate_index = after.sample_rate_index;
    } else {
        expected.protection_bit = after.protection_bit;
        expected.bitrate_index = after.bitrate_index;
    }
    FUZZ_REQUIRE(std::memcmp(&expected, &after, sizeof expected) == 0);
}

// `accept_lsf`: whether the decoder accepts MPEG-2 at low sampling
// frequencies (ID 0).
void check_accepted(const audio_header& h, uint32_t w, bool accept_lsf)
{
    static const int32_t rates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    FUZZ_REQUIRE(h.header_word == w && (h.id == 1 || (h.id == 0 && accept_lsf)));
    FUZZ_REQUIRE(h.layer >= 1 && h.layer <= 3 && h.layer == 4 - h.layer_code);
    FUZZ_REQUIRE(h.sample_rate_index <= 2 && h.sample_rate == rates[h.id][h.sample_rate_index]);
    FUZZ_REQUIRE(h.bitrate_index >= 0 && h.bitrate_index <= 14);
    FUZZ_REQUIRE(h.channels == (h.mode == 3 ? 1 : 2));
    FUZZ_REQUIRE(h.frame_bytes > 4 && h.frame_bytes + 4 <= 4096);
    if (h.layer == 1)
        FUZZ_REQUIRE(h.sblimit == 32 && h.samples_per_frame == 384);
    else if (h.id == 0)
        FUZZ_REQUIRE(h.sblimit == 30 && h.samples_per_frame == (h.layer == 3 ? 576 : 1152));
    else
        FUZZ_REQUIRE((h.sblimit == 8 || h.sblimit == 12 || h.sblimit == 27 || h.sblimit == 30) &&
                h.samples_per_frame == 1152);
    FUZZ_REQUIRE(h.jsbound == (h.mode == 1 ? 4 * (h.mode_extension + 1) : h.sblimit));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fuzz_input in = split_input(data, size);
    control_reader program{in.control, in.control_size};
    static audio_stream* scratch = open_VADIdu_Audio_stream();
    std::memset(&scratch->audio_header, 0, sizeof scratch->audio_header);
    bool have_first = false;

    reader_model m;
    size_t next = 0;  // the first stream byte not yet bound
    auto bind_next = [&](size_t n, bool rebind) {
        n = std::min(n, in.stream_size - next);
        m.bind(in.stream + next, n, rebind);
        next += n;
        m.check();
    };
    bind_next(program.value16(), false);

    for (int steps = 0; !program.done() && steps < 4096; ++steps) {
        const uint32_t op = program.byte();
        const uint32_t arg = op & 31;
        switch (op >> 5) {
        case 0:
        case 1: {
            // A read of 0 to 32 bits; up to 25 come from valid bits while the
            // reader has bytes, so the value is the stream's.
            const int32_t n = static_cast<int32_t>(op & 63) > 32 ? 32 : static_cast<int32_t>(op & 63);
            const bool from_stream = n <= 25 && m.br.bit_count >= 25;
            const size_t at = 8 * m.cur() - static_cast<size_t>(m.br.bit_count > 0 ? m.br.bit_count : 0);
            const uint32_t v = get_bits(&m.br, n);
            if (from_stream)
                for (int32_t i = 0; i < n; ++i)
                    FUZZ_REQUIRE(((v >> (n - 1 - i)) & 1u) == m.bit_at(at + static_cast<size_t>(i)));
            m.check();
            FUZZ_REQUIRE(m.br.bit_count > 24 || m.br.exhausted);
            break;
        }
        case 2:
            FUZZ_REQUIRE(peek_bits(&m.br, static_cast<int32_t>(arg)) == (arg ? m.br.buffer >> (32 - arg) : 0u));
            skip_bits(&m.br, static_cast<int32_t>(arg));
            m.check();
            FUZZ_REQUIRE(m.br.bit_count > 24 || m.br.exhausted);
            break;
        case 3:
            if (arg & 1) {
                prime_bits(&m.br);
                FUZZ_REQUIRE(m.br.bit_count == 32 || (m.br.exhausted && m.br.bit_count == 0));
            } else {
                align_to_byte(&m.br);
                FUZZ_REQUIRE(m.br.bit_count > 24 || m.br.exhausted);
            }
            m.check();
            break;
        case 4:
            if (arg & 1) {
                const uint32_t mask = program.value16() << 16 | program.value16();
                const uint32_t pattern = (program.value16() << 16 | program.value16()) & mask;
                if (pattern != 0)
                    m.find(mask, pattern);
            } else {
                m.find(0xFFF00000u, 0xFFF00000u);
            }
            break;
        case 5:
            bind_next(arg == 31 ? program.value16() : 64 * arg + program.byte(), true);
            break;
        case 6:
            bind_next(arg == 31 ? program.value16() : 64 * arg + program.byte(), false);
            break;
        case 7: {
            // The header parser on the word in the buffer, or on the next
            // four stream bytes, by a decoder that accepts the low sampling
            // frequencies or not.
            uint32_t w = m.br.buffer;
            if (arg & 2) {
                w = program.value16() << 16 | program.value16();
            }
            const bool first = !have_first || (arg & 1);
            scratch->accept_lsf = (arg & 4) != 0;
            const audio_header before = scratch->audio_header;
            if (take_frame_header(scratch, w, first ? 1 : 0) == 0) {
                have_first = true;
                check_accepted(scratch->audio_header, w, scratch->accept_lsf != 0);
                if (!first) {
                    FUZZ_REQUIRE(scratch->audio_header.layer == before.layer && scratch->audio_header.id == before.id);
                    FUZZ_REQUIRE(scratch->audio_header.sample_rate_index == before.sample_rate_index);
                }
                take_output_format(scratch);
                FUZZ_REQUIRE(scratch->audio_header.output_ready == (scratch->audio_header.layer <= 2 ? 1 : 0));
            } else {
                check_refusal(before, scratch->audio_header, first);
            }
            break;
        }
        }
    }
    return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
#include "support/frame_walk.h"

#include <algorithm>
#include <string>
#include <utility>

#include "bitstream/crc16.h"
#include "interface/audio_stream.h"
#include "interface/frame_pipeline.h"
#include "layers/alloc_tables.h"
#include "ro3dizorev.h"
#include "support/audio_data_writer.h"
#include "support/decoder.h"

namespace testing_support {

namespace {

// Bits of the stream, most significant first, with zeros after its end.
struct stream_bits {
    // Held by reference, so the stream must outlive this reader; `bit` counts from the start of
    // the stream, not of a frame.
    const std::vector<uint8_t>& bytes;
    size_t bit = 0;

    // Takes up to 32 bits. From the byte 0xA5, get(3) gives 5 (101) and get(5) then gives 5
    // (00101). Beyond the end `bit` still advances, so positions stay comparable with frame
    // limits.
    uint32_t get(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            const size_t byte = bit / 8;
            const uint32_t b = byte < bytes.size() ? (bytes[byte] >> (7 - bit % 8)) & 1u : 0u;
            v = (v << 1) | b;
        }
        return v;
    }
};

// Bytes past the end count as zero: a stream ending in FF F0 yields 0xFFF00000 two bytes before
// its end, which still passes is_sync.
uint32_t word_at(const std::vector<uint8_t>& s, size_t p)
{
    uint32_t w = 0;
    for (size_t i = 0; i < 4; ++i)
        w = (w << 8) | (p + i < s.size() ? s[p + i] : 0u);
    return w;
}

bool is_sync(uint32_t w)
{
    return (w & 0xFFF00000u) == 0xFFF00000u;
}

// The protected header bits and the bits from `from` to `to` of the stream.
uint32_t crc_of(const std::vector<uint8_t>& s, uint32_t header, size_t from, size_t to)
{
    uint32_t crc = 0xFFFFu;
    // The header bits go in ahead of the side information, as the result depends on the order.
    // Callers start `from` after the check word, which is not part of its own sum.
    crc16_update(16, header, &crc);
    return crc_over_bits(s, static_cast<int64_t>(from), static_cast<int64_t>(to), crc);
}

// At most one of the two flags is set: a failed check takes precedence over a frame that is too
// long.
struct frame_data {
    size_t end_bit;   // where the reading of the audio data ended
    bool crc_failed;
    bool too_long;
};

// A frame of a listed bitrate is read only as far as it reaches: each step
// is taken only when the bits it needs, and those of the samples once they
// are known, lie inside the frame.
struct frame_limit {
    // False for free format, whose header gives no bitrate to derive a length from; then every
    // step is allowed.
    bool bounded;
    size_t end_bit;

    bool holds(size_t from, size_t bits) const { return !bounded || from + bits <= end_bit; }
};

// The frame read on from `bit`, where its scalefactors begin: they and the
// samples are read only where they fit, the samples only after a check that
// did not fail.
frame_data after_side_information(const frame_limit& limit, size_t bit, size_t scalefactor_bits, size_t sample_bits,
                                  bool crc_failed)
{
    // When the rest does not fit, none of it is read and the end stays where the scalefactors
    // would begin.
    if (!limit.holds(bit, scalefactor_bits + sample_bits))
        return {bit, crc_failed, !crc_failed};
    bit += scalefactor_bits;
    // After a failed check the scalefactors still count as read, but the samples do not.
    if (crc_failed)
        return {bit, true, false};
    return {bit + sample_bits, false, false};
}

// Only measures the frame: it reads the check word and allocations, then works out how many bits
// the scalefactors and samples take, without reading them.
frame_data read_layer1(const std::vector<uint8_t>& s, const audio_header& h, size_t p)
{
    const frame_limit limit{h.bitrate_index != 0, 8 * (p + static_cast<size_t>(h.frame_bytes))};
    stream_bits b{s, 8 * p + 32};
    const bool protected_frame = h.protection_bit == 0;
    const uint32_t check = protected_frame ? b.get(16) : 0;
    const size_t alloc_from = b.bit;
    const int coded_channels = h.channels;
    // Below jsbound each channel has its own 4-bit allocation; from it on, the channels share one.
    // Stereo with jsbound 8 gives 4 * (2 * 8 + 24) = 160 bits.
    const size_t allocation_bits = 4 * static_cast<size_t>(coded_channels * h.jsbound + 32 - h.jsbound);
    if (!limit.holds(b.bit, allocation_bits))
        return {b.bit, false, true};
    int allocation[2][32] = {};
    for (int sb = 0; sb < 32; ++sb) {
        if (sb < h.jsbound) {
            for (int ch = 0; ch < h.channels; ++ch)
                allocation[ch][sb] = static_cast<int>(b.get(4));
        } else {
            allocation[0][sb] = allocation[1][sb] = static_cast<int>(b.get(4));
        }
    }
    const size_t alloc_to = b.bit;
    const bool crc_failed = protected_frame && crc_of(s, h.header_word, alloc_from, alloc_to) != check;
    // One 6-bit scalefactor for each channel of a used subband, even where the channels share the
    // allocation; this is why the shared value was stored for both.
    size_t scalefactor_bits = 0;
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < h.channels; ++ch)
            if (allocation[ch][sb])
                scalefactor_bits += 6;
    size_t granule = 0;
    for (int sb = 0; sb < 32; ++sb) {
        // Shared subbands carry one set of samples, so they are counted once.
        const int coded = sb < h.jsbound ? h.channels : 1;
        for (int ch = 0; ch < coded; ++ch)
            if (allocation[ch][sb])
                granule += static_cast<size_t>(allocation[ch][sb] + 1);
    }
    // An allocation of 3 means 4 bits a sample; with 12 samples per subband that adds 48 bits.
    return after_side_information(limit, b.bit, scalefactor_bits, 12 * granule, crc_failed);
}

// Follows the same order as read_layer1, with a selection field between the allocations and the
// scalefactors, and with field widths taken from the table chosen by the header.
frame_data read_layer2(const std::vector<uint8_t>& s, const audio_header& h, size_t p)
{
    const frame_limit limit{h.bitrate_index != 0, 8 * (p + static_cast<size_t>(h.frame_bytes))};
    const alloc_row* table = alloc_table_of(&h);
    stream_bits b{s, 8 * p + 32};
    const bool protected_frame = h.protection_bit == 0;
    const uint32_t check = protected_frame ? b.get(16) : 0;
    const size_t alloc_from = b.bit;
    size_t allocation_bits = 0;
    // Entry 0 of each row gives the width of that subband's allocation field.
    for (int sb = 0; sb < h.sblimit; ++sb)
        allocation_bits += static_cast<size_t>(table[sb][0].bits * (sb < h.jsbound ? h.channels : 1));
    if (!limit.holds(b.bit, allocation_bits))
        return {b.bit, false, true};
    int allocation[2][32] = {};
    for (int sb = 0; sb < h.sblimit; ++sb) {
        const int nbal = table[sb][0].bits;
        if (sb < h.jsbound) {
            for (int ch = 0; ch < h.channels; ++ch)
                allocation[ch][sb] = static_cast<int>(b.get(nbal));
        } else {
            allocation[0][sb] = allocation[1][sb] = static_cast<int>(b.get(nbal));
        }
    }
    size_t selections = 0;
    for (int sb = 0; sb < h.sblimit; ++sb)
        for (int ch = 0; ch < h.channels; ++ch)
            selections += allocation[ch][sb] != 0;
    // The selections can be counted only once the allocations are known, hence this second limit
    // test before they are read.
    if (!limit.holds(b.bit, 2 * selections))
        return {b.bit, false, true};
    int scfsi[2][32] = {};
    for (int sb = 0; sb < h.sblimit; ++sb)
        for (int ch = 0; ch < h.channels; ++ch)
            if (allocation[ch][sb])
                scfsi[ch][sb] = static_cast<int>(b.get(2));
    // The check covers allocations and selections but not the scalefactors, so its range ends
    // here.
    const size_t crc_to = b.bit;
    const bool crc_failed = protected_frame && crc_of(s, h.header_word, alloc_from, crc_to) != check;
    // A selection of 0 sends three scalefactors (18 bits), 2 sends one (6 bits), and 1 or 3 sends
    // two (12 bits).
    size_t scalefactor_bits = 0;
    for (int sb = 0; sb < h.sblimit; ++sb)
        for (int ch = 0; ch < h.channels; ++ch)
            if (allocation[ch][sb])
                scalefactor_bits += scfsi[ch][sb] == 0 ? 18 : scfsi[ch][sb] == 2 ? 6 : 12;
    size_t granule = 0;
    for (int sb = 0; sb < h.sblimit; ++sb) {
        const int coded = sb < h.jsbound ? h.channels : 1;
        for (int ch = 0; ch < coded; ++ch) {
            const int a = allocation[ch][sb];
            if (a) {
                // A granule is three samples: either three separate codes or one code for all
                // three. With 5 bits that is 15 or 5.
                const alloc_entry& e = table[sb][a];
                granule += static_cast<size_t>(e.grouping == 3 ? 3 * e.bits : e.bits);
            }
        }
    }
    return after_side_information(limit, b.bit, scalefactor_bits, 12 * granule, crc_failed);
}

}  // namespace

// Matches only the exact first byte of a frame; a position inside a frame gives -1.
long frame_walk::frame_at(size_t position) const
{
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].position == position)
            return static_cast<long>(i);
    return -1;
}

// Predicts the frames a decoder finds in `s`. A first pass looks for a header that can start the
// stream; the main loop then finds each sync word, has the engine's own parser judge it, measures
// the audio data and decides where the next search begins.
frame_walk walk_frames(const std::vector<uint8_t>& s, bool flushed, bool accept_lsf)
{
    frame_walk walk;
    const decoder_ptr decoder = new_decoder();
    audio_stream* scratch = decoder.get();
    scratch->accept_lsf = accept_lsf;
    audio_header& h = scratch->audio_header;

    // The host starts on the first candidate that the first mode accepts.
    for (size_t q = 0; q + 4 <= s.size(); ++q) {
        const uint32_t w = word_at(s, q);
        if (is_sync(w) && take_frame_header(scratch, w, 1) == 0) {
            walk.started = true;
            walk.first_header = w;
            break;
        }
    }
    if (!walk.started) {
        walk.failure = "no header the first mode accepts";
        return walk;
    }
    take_output_format(scratch);
    walk.layer = h.layer;

    const size_t size = s.size();
    // The walk begins at byte 0, not at the header found above, so leading bytes count as skipped
    // and earlier candidates are judged again.
    size_t pos = 0;
    // A free-format frame reaches to the next header: what the search passes
    // over after its audio data is still the frame's.
    bool in_free_frame = false;
    auto fail = [&walk](std::string why) {
        // Only the first failure is kept; later ones often follow from it.
        if (walk.failure.empty())
            walk.failure = std::move(why);
    };
    for (;;) {
        size_t p = pos;
        // A flush pads the stream with zeros, which complete a word that
        // begins in its last bytes.
        const size_t last = flushed ? size : (size >= 4 ? size - 3 : 0);
        // Without a flush a whole word must fit: 10 bytes give last = 7, so 6 is the last start
        // tried.
        while (p < last && !is_sync(word_at(s, p)))
            ++p;
        if (!in_free_frame && p > pos) {
            // Both ends are clamped because audio data read past the end can leave `pos` beyond
            // the stream.
            walk.skipped += std::min(p, size) - std::min(pos, size);
            if (p >= last)
                fail("no sync word after byte " + std::to_string(pos));
        }
        walk.end = p;
        if (p >= last)
            break;
        const uint32_t w = word_at(s, p);

        walked_frame f;
        f.position = p;
        // These values stand for a refused header: it takes up just its 4 bytes, and the search
        // resumes behind them.
        size_t end_bit = 8 * (p + 4);
        int32_t frame_bytes = 4;
        const bool accepted = take_frame_header(scratch, w, 0) == 0;
        if (!accepted) {
            // Sixteen leading ones may be a stray FF before a real header, so the walk moves one
            // byte and records no frame. In FF FF FD the next try begins at FF FD.
            if (w >= 0xFFFF0000u) {
                if (!in_free_frame)
                    walk.skipped += 1;
                pos = p + 1;
                continue;
            }
            f.refused = true;
            fail("header at byte " + std::to_string(p) + " refused");
        } else {
            frame_bytes = h.frame_bytes;
        }
        // Unflushed, a frame counts only with four more bytes behind it: one of 576 bytes needs
        // 580.
        if (!flushed && size - p < static_cast<size_t>(frame_bytes) + 4)
            break;
        if (accepted && (h.layer == 1 || h.layer == 2)) {
            const frame_data d = h.layer == 1 ? read_layer1(s, h, p) : read_layer2(s, h, p);
            end_bit = d.end_bit;
            f.crc_failed = d.crc_failed;
            f.too_long = d.too_long;
        }

        f.length = static_cast<size_t>(frame_bytes);
        f.header = h;
        f.channels = h.channels;
        // Sized by the layer of the stream's first header, not of this one; refused frames add to
        // the output count too.
        f.samples = static_cast<size_t>(walk.layer == 1 ? 384 : 1152) * static_cast<size_t>(h.channels);
        f.pcm_offset = walk.total_samples;
        walk.total_samples += f.samples;
        // The new header closes the previous free-format frame. This must come before push_back,
        // while back() is still that frame.
        if (in_free_frame)
            walk.frames.back().length = p - walk.frames.back().position;
        walk.frames.push_back(f);

        // Rounded up to whole bytes: an end at bit 4001 gives byte 501.
        const size_t data_end = (end_bit + 7) / 8;
        const size_t frame_end = p + static_cast<size_t>(frame_bytes);
        if (accepted && data_end > frame_end)
            walk.overran = true;
        if (data_end + 4 > size && p + static_cast<size_t>(frame_bytes) + 4 <= size)
            walk.reached_end = true;
        in_free_frame = accepted && h.bitrate_index == 0;
        // With a listed bitrate the search skips to the frame's end: data ending at 500 in a
        // 576-byte frame at 0 resumes at 576. Free format resumes at 500 and looks for the next
        // header.
        pos = accepted && h.bitrate_index != 0 ? std::max(frame_end, data_end) : data_end;
    }
    // No header follows to close the last free-format frame, so it reaches to where the walk
    // ended.
    if (in_free_frame)
        walk.frames.back().length = std::min(walk.end, size) - walk.frames.back().position;
    return walk;
}

std::vector<size_t> frame_positions(const std::vector<uint8_t>& stream)
{
    std::vector<size_t> positions;
    for (const walked_frame& f : walk_frames(stream).frames)
        if (!f.refused)
            positions.push_back(f.position);
    return positions;
}

audio_statistics walked_statistics(const frame_walk& walk)
{
    audio_statistics counts{};
    counts.size = sizeof counts;
    // Each frame counts as output, refused ones included, and as muted at most once whatever the
    // reason.
    for (const walked_frame& f : walk.frames) {
        ++counts.frames_output;
        counts.refused_headers += f.refused;
        counts.crc_failures += f.crc_failed;
        counts.overlong_frames += f.too_long;
        counts.frames_muted += f.refused || f.crc_failed || f.too_long;
    }
    return counts;
}

host_result decode_in_one_piece(const std::vector<uint8_t>& stream, const frame_walk& walk)
{
    // A little more room than predicted: a decoder that yields more still
    // decodes in one piece, and the count shows the difference.
    const uint32_t capacity = static_cast<uint32_t>(2 * walk.total_samples + 4 * 2304 * 2);
    // The input piece is one byte larger than the stream, so it holds all of it and is not zero
    // for an empty stream.
    return testing_support::decode_with_host_loop(stream, testing_support::fixed_size(static_cast<uint32_t>(stream.size()) + 1),
                                                  testing_support::fixed_size(capacity));
}

}  // namespace testing_support

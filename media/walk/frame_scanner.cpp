// SPDX-License-Identifier: BSD-2-Clause
#include "walk/frame_scanner.h"

#include <algorithm>

#include "bitstream/big_endian.h"
#include "bitstream/crc16.h"
#include "bitstream/header_fields.h"
#include "bitstream/pes_header.h"

namespace media {

namespace {

// Reads bits most significant first; bits beyond the bytes read as 0.
struct bit_cursor {
    const uint8_t* bytes;
    size_t size;
    uint64_t bit;

    // n from 0 to 16.
    uint32_t get(int n) { return take(eight_bytes(), n); }

    // At least the next 57 bits, the first one highest; none read.
    uint64_t peek() { return eight_bytes() << (bit & 7); }

    // The eight bytes from bit / 8 on.
    uint64_t eight_bytes() const
    {
        const size_t at = static_cast<size_t>(bit >> 3);
        uint64_t w = 0;
        for (size_t i = at; i < at + 8; ++i)
            w = (w << 8) | (i < size ? bytes[i] : 0u);
        return w;
    }

    // The n bits at `bit` from w, the eight bytes from bit / 8 on.
    uint32_t take(uint64_t w, int n)
    {
        w <<= bit & 7;
        bit += static_cast<uint64_t>(n);
        // Two shifts, so that n = 0 gives 0.
        return static_cast<uint32_t>((w >> 1) >> (63 - n));
    }
};

// The same where all the bits read and the eight bytes after them are
// known to be there.
struct unchecked_bit_cursor : bit_cursor {
    uint32_t get(int n) { return take(load_be64(bytes + (bit >> 3)), n); }
    uint64_t peek() { return load_be64(bytes + (bit >> 3)) << (bit & 7); }
};

const int scalefactor_bits_by_scfsi[4] = {18, 12, 6, 12};

int count_ones(uint64_t v)
{
    v = v - ((v >> 1) & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((v * 0x0101010101010101u) >> 56);
}

// Reads `count` 2-bit fields of selection information from *in and returns
// the scalefactor bits they announce: 18, 12, 6 and 12 for 0 to 3, that is
// 18 less 6 for a low bit set and less 12 for a high bit set alone. Up to
// 28 fields at a time, without a branch on any of them.
template <typename Cursor>
uint64_t scalefactor_bits_of_selections(Cursor* in, int count)
{
    uint64_t bits = 0;
    for (int done = 0; done < count; done += 28) {
        const int k = std::min(28, count - done);
        const uint64_t w = in->peek();
        in->bit += static_cast<uint64_t>(2 * k);
        const uint64_t fields = ~uint64_t{0} << (64 - 2 * k);
        const uint64_t low = w & fields & 0x5555555555555555u;
        const uint64_t high_alone = w & ~(w << 1) & fields & 0xAAAAAAAAAAAAAAAAu;
        bits += static_cast<uint64_t>(18 * k - 6 * count_ones(low) - 12 * count_ones(high_alone));
    }
    return bits;
}

// Where a frame's side information ends, step by step, in bits.
struct side_information {
    uint64_t allocation_end = 0;
    uint64_t selection_end = 0;    // Layer II selection information; Layer I: allocation_end
    uint64_t scalefactor_end = 0;
    uint64_t sample_bits = 0;      // of the samples that follow
};

// Reads a frame's side information from `in`, which stands after the
// header. Where `with_crc`, the check word is read into *check_word and the
// checked fields are fed to *crc.
template <bool with_crc, typename Cursor>
side_information walk_side_information(const frame_header& h, Cursor in, uint32_t* crc, uint32_t* check_word)
{
    side_information side;
    if (with_crc)
        *check_word = in.get(16);
    uint64_t sample_bits = 0;
    uint64_t scalefactors = 0;  // Layer I: count of scalefactors
    // The fields as read, for the check the library makes of them
    // (crc_layer1, crc_layer2); of a shared subband the first channel's.
    int32_t allocation[2][32];
    int32_t scfsi[2][32];
    if (h.layer == 1) {
        for (int sb = 0; sb < 32; ++sb) {
            const bool joint = sb >= h.jsbound;
            for (int ch = 0; ch < (joint ? 1 : h.channels); ++ch) {
                const uint32_t a = in.get(4);
                if (with_crc)
                    allocation[ch][sb] = static_cast<int32_t>(a);
                sample_bits += a ? a + 1 : 0;
                // A shared allocation brings a scalefactor for each channel.
                scalefactors += a ? (joint ? static_cast<uint64_t>(h.channels) : 1) : 0;
            }
        }
        side.allocation_end = side.selection_end = in.bit;
        side.scalefactor_end = in.bit + 6 * scalefactors;
        side.sample_bits = 12 * sample_bits;
        if (with_crc)
            *crc = crc_layer1(h.word, h.channels, h.jsbound, allocation);
        return side;
    }

    bool allocated[2][32];
    for (int sb = 0; sb < h.sblimit; ++sb) {
        const alloc_row& row = h.table[sb];
        const int nbal = row[0].bits;
        const bool joint = sb >= h.jsbound;
        for (int ch = 0; ch < (joint ? 1 : h.channels); ++ch) {
            const uint32_t a = in.get(nbal);
            if (with_crc)
                allocation[ch][sb] = static_cast<int32_t>(a);
            // A grouped codeword carries the three samples of a granule:
            // `grouping` counts the codewords of a granule, and it is 0 in
            // entry 0 (nothing allocated) and in the unused entries, whose
            // width is 0 as well; so no branch waits on the allocation.
            const alloc_entry& q = row[a];
            sample_bits += static_cast<uint64_t>(q.grouping * q.bits);
            allocated[ch][sb] = a != 0;
        }
        if (joint && h.channels == 2) {
            allocated[1][sb] = allocated[0][sb];
            if (with_crc)
                allocation[1][sb] = allocation[0][sb];
        }
    }
    side.allocation_end = in.bit;
    side.sample_bits = 12 * sample_bits;
    uint64_t scalefactor_bits = 0;
    if (!with_crc) {
        // The selection information of the transmitted subbands lies in one
        // run of 2-bit fields, whatever their order.
        int transmitted = 0;
        for (int ch = 0; ch < h.channels; ++ch)
            for (int sb = 0; sb < h.sblimit; ++sb)
                transmitted += allocated[ch][sb];
        scalefactor_bits = scalefactor_bits_of_selections(&in, transmitted);
        side.selection_end = in.bit;
        side.scalefactor_end = in.bit + scalefactor_bits;
        return side;
    }
    for (int sb = 0; sb < h.sblimit; ++sb) {
        for (int ch = 0; ch < h.channels; ++ch) {
            if (!allocated[ch][sb])
                continue;
            const uint32_t selection = in.get(2);
            scfsi[ch][sb] = static_cast<int32_t>(selection);
            scalefactor_bits += static_cast<uint64_t>(scalefactor_bits_by_scfsi[selection]);
        }
    }
    side.selection_end = in.bit;
    side.scalefactor_end = in.bit + scalefactor_bits;
    int32_t widths[32];
    allocation_field_widths(h.table, h.sblimit, widths);
    *crc = crc_layer2(h.word, h.channels, h.jsbound, h.sblimit, widths, allocation, scfsi);
    return side;
}

constexpr size_t side_information_bytes = largest_side_information_bits / 8;

const char* const muted_cause_texts[muted_cause_count] = {
    "CRC errors",
    "audio data longer than the frame",
    "headers of another MPEG version",
    "headers of another layer",
    "headers of another sampling frequency",
    "headers with a reserved or forbidden value",
};

muted_cause cause_of(refused_word why)
{
    switch (why) {
    case refused_word::another_version: return muted_cause::another_version;
    case refused_word::another_layer: return muted_cause::another_layer;
    case refused_word::another_sample_rate: return muted_cause::another_sample_rate;
    case refused_word::reserved_value: return muted_cause::reserved_value;
    }
    return muted_cause::reserved_value;
}

}  // namespace

frame_extent measure_frame(const frame_header& h, const uint8_t* bytes, size_t size, size_t at)
{
    const bit_cursor in{bytes, size, static_cast<uint64_t>(at + 4) * 8};
    const bool protected_frame = h.protection_bit == 0;
    uint32_t crc = 0xFFFFu;
    uint32_t check_word = 0;
    side_information side;
    if (protected_frame)
        side = walk_side_information<true>(h, in, &crc, &check_word);
    else if (at + 4 + side_information_bytes + 8 <= size)
        side = walk_side_information<false>(h, unchecked_bit_cursor{in}, nullptr, nullptr);
    else
        side = walk_side_information<false>(h, in, nullptr, nullptr);

    frame_extent x;
    x.data_end_bits = side.scalefactor_end + side.sample_bits;
    if (h.bitrate_index == 0) {
        // Free format: the frame is as long as its audio data. A muted
        // frame's samples are not read.
        x.crc_failed = protected_frame && crc != check_word;
        x.end_bits = x.crc_failed ? side.scalefactor_end : side.scalefactor_end + side.sample_bits;
        return x;
    }
    // The decoder reads nothing beyond a frame of a listed bitrate: a step
    // of the side information that would end beyond it is not taken, and
    // the check word is compared only once the bits it covers are read.
    // The bits read past the frame's end here decide nothing.
    const uint64_t frame_end = static_cast<uint64_t>(at + static_cast<size_t>(h.frame_bytes)) * 8;
    x.end_bits = frame_end;
    if (side.selection_end > frame_end) {
        x.too_long = true;
        return x;
    }
    x.crc_failed = protected_frame && crc != check_word;
    x.too_long = !x.crc_failed && side.scalefactor_end + side.sample_bits > frame_end;
    return x;
}

const char* muted_cause_text(muted_cause cause)
{
    return muted_cause_texts[static_cast<int>(cause)];
}

namespace {

// Searches that go on this long get a stop, so that the decoder keeps up.
constexpr uint64_t search_stop_spacing = 16 << 10;

}  // namespace

frame_scanner::frame_scanner(const frame_header& first, uint64_t start, uint64_t part_samples)
    : first_(first), current_(first), next_(start), listed_to_(start + 1), settled_(start),
      part_samples_(part_samples), next_part_samples_(part_samples), last_frame_end_(start)
{
}

bool frame_scanner::add_stop(uint64_t at, uint64_t decodable)
{
    if (at < listed_to_)
        return false;
    stops.push_back({at, decodable});
    listed_to_ = at + 1;
    return true;
}

void frame_scanner::note_plain(bool plain, uint64_t at, uint64_t frame_bytes)
{
    if (!plain) {
        plain_run_ = 0;
        return;
    }
    plain_run_ = plain_run_ > 0 && at == plain_end_ ? plain_run_ + 1 : 1;
    plain_at_[1] = plain_at_[0];
    plain_at_[0] = at;
    plain_end_ = at + frame_bytes;
}

// Right after the header word: once the four bytes there are known not to
// look like a PES header. At the end of the stream every word whose four
// bytes are all there is a stop. An accepted header right after enough plain
// frames may make it a part start.
void frame_scanner::word_found(const uint8_t* b, uint64_t base, size_t n, size_t i, uint64_t decodable, bool finished,
                               bool accepted)
{
    if (!(i + 8 <= n ? !begins_audio_pes_packet(b + i + 4) : finished && i + 4 <= n))
        return;
    if (!add_stop(base + i + 4, decodable))
        return;
    const int warm_up = warm_up_frames();
    // Every frame before a part start must be decodable from the bytes
    // before it, so that the part before outputs all of them: a free-format
    // frame is decoded only once the bytes of the longest frame are there.
    if (part_samples_ == 0 || parts_ended_ || decodable_before_ > base + i + 4 || !accepted ||
        counts.samples_per_channel < next_part_samples_ ||
        plain_run_ < warm_up || plain_end_ != base + i)
        return;
    decoder_stop& s = stops.back();
    s.part = true;
    s.warm_up = plain_at_[warm_up - 1];
    next_part_samples_ = counts.samples_per_channel + part_samples_;
}

void frame_scanner::searched_to(const uint8_t* b, uint64_t base, size_t i)
{
    const uint64_t at = base + i - 4;
    if (i >= 4 && at % search_stop_spacing == 0 && at >= settled_ && !begins_audio_pes_packet(b + i - 4))
        add_stop(at, 0);
}

bool frame_scanner::leaves_out_refused_word(uint64_t word_end)
{
    if (current_.bitrate_index == 0)
        return false;  // free format: no bitrate to go by
    // The frames the stretch's bytes play: bytes * 8 / bitrate over a
    // frame's duration, exactly.
    const uint64_t stretch = word_end - last_frame_end_;
    const uint64_t frame_bits = static_cast<uint64_t>(current_.bitrate) * 1000u *
                                static_cast<uint64_t>(current_.samples_per_frame);
    const uint64_t plays = stretch * 8u * static_cast<uint64_t>(current_.sample_rate) / frame_bits;
    const uint64_t tail = current_.layer == 1 ? 2 : 1;
    if (refused_output_ >= tail + plays)
        return true;
    ++refused_output_;
    return false;
}

void frame_scanner::add_frame(const frame_header& h, bool muted, uint64_t at, uint64_t decodable, bool left_out)
{
    decodable_before_ = std::max(decodable_before_, decodable);
    if (left_out) {
        ++counts.left_out_frames;
        frames.push_back({h.channels, h.samples_per_frame, at, true});
        return;
    }
    // A single-channel stream synthesises channel 1 only in its frames of
    // two channels, and what they leave of it stays until the next such
    // frame: a decoder started later has none of it.
    if (h.channels > first_.channels)
        parts_ended_ = true;
    ++counts.frames;
    counts.samples_per_channel += static_cast<uint64_t>(h.samples_per_frame);
    if (muted)
        ++counts.muted_frames;
    frames.push_back({h.channels, h.samples_per_frame, at});
}

void frame_scanner::count_muted(muted_cause cause, uint64_t at)
{
    const int k = static_cast<int>(cause);
    if (counts.muted_by[k]++ == 0)
        counts.first_muted_at[k] = at;
}

scan_stop frame_scanner::scan(const uint8_t* b, uint64_t base, size_t n, bool finished)
{
    size_t i = static_cast<size_t>(next_ - base);
    scan_stop stop;
    for (;;) {
        if (i >= n)
            break;
        if (b[i] != 0xFF) {
            // No header begins here; a tag may.
            const tag_match t = tag_at(b, n, i, finished);
            if (t.status == tag_match::need_more)
                break;
            if (t.status == tag_match::found) {
                stop.kind = scan_stop::tag;
                stop.tag_found = t.kind;
                stop.at = base + i;
                stop.length = t.length;
                break;
            }
            searched_to(b, base, ++i);
            continue;
        }
        // A header needs its first twelve bits in real bytes; at the end of
        // the stream the rest may lie in the zeros of the flush.
        if (finished ? i + 2 > n : i + 4 > n)
            break;
        const uint32_t w = word_at(b, n, i);
        if ((w & 0xFFF00000u) != 0xFFF00000u) {
            searched_to(b, base, ++i);
            continue;
        }
        frame_header h;
        if (!parse_follow_up_header(w, first_, &h)) {
            if (w >= 0xFFFF0000u) {
                searched_to(b, base, ++i);  // sixteen ones: a header may begin in the next byte
                continue;
            }
            // Taken as a muted frame of four bytes; the decoder outputs it
            // once the four bytes after it are there.
            word_found(b, base, n, i, base + i + 8, finished, false);
            if (!finished && i + 8 > n)
                break;
            const bool left_out = leaves_out_refused_word(base + i + 4);
            add_frame(current_, true, base + i, base + i + 8, left_out);
            note_plain(false, 0, 0);
            if (!left_out)
                count_muted(cause_of(why_refused(w, first_)), base + i);
            i += 4;
            settled_ = base + i + 4;
            continue;
        }
        // The decoder takes a frame once it and the four bytes after it are there.
        word_found(b, base, n, i, base + i + 4 + static_cast<uint64_t>(h.frame_bytes), finished, true);
        if (!finished && i + 4 + static_cast<size_t>(h.frame_bytes) > n)
            break;
        const frame_extent x = measure_frame(h, b, n, i);
        const size_t audio_end = static_cast<size_t>((x.end_bits + 7) / 8);
        // After a frame the search goes on from its end; free-format frames
        // have no computed end and go on from where their audio data ended.
        const size_t resume = h.bitrate_index == 0 ? audio_end : i + static_cast<size_t>(h.frame_bytes);
        // A free-format frame's audio data is read before the next search:
        // those bytes must be there too.
        if (!finished && resume + 4 > n)
            break;
        current_ = h;
        if (h.bitrate_index == 0)
            counts.free_format = true;
        else {
            counts.min_bitrate = counts.min_bitrate ? std::min(counts.min_bitrate, h.bitrate) : h.bitrate;
            counts.max_bitrate = std::max(counts.max_bitrate, h.bitrate);
        }
        const bool muted = x.crc_failed || x.too_long;
        add_frame(h, muted, base + i, base + i + 4 + static_cast<uint64_t>(h.frame_bytes));
        note_plain(!muted && h.bitrate_index != 0 && h.channels == first_.channels &&
                       resume == i + static_cast<size_t>(h.frame_bytes),
                   base + i, static_cast<uint64_t>(h.frame_bytes));
        if (x.crc_failed) {
            ++counts.crc_errors;
            count_muted(muted_cause::crc_error, base + i);
        } else if (x.too_long) {
            ++counts.too_long_frames;
            count_muted(muted_cause::audio_too_long, base + i);
        }
        i = resume;
        settled_ = base + i + 4;
        last_frame_end_ = base + i;
        refused_output_ = 0;
    }
    next_ = base + i;
    return stop;
}

}  // namespace media

#include "frame_scanner.h"

#include <algorithm>
#include <cstring>

namespace tool {

namespace {

int field(uint32_t w, int hi, int lo)
{
    return static_cast<int>((w >> lo) & ((1u << (hi - lo + 1)) - 1));
}

// Decodes every field; false for the values no stream starts with.
bool parse_header_word(uint32_t w, frame_header* h)
{
    frame_header f;
    f.word = w;
    f.id = field(w, 19, 19);
    f.layer_code = field(w, 18, 17);
    f.protection_bit = field(w, 16, 16);
    f.bitrate_index = field(w, 15, 12);
    f.sample_rate_index = field(w, 11, 10);
    f.padding_bit = field(w, 9, 9);
    f.private_bit = field(w, 8, 8);
    f.mode = field(w, 7, 6);
    f.mode_extension = field(w, 5, 4);
    f.copyright = field(w, 3, 3);
    f.original_copy = field(w, 2, 2);
    f.emphasis = field(w, 1, 0);
    if ((w & 0xFFF00000u) != 0xFFF00000u || f.id == 0 || f.layer_code == 0 || f.sample_rate_index == 3 ||
        f.bitrate_index == 15)
        return false;

    f.layer = 4 - f.layer_code;
    f.sample_rate = sample_rate_table[f.sample_rate_index];
    f.bitrate = bitrate_table[f.layer - 1][f.bitrate_index];
    f.channels = f.mode == 3 ? 1 : 2;
    const uint32_t bitrate = static_cast<uint32_t>(f.bitrate);
    const uint32_t rate = static_cast<uint32_t>(f.sample_rate);
    const uint32_t padding = static_cast<uint32_t>(f.padding_bit);
    if (f.layer == 1) {
        f.samples_per_frame = 384;
        f.sblimit = 32;
        f.frame_bytes = static_cast<int>(4 * (12000 * bitrate / rate + padding));
    } else {
        f.samples_per_frame = 1152;
        f.frame_bytes = static_cast<int>(144000 * bitrate / rate + padding);
        f.table = &layer2_table_for(f.sample_rate, f.bitrate / f.channels);
        f.sblimit = f.table->sblimit;
    }
    static const int jsbound_table[4] = {4, 8, 12, 16};
    f.jsbound = f.mode == 1 ? jsbound_table[f.mode_extension] : f.sblimit;
    *h = f;
    return true;
}

// Eight bytes from p, most significant first.
uint64_t load_be64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_bswap64(v);
#else
    v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | p[i];
    return v;
#endif
}

// Reads bits most significant first; bits beyond the bytes read as 0.
struct bit_cursor {
    const uint8_t* bytes;
    size_t size;
    uint64_t bit;

    // n from 0 to 16.
    uint32_t get(int n)
    {
        const size_t at = static_cast<size_t>(bit >> 3);
        uint64_t w = 0;
        for (size_t i = at; i < at + 8; ++i)
            w = (w << 8) | (i < size ? bytes[i] : 0u);
        return take(w, n);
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
};

const int scalefactor_bits_by_scfsi[4] = {18, 12, 6, 12};

}  // namespace

bool parse_first_header(uint32_t word, frame_header* header)
{
    return parse_header_word(word, header);
}

bool parse_follow_up_header(uint32_t word, const frame_header& first, frame_header* header)
{
    frame_header h;
    if (!parse_header_word(word, &h) || h.id != first.id || h.layer_code != first.layer_code ||
        h.sample_rate_index != first.sample_rate_index)
        return false;
    *header = h;
    return true;
}

uint32_t word_at(const uint8_t* bytes, size_t size, size_t at)
{
    uint32_t w = 0;
    for (size_t i = at; i < at + 4; ++i)
        w = (w << 8) | (i < size ? bytes[i] : 0u);
    return w;
}

void crc16_update(int n, uint32_t value, uint32_t* crc)
{
    uint32_t c = *crc;
    for (int i = n - 1; i >= 0; --i) {
        const uint32_t carry = (c >> 15) & 1u;
        c <<= 1;
        if (carry != ((value >> i) & 1u))
            c ^= 0x8005u;
    }
    *crc = c & 0xFFFFu;
}

frame_scanner::frame_scanner(const frame_header& first) : first_(first), current_(first) {}

namespace {

// New bytes joined to the held ones before the search goes on in the new
// bytes themselves: far more than any frame with a computed length.
constexpr size_t join_bytes = 1 << 16;

}  // namespace

// The search runs over the bytes where they lie; only the bytes that the
// next search needs are kept, joined to the first of the next piece.
void frame_scanner::feed(const uint8_t* bytes, size_t size)
{
    if (!bytes_.empty()) {
        const size_t held = bytes_.size();
        const size_t joined = std::min(size, join_bytes);
        bytes_.insert(bytes_.end(), bytes, bytes + joined);
        next_ = scan(bytes_.data(), bytes_.size(), next_);
        if (next_ < held || joined == size) {
            // Still inside the held bytes, or nothing more to add.
            bytes_.insert(bytes_.end(), bytes + joined, bytes + size);
            next_ = scan(bytes_.data(), bytes_.size(), next_);
            keep(bytes_.data(), bytes_.size());
            return;
        }
        next_ -= held;
        bytes_.clear();
    }
    next_ = scan(bytes, size, next_);
    keep(bytes, size);
}

void frame_scanner::finish()
{
    finished_ = true;
    scan(bytes_.data(), bytes_.size(), next_);
    bytes_.clear();
    next_ = 0;
}

// Keeps of `bytes` (which may be bytes_ itself) what the search from next_
// on needs.
void frame_scanner::keep(const uint8_t* bytes, size_t size)
{
    const size_t from = std::min(next_, size);
    if (bytes == bytes_.data()) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(from));
    } else {
        bytes_.assign(bytes + from, bytes + size);
    }
    next_ -= from;
}

void frame_scanner::add_frame(const frame_header& h, bool muted)
{
    ++counts.frames;
    counts.samples_per_channel += static_cast<uint64_t>(h.samples_per_frame);
    if (muted)
        ++counts.muted_frames;
    frames.push_back({h.channels, h.samples_per_frame});
}

namespace {

// Reads a frame's side information from `in`, which stands after the
// header, and returns where its scalefactors end, in bits; *sample_bits
// gets the bits of its samples. Where `with_crc`, the check word is read
// into *check_word and the checked fields are fed to *crc.
template <bool with_crc, typename Cursor>
uint64_t walk_side_information(const frame_header& h, Cursor in, uint64_t* sample_bits_out, uint32_t* crc,
                               uint32_t* check_word)
{
    if (with_crc) {
        *check_word = in.get(16);
        crc16_update(16, h.word, crc);
    }
    uint64_t sample_bits = 0;
    uint64_t scalefactors = 0;  // Layer I: count of scalefactors
    bool allocated[2][32];
    if (h.layer == 1) {
        for (int sb = 0; sb < 32; ++sb) {
            const bool joint = sb >= h.jsbound;
            for (int ch = 0; ch < (joint ? 1 : h.channels); ++ch) {
                const uint32_t a = in.get(4);
                if (with_crc)
                    crc16_update(4, a, crc);
                sample_bits += a ? a + 1 : 0;
                // A shared allocation brings a scalefactor for each channel.
                scalefactors += a ? (joint ? static_cast<uint64_t>(h.channels) : 1) : 0;
            }
        }
        *sample_bits_out = 12 * sample_bits;
        return in.bit + 6 * scalefactors;
    }

    const layer2_table& t = *h.table;
    for (int sb = 0; sb < h.sblimit; ++sb) {
        const bool joint = sb >= h.jsbound;
        for (int ch = 0; ch < (joint ? 1 : h.channels); ++ch) {
            const uint32_t a = in.get(t.nbal[sb]);
            if (with_crc)
                crc16_update(t.nbal[sb], a, crc);
            const layer2_quantizer& q = t.quantizer[sb][a];
            sample_bits += a ? static_cast<uint64_t>(q.grouped ? q.bits : 3 * q.bits) : 0;
            allocated[ch][sb] = a != 0;
        }
        if (joint && h.channels == 2)
            allocated[1][sb] = allocated[0][sb];
    }
    uint64_t scalefactor_bits = 0;
    for (int sb = 0; sb < h.sblimit; ++sb) {
        for (int ch = 0; ch < h.channels; ++ch) {
            if (!allocated[ch][sb])
                continue;
            const uint32_t scfsi = in.get(2);
            if (with_crc)
                crc16_update(2, scfsi, crc);
            scalefactor_bits += static_cast<uint64_t>(scalefactor_bits_by_scfsi[scfsi]);
        }
    }
    *sample_bits_out = 12 * sample_bits;
    return in.bit + scalefactor_bits;
}

// The most bits of side information a frame can have after its header:
// check word, allocations, Layer II selection information.
constexpr size_t side_information_bytes = (16 + 2 * 32 * (4 + 2)) / 8;

}  // namespace

uint64_t frame_scanner::walk_audio_data(const frame_header& h, size_t at)
{
    const bit_cursor in{data_, size_, static_cast<uint64_t>(at + 4) * 8};
    uint64_t sample_bits = 0;
    if (h.protection_bit == 0) {
        // Only a protected frame's check is computed.
        uint32_t crc = 0xFFFFu;
        uint32_t check_word = 0;
        const uint64_t end = walk_side_information<true>(h, in, &sample_bits, &crc, &check_word);
        if (crc != check_word) {
            ++counts.crc_errors;
            add_frame(h, true);
            return end;  // a muted frame's samples are not read
        }
        add_frame(h, false);
        return end + sample_bits;
    }
    add_frame(h, false);
    const uint64_t end = at + 4 + side_information_bytes + 8 <= size_
                             ? walk_side_information<false>(h, unchecked_bit_cursor{in}, &sample_bits, nullptr, nullptr)
                             : walk_side_information<false>(h, in, &sample_bits, nullptr, nullptr);
    return end + sample_bits;
}

size_t frame_scanner::scan(const uint8_t* b, size_t n, size_t i)
{
    data_ = b;
    size_ = n;
    for (;;) {
        // A header needs its first twelve bits in real bytes; at the end of
        // the stream the rest may lie in the zeros of the flush.
        if (finished_ ? i + 2 > n : i + 4 > n)
            break;
        const uint32_t w = word_at(b, n, i);
        if ((w & 0xFFF00000u) != 0xFFF00000u) {
            ++i;
            continue;
        }
        frame_header h;
        if (!parse_follow_up_header(w, first_, &h)) {
            if (w >= 0xFFFF0000u) {
                ++i;  // sixteen ones: a header may begin in the next byte
                continue;
            }
            // Taken as a muted frame of four bytes; the decoder outputs it
            // once the four bytes after it are there.
            if (!finished_ && i + 8 > n)
                break;
            add_frame(current_, true);
            i += 4;
            continue;
        }
        // The decoder takes a frame once it and the four bytes after it are there.
        if (!finished_ && i + 4 + static_cast<size_t>(h.frame_bytes) > n)
            break;
        current_ = h;
        if (h.bitrate_index == 0)
            counts.free_format = true;
        else {
            counts.min_bitrate = counts.min_bitrate ? std::min(counts.min_bitrate, h.bitrate) : h.bitrate;
            counts.max_bitrate = std::max(counts.max_bitrate, h.bitrate);
        }
        const uint64_t end_bits = walk_audio_data(h, i);
        const size_t audio_end = static_cast<size_t>((end_bits + 7) / 8);
        // After a frame the search goes on from its end, or from where its
        // audio data ended when that lies beyond; free-format frames have
        // no computed end.
        i = h.bitrate_index == 0 ? audio_end : std::max(i + static_cast<size_t>(h.frame_bytes), audio_end);
    }
    return i;
}

}  // namespace tool

#include "frame_scanner.h"

#include <algorithm>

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

// Reads bits most significant first; bits beyond the bytes read as 0.
struct bit_cursor {
    const uint8_t* bytes;
    size_t size;
    uint64_t bit;

    // n from 0 to 16.
    uint32_t get(int n)
    {
        if (n == 0)
            return 0;
        const size_t at = static_cast<size_t>(bit >> 3);
        uint32_t w = 0;
        if (at + 4 <= size) {
            w = static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
                static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        } else {
            for (size_t i = at; i < at + 4; ++i)
                w = (w << 8) | (i < size ? bytes[i] : 0u);
        }
        const uint32_t v = (w << (bit & 7)) >> (32 - n);
        bit += static_cast<uint64_t>(n);
        return v;
    }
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

void frame_scanner::feed(const uint8_t* bytes, size_t size)
{
    bytes_.insert(bytes_.end(), bytes, bytes + size);
    scan();
}

void frame_scanner::finish()
{
    finished_ = true;
    scan();
    bytes_.clear();
    next_ = 0;
}

void frame_scanner::add_frame(const frame_header& h, bool muted)
{
    ++counts.frames;
    counts.samples_per_channel += static_cast<uint64_t>(h.samples_per_frame);
    if (muted)
        ++counts.muted_frames;
    frames.push_back({h.channels, h.samples_per_frame});
}

uint64_t frame_scanner::walk_audio_data(const frame_header& h, size_t at)
{
    bit_cursor in{bytes_.data(), bytes_.size(), static_cast<uint64_t>(at + 4) * 8};
    const bool protected_frame = h.protection_bit == 0;
    const uint32_t check_word = protected_frame ? in.get(16) : 0;
    // Only a protected frame's check is computed.
    uint32_t crc = 0xFFFFu;
    const auto feed_crc = [&](int n, uint32_t v) {
        if (protected_frame)
            crc16_update(n, v, &crc);
    };
    feed_crc(16, h.word);

    int allocation[2][32] = {};
    uint64_t sample_bits = 0;
    if (h.layer == 1) {
        for (int sb = 0; sb < 32; ++sb) {
            const int channels = sb < h.jsbound ? h.channels : 1;
            for (int ch = 0; ch < channels; ++ch) {
                allocation[ch][sb] = static_cast<int>(in.get(4));
                feed_crc(4, static_cast<uint32_t>(allocation[ch][sb]));
            }
            if (channels < h.channels)
                allocation[1][sb] = allocation[0][sb];
            for (int ch = 0; ch < channels; ++ch)
                sample_bits += allocation[ch][sb] ? static_cast<uint64_t>(allocation[ch][sb] + 1) : 0;
        }
        for (int sb = 0; sb < 32; ++sb)
            for (int ch = 0; ch < h.channels; ++ch)
                if (allocation[ch][sb])
                    in.bit += 6;
    } else {
        const layer2_table& t = *h.table;
        for (int sb = 0; sb < h.sblimit; ++sb) {
            const int channels = sb < h.jsbound ? h.channels : 1;
            for (int ch = 0; ch < channels; ++ch) {
                allocation[ch][sb] = static_cast<int>(in.get(t.nbal[sb]));
                feed_crc(t.nbal[sb], static_cast<uint32_t>(allocation[ch][sb]));
                const layer2_quantizer& q = t.quantizer[sb][allocation[ch][sb]];
                if (allocation[ch][sb])
                    sample_bits += static_cast<uint64_t>(q.grouped ? q.bits : 3 * q.bits);
            }
            if (channels < h.channels)
                allocation[1][sb] = allocation[0][sb];
        }
        int scfsi[2][32] = {};
        for (int sb = 0; sb < h.sblimit; ++sb)
            for (int ch = 0; ch < h.channels; ++ch)
                if (allocation[ch][sb]) {
                    scfsi[ch][sb] = static_cast<int>(in.get(2));
                    feed_crc(2, static_cast<uint32_t>(scfsi[ch][sb]));
                }
        for (int sb = 0; sb < h.sblimit; ++sb)
            for (int ch = 0; ch < h.channels; ++ch)
                if (allocation[ch][sb])
                    in.bit += static_cast<uint64_t>(scalefactor_bits_by_scfsi[scfsi[ch][sb]]);
    }

    if (protected_frame && crc != check_word) {
        ++counts.crc_errors;
        add_frame(h, true);
        return in.bit;  // a muted frame's samples are not read
    }
    add_frame(h, false);
    return in.bit + 12 * sample_bits;
}

void frame_scanner::scan()
{
    const uint8_t* const b = bytes_.data();
    const size_t n = bytes_.size();
    size_t i = next_;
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
    // Keep only what the next search needs.
    const size_t keep_from = std::min(i, n);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(keep_from));
    next_ = i - keep_from;
}

}  // namespace tool

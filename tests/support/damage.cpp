// SPDX-License-Identifier: BSD-2-Clause
#include "support/damage.h"

#include <algorithm>

#include "support/frame_walk.h"
#include "support/test_files.h"

namespace testing_support {

// Builds test streams from clean ones: a source supplies the bytes, read from a conformance file
// or made by the encoder, and the damage functions return an altered copy while their input stays
// untouched. A result carries two offsets, so a test can match its bytes from intact_from on with
// the original's from original_from on. Random damage is drawn from a keyed generator and repeats
// for an equal key. raise_allocations relies on walk_frames to find where the frames and their
// allocations lie.
std::string stream_source::name() const
{
    return conformance ? std::string(conformance) : testing_support::encoder_stream_name(encoder);
}

bool stream_source::available() const
{
    return conformance ? !testing_support::conformance_dir().empty() : testing_support::have_encoder();
}

std::vector<uint8_t> stream_source::bytes() const
{
    if (!conformance)
        return testing_support::encoder_stream(encoder);
    return testing_support::read_file(testing_support::conformance_dir() + "/" + conformance + ".bit");
}

stream_source conformance_source(const char* name)
{
    stream_source s;
    s.conformance = name;
    return s;
}

stream_source encoder_source(testing_support::encoder_options options)
{
    stream_source s;
    s.encoder = options;
    return s;
}

testing_support::encoder_options short_encoding(int sample_rate, char mode, int bitrate, bool crc, bool free_format)
{
    testing_support::encoder_options o;
    o.sample_rate = sample_rate;
    o.mode = mode;
    o.channels = mode == 'm' ? 1 : 2;
    o.bitrate = bitrate;
    o.crc = crc;
    o.free_format = free_format;
    o.seconds = 0.6;
    return o;
}

damaged_stream flip_bits(const std::vector<uint8_t>& s, uint32_t key, size_t count, size_t from, size_t to)
{
    // Taken before `to` is clamped: a `to` past the end stays past it, which leaves no intact
    // tail.
    damaged_stream d{s, to, to};
    keyed_draw r(key);
    to = std::min(to, s.size());
    // The from < to test also keeps the modulo from dividing by zero. A bit drawn twice is flipped
    // back, so `count` is an upper limit on the bits that differ.
    for (size_t i = 0; i < count && from < to; ++i) {
        const size_t byte = from + r.next() % (to - from);
        d.bytes[byte] ^= static_cast<uint8_t>(1u << (r.next() % 8));
    }
    return d;
}

raised_allocations raise_allocations(const std::vector<uint8_t>& s, size_t every)
{
    raised_allocations r{damaged_stream{s}, {}};
    const frame_walk walk = walk_frames(s);
    // `every` must be at least 1, or k would not advance; 10 picks the frames 4, 14, 24.
    for (size_t k = 4; k < walk.frames.size(); k += every) {
        const walked_frame& f = walk.frames[k];
        // The allocations follow the 4 header bytes and, when the protection bit is 0, a 2-byte
        // check word: a protected frame at 1000 has them at 1006.
        const size_t at = f.position + 4 + (f.header.protection_bit == 0 ? 2 : 0);
        if (f.refused || at + 2 > f.position + f.length)
            continue;
        r.damaged.bytes[at] = 0xEE;
        r.damaged.bytes[at + 1] = 0xEE;
        r.frames.push_back(f.position);
    }
    return r;
}

damaged_stream overwrite(const std::vector<uint8_t>& s, size_t at, const std::vector<uint8_t>& run)
{
    damaged_stream d{s, at + run.size(), at + run.size()};
    // The stream does not grow: a run of 4 at byte 8 of 10 changes bytes 8 and 9, and intact_from
    // becomes 12, past the end.
    for (size_t i = 0; i < run.size() && at + i < s.size(); ++i)
        d.bytes[at + i] = run[i];
    return d;
}

damaged_stream zero_run(const std::vector<uint8_t>& s, size_t at, size_t length)
{
    return overwrite(s, at, std::vector<uint8_t>(length, 0));
}

damaged_stream insert_run(const std::vector<uint8_t>& s, size_t at, const std::vector<uint8_t>& run)
{
    damaged_stream d;
    // `at` may equal the size but not exceed it. A run of 10 at 100 puts original byte 100 at 110.
    d.bytes.assign(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(at));
    d.bytes.insert(d.bytes.end(), run.begin(), run.end());
    d.bytes.insert(d.bytes.end(), s.begin() + static_cast<std::ptrdiff_t>(at), s.end());
    d.intact_from = at + run.size();
    d.original_from = at;
    return d;
}

damaged_stream cut_start(const std::vector<uint8_t>& s, size_t at)
{
    damaged_stream d;
    d.bytes.assign(s.begin() + static_cast<std::ptrdiff_t>(at), s.end());
    d.intact_from = 0;
    d.original_from = at;
    return d;
}

damaged_stream sandwich(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    damaged_stream d;
    d.bytes = a;
    d.bytes.insert(d.bytes.end(), b.begin(), b.end());
    // Read between the two appends, when the size is exactly where the second `a` will begin.
    d.intact_from = d.bytes.size();
    d.original_from = 0;
    d.bytes.insert(d.bytes.end(), a.begin(), a.end());
    return d;
}

std::vector<uint8_t> random_bytes(uint32_t key, size_t count)
{
    keyed_draw r(key);
    std::vector<uint8_t> v(count);
    for (uint8_t& b : v)
        b = static_cast<uint8_t>(r.next());
    return v;
}

std::vector<uint8_t> bytes_of(std::initializer_list<int> values)
{
    std::vector<uint8_t> v;
    for (int x : values)
        v.push_back(static_cast<uint8_t>(x));
    return v;
}

}  // namespace testing_support

// SPDX-License-Identifier: BSD-2-Clause
#include "info_report.h"

#include <cstdio>

namespace media {

namespace {

// Renders one input description twice, as indented text for people and as a JSON object for
// programs. Both renderers walk the streams in order and ask the same two questions: has_header
// decides whether fields of the first header may be printed, and decoded decides whether figures
// gathered over the whole stream may be. A refused stream therefore shows its header fields as
// well as its reason. The helpers share no mutable state; the tables below are indexed directly
// with header fields.
const char* const mode_names[4] = {"stereo", "joint stereo", "dual channel", "single channel"};
const char* const emphasis_names[4] = {"none", "50/15 us", "reserved", "CCITT J.17"};
// Indexed by the layer number itself, 1 to 3; the empty slot 0 only keeps the numbers aligned.
const char* const layer_names[4] = {"", "I", "II", "III"};

// The format string must contain exactly one conversion, and that one for a double. snprintf
// bounds the write, so a result beyond 63 characters is cut rather than overrunning the buffer.
std::string format(const char* f, double v)
{
    char s[64];
    std::snprintf(s, sizeof s, f, v);
    return s;
}

const char* version_name(mpeg_version v)
{
    switch (v) {
    case mpeg_version::mpeg1: return "MPEG-1";
    case mpeg_version::mpeg2: return "MPEG-2";
    case mpeg_version::mpeg25: return "MPEG 2.5";
    }
    return "";
}

// Text report only; the JSON gives the first header's bitrate and a separate variable_bitrate flag
// instead.
std::string bitrate_text(const stream_description& d)
{
    const scan_counts& c = d.counts;
    // The counts describe a decoded stream, so for any other state only the first header can be
    // quoted; its bitrate index 0 means free format.
    if (d.state != stream_state::decoding)
        return d.first.bitrate_index == 0 ? "free format" : std::to_string(d.first.bitrate) + " kbit/s";
    // No frame had a stated bitrate, so there is no range to print.
    if (c.max_bitrate == 0)
        return "free format";
    // Equal bounds mean a constant bitrate: 128 and 128 give "128 kbit/s", while 128 and 320 give
    // "variable, 128 to 320 kbit/s".
    std::string s = c.min_bitrate == c.max_bitrate
                        ? std::to_string(c.max_bitrate) + " kbit/s"
                        : "variable, " + std::to_string(c.min_bitrate) + " to " + std::to_string(c.max_bitrate) + " kbit/s";
    if (c.free_format)
        s += ", and free format";
    return s;
}

std::string state_reason(const stream_description& d)
{
    // A non-zero limit comes first, because the state of a stream that was not examined says
    // nothing about its content. The limit itself is the number quoted in the message.
    if (d.examined_limit)
        return "not examined: only the first " + std::to_string(d.examined_limit) +
               " audio streams of an input are examined at once";
    return d.state == stream_state::refused ? d.refusal : "no MPEG audio frame found";
}

// A refused stream counts too: its kind was recognised from a header, so the header fields can be
// shown even though nothing was decoded.
bool has_header(const stream_description& d)
{
    return !d.examined_limit && (d.state == stream_state::decoding || d.state == stream_state::refused);
}

bool decoded(const stream_description& d)
{
    return !d.examined_limit && d.state == stream_state::decoding;
}

double duration_of(const stream_description& d)
{
    // The cast comes before the division to keep the fraction: 110250 samples at 44100 Hz give 2.5
    // s, not 2. A rate of 0 yields 0.0 instead of a division by zero.
    return d.sample_rate ? static_cast<double>(d.samples_per_channel) / d.sample_rate : 0.0;
}

// The length of the UTF-8 sequence at p (at most `left` bytes), or 0 where
// the bytes are not one: overlong forms, surrogates and code points beyond
// U+10FFFF are not.
size_t utf8_sequence(const unsigned char* p, size_t left)
{
    // Reads p[0] unconditionally, so callers must pass at least one byte.
    const unsigned c = p[0];
    size_t n;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (c < 0x80)
        return 1;
    // Lead bytes 0xC0 and 0xC1 fall through to the final 0, since they could only begin overlong
    // forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // After 0xE0, a second byte below 0xA0 would be overlong; after 0xED, one above 0x9F would
        // encode a surrogate, as ED A0 80 does for U+D800.
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // After 0xF0, a second byte below 0x90 would be overlong; after 0xF4, one above 0x8F would
        // pass U+10FFFF.
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test must stay first: it keeps p[1] and the loop below from reading past the end
    // of a truncated sequence.
    if (left < n || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return n;
}

bool valid_utf8(const std::string& s)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8_sequence(p + i, s.size() - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// A JSON string of valid UTF-8: each byte that is not part of a UTF-8
// sequence becomes U+FFFD (info_json gives such a file name in hex as well).
std::string json_string(const std::string& s)
{
    std::string out = "\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = p[i];
        const size_t n = utf8_sequence(p + i, s.size() - i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            // Copies the whole sequence at once, so multi-byte characters stay unescaped in the
            // output.
            out.append(s, i, n);
        }
        i += n;
    }
    return out + "\"";
}

std::string hex_of(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char ch : s) {
        // Where char is signed, a byte such as 0xE9 would be negative and c >> 4 would index
        // before the digits; as unsigned it gives "e9".
        const unsigned char c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

const char* yes_no(bool b)
{
    return b ? "yes" : "no";
}

const char* json_bool(bool b)
{
    return b ? "true" : "false";
}

}  // namespace

std::string info_text(const std::string& input, const input_description& description)
{
    const std::string& container = description.container;
    const std::vector<stream_description>& streams = description.streams;
    std::string out = "input: " + input + "\ncontainer: " + container + "\n";
    for (size_t i = 0; i < streams.size(); ++i) {
        const stream_description& d = streams[i];
        const frame_header& h = d.first;
        out += "stream " + std::to_string(i) + ": " + stream_title(d.label) + "\n";
        if (!has_header(d)) {
            out += "  " + state_reason(d) + "\n";
            continue;
        }
        out += "  starts at: byte " + std::to_string(d.start_offset) + "\n";
        out += std::string("  version: ") + version_name(h.version) + "\n";
        out += std::string("  layer: ") + layer_names[h.layer] + "\n";
        out += "  sampling rate: " + std::to_string(h.sample_rate) + " Hz\n";
        out += std::string("  mode: ") + mode_names[h.mode] + "\n";
        out += "  bitrate: " + bitrate_text(d) + "\n";
        // The header bit is inverted: 0 means that a CRC is present.
        out += std::string("  CRC protection: ") + yes_no(h.protection_bit == 0) + "\n";
        out += std::string("  emphasis: ") + emphasis_names[h.emphasis] + "\n";
        out += std::string("  copyright: ") + yes_no(h.copyright) + "\n";
        out += std::string("  original: ") + yes_no(h.original_copy) + "\n";
        // Reached with a header but without decoding, so the reason follows the header fields
        // here, whereas above it replaces them.
        if (!decoded(d)) {
            out += "  " + state_reason(d) + "\n";
            continue;
        }
        const double seconds = duration_of(d);
        // Whole minutes are split off and the rest is padded to two digits before the point: 125.5
        // s prints as "125.500 s (2:05.500)".
        const int minutes = static_cast<int>(seconds / 60);
        out += "  frames: " + std::to_string(d.frames) + "\n";
        out += "  duration: " + format("%.3f s", seconds) + " (" + std::to_string(minutes) + ":" +
               format("%06.3f", seconds - 60.0 * minutes) + ")\n";
        out += "  frames muted: " + std::to_string(d.counts.muted_frames) + "\n";
        // Causes without muted frames are skipped, as they have no first frame whose offset could
        // be given.
        for (int k = 0; k < muted_cause_count; ++k)
            if (d.counts.muted_by[k] > 0)
                out += std::string("    for ") + muted_cause_text(static_cast<muted_cause>(k)) + ": " +
                       std::to_string(d.counts.muted_by[k]) + ", the first at byte " +
                       std::to_string(d.first_muted_offset[k]) + "\n";
        if (d.counts.left_out_frames > 0)
            out += "  silence left out: " + std::to_string(d.counts.left_out_frames) +
                   " frames of refused header words, beyond what their bytes would play\n";
        out += "  CRC errors: " + std::to_string(d.counts.crc_errors) + "\n";
    }
    return out;
}

std::string info_json(const std::string& input, const input_description& description)
{
    const std::string& container = description.container;
    const std::vector<stream_description>& streams = description.streams;
    std::string out = "{\n  \"input\": " + json_string(input) + ",\n";
    // A name that is not UTF-8 also as its bytes, so that nothing of it is lost.
    if (!valid_utf8(input))
        out += "  \"input_bytes\": \"" + hex_of(input) + "\",\n";
    out += "  \"container\": " + json_string(container) + ",\n  \"streams\": [";
    for (size_t i = 0; i < streams.size(); ++i) {
        const stream_description& d = streams[i];
        const frame_header& h = d.first;
        // The separator is written before every stream but the first, so no comma trails the last
        // one.
        out += i ? ",\n    {" : "\n    {";
        out += "\"index\": " + std::to_string(i) + ", \"label\": " + json_string(d.label.name);
        // Negative numbers mark what the container did not supply; such keys are left out rather
        // than written as -1.
        if (d.label.pid >= 0)
            out += ", \"pid\": " + std::to_string(d.label.pid);
        if (d.label.program >= 0)
            out += ", \"program\": " + std::to_string(d.label.program);
        if (d.label.track >= 0)
            out += ", \"track\": " + std::to_string(d.label.track);
        if (!d.label.language.empty())
            out += ", \"language\": " + json_string(d.label.language);
        out += std::string(", \"decoded\": ") + json_bool(decoded(d));
        if (!decoded(d))
            out += ", \"reason\": " + json_string(state_reason(d));
        if (has_header(d)) {
            out += ", \"start_offset\": " + std::to_string(d.start_offset);
            out += ", \"version\": " + json_string(version_name(h.version));
            out += ", \"layer\": " + std::to_string(h.layer);
            out += ", \"sample_rate\": " + std::to_string(h.sample_rate);
            out += ", \"mode\": " + json_string(mode_names[h.mode]);
            out += ", \"channels\": " + std::to_string(h.channels);
            // Taken from the first header alone, unlike variable_bitrate, which draws on the
            // counts of the whole stream.
            const bool free = h.bitrate_index == 0;
            out += ", \"free_format\": " + std::string(json_bool(free));
            // Free format states no bitrate, so the key stays present with null instead of a
            // misleading number.
            out += ", \"bitrate_kbps\": " + (free ? std::string("null") : std::to_string(h.bitrate));
            // A stream that mixes free format with stated bitrates counts as variable even when
            // all stated ones are equal.
            if (decoded(d))
                out += std::string(", \"variable_bitrate\": ") +
                       json_bool(d.counts.min_bitrate != d.counts.max_bitrate ||
                                 (d.counts.free_format && d.counts.max_bitrate != 0));
            out += std::string(", \"crc_protected\": ") + json_bool(h.protection_bit == 0);
            out += ", \"emphasis\": " + json_string(emphasis_names[h.emphasis]);
            out += std::string(", \"copyright\": ") + json_bool(h.copyright);
            out += std::string(", \"original\": ") + json_bool(h.original_copy);
        }
        if (decoded(d)) {
            out += ", \"frames\": " + std::to_string(d.frames);
            out += ", \"duration_seconds\": " + format("%.6f", duration_of(d));
            out += ", \"muted_frames\": " + std::to_string(d.counts.muted_frames);
            out += ", \"muted_causes\": [";
            bool any = false;
            for (int k = 0; k < muted_cause_count; ++k) {
                if (d.counts.muted_by[k] == 0)
                    continue;
                // The loop index cannot place the commas, because causes with no frames are
                // skipped; the flag records whether an entry was already written.
                out += any ? ", " : "";
                any = true;
                out += "{\"cause\": " + json_string(muted_cause_text(static_cast<muted_cause>(k))) +
                       ", \"frames\": " + std::to_string(d.counts.muted_by[k]) +
                       ", \"first_offset\": " + std::to_string(d.first_muted_offset[k]) + "}";
            }
            out += "]";
            out += ", \"left_out_frames\": " + std::to_string(d.counts.left_out_frames);
            out += ", \"crc_errors\": " + std::to_string(d.counts.crc_errors);
        }
        out += "}";
    }
    // Without streams the bracket closes at once, giving "[]"; otherwise it goes on a line of its
    // own.
    out += streams.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace media

/*
 * Condenses the state of a stream host into a description and prints lists of such descriptions as
 * plain text or JSON. describe_stream() takes the snapshot; info_text() and info_json() work from
 * the snapshots alone and share the helpers for names, reasons and durations. The stream's state
 * decides how much appears: no header fields when no frame was found, the first header and a
 * reason for a layer that is not decoded, and the header with counts and duration for a decoded
 * stream.
 */
#include "info_report.h"

#include <cstdio>

namespace tool {

namespace {

const char* const mode_names[4] = {"stereo", "joint stereo", "dual channel", "single channel"};
const char* const emphasis_names[4] = {"none", "50/15 us", "reserved", "CCITT J.17"};
const char* const layer_names[4] = {"", "I", "II", "III"};

// The format string must consume exactly one double. Text beyond 63 characters would be cut off by
// snprintf, not written past the buffer.
std::string format(const char* f, double v)
{
    char s[64];
    std::snprintf(s, sizeof s, f, v);
    return s;
}

std::string bitrate_text(const stream_description& d)
{
    // Only a decoded stream has counts from the walk over its frames, so in the other states the
    // first header alone has to answer.
    const scan_counts& c = d.counts;
    if (d.state != stream_state::decoding)
        return d.first.bitrate_index == 0 ? "free format" : std::to_string(d.first.bitrate) + " kbit/s";
    if (c.max_bitrate == 0)
        return "free format";
    // Frames of 128 and 192 kbit/s together with some in free format read "variable, 128 to 192
    // kbit/s, and free format".
    std::string s = c.min_bitrate == c.max_bitrate
                        ? std::to_string(c.max_bitrate) + " kbit/s"
                        : "variable, " + std::to_string(c.min_bitrate) + " to " + std::to_string(c.max_bitrate) + " kbit/s";
    if (c.free_format)
        s += ", and free format";
    return s;
}

std::string state_reason(stream_state state)
{
    // Every state other than not_decoded gets the second text, searching included: a stream still
    // searching has met no frame.
    return state == stream_state::not_decoded ? "Layer III is recognised but not decoded" : "no MPEG audio frame found";
}

double duration_of(const stream_description& d)
{
    // The cast keeps the fraction that an integer division would drop, and a sampling rate of 0
    // gives 0 seconds instead of a division by zero.
    return d.sample_rate ? static_cast<double>(d.samples_per_channel) / d.sample_rate : 0.0;
}

std::string json_string(const std::string& s)
{
    std::string out = "\"";
    for (const char ch : s) {
        // Where char is signed, bytes from 0x80 on are negative and would pass the test for
        // control characters below. As unsigned they go to the last branch, so UTF-8 text is
        // copied unchanged.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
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

stream_description describe_stream(const std::string& label, const stream_host& host)
{
    stream_description d;
    d.label = label;
    d.state = host.state;
    d.first = host.first;
    // The scanner is touched in this state only. samples_out counts the samples of all channels
    // together, so 88200 samples of a two-channel stream become 44100 per channel, one second at
    // 44100 Hz.
    if (host.state == stream_state::decoding) {
        d.counts = host.scanner->counts;
        d.sample_rate = host.sample_rate;
        d.samples_per_channel = host.channels ? host.samples_out / static_cast<uint64_t>(host.channels) : 0;
    }
    return d;
}

std::string info_text(const std::string& input, const char* container, const std::vector<stream_description>& streams)
{
    std::string out = "input: " + input + "\ncontainer: " + container + "\n";
    for (size_t i = 0; i < streams.size(); ++i) {
        const stream_description& d = streams[i];
        const frame_header& h = d.first;
        out += "stream " + std::to_string(i) + ": " + d.label + "\n";
        // Without a frame the header in d.first describes nothing, so its fields must not be
        // printed or used as indices into the name tables.
        if (d.state == stream_state::no_frame || d.state == stream_state::searching) {
            out += "  " + state_reason(d.state) + "\n";
            continue;
        }
        out += std::string("  layer: ") + layer_names[h.layer] + "\n";
        out += "  sampling rate: " + std::to_string(h.sample_rate) + " Hz\n";
        out += std::string("  mode: ") + mode_names[h.mode] + "\n";
        out += "  bitrate: " + bitrate_text(d) + "\n";
        out += std::string("  CRC protection: ") + yes_no(h.protection_bit == 0) + "\n";
        out += std::string("  emphasis: ") + emphasis_names[h.emphasis] + "\n";
        out += std::string("  copyright: ") + yes_no(h.copyright) + "\n";
        out += std::string("  original: ") + yes_no(h.original_copy) + "\n";
        if (d.state != stream_state::decoding) {
            out += "  " + state_reason(d.state) + "\n";
            continue;
        }
        const double seconds = duration_of(d);
        // Truncation leaves the rest for the seconds field, which is zero-padded to six
        // characters: 125.5 seconds print as "125.500 s (2:05.500)".
        const int minutes = static_cast<int>(seconds / 60);
        out += "  frames: " + std::to_string(d.counts.frames) + "\n";
        out += "  duration: " + format("%.3f s", seconds) + " (" + std::to_string(minutes) + ":" +
               format("%06.3f", seconds - 60.0 * minutes) + ")\n";
        out += "  frames muted: " + std::to_string(d.counts.muted_frames) + "\n";
        out += "  CRC errors: " + std::to_string(d.counts.crc_errors) + "\n";
    }
    return out;
}

std::string info_json(const std::string& input, const char* container, const std::vector<stream_description>& streams)
{
    std::string out = "{\n  \"input\": " + json_string(input) + ",\n  \"container\": " + json_string(container) +
                      ",\n  \"streams\": [";
    for (size_t i = 0; i < streams.size(); ++i) {
        const stream_description& d = streams[i];
        const frame_header& h = d.first;
        // The separator goes before each element except the first, since JSON allows no comma
        // after the last one.
        out += i ? ",\n    {" : "\n    {";
        out += "\"index\": " + std::to_string(i) + ", \"label\": " + json_string(d.label);
        out += std::string(", \"decoded\": ") + json_bool(d.state == stream_state::decoding);
        if (d.state != stream_state::decoding)
            out += ", \"reason\": " + json_string(state_reason(d.state));
        if (d.state == stream_state::decoding || d.state == stream_state::not_decoded) {
            out += ", \"layer\": " + std::to_string(h.layer);
            out += ", \"sample_rate\": " + std::to_string(h.sample_rate);
            out += ", \"mode\": " + json_string(mode_names[h.mode]);
            out += ", \"channels\": " + std::to_string(h.channels);
            const bool free = h.bitrate_index == 0;
            out += ", \"free_format\": " + std::string(json_bool(free));
            // The bitrate tables hold the placeholder 500 for free format, so null is printed in
            // place of a number that is no real bitrate.
            out += ", \"bitrate_kbps\": " + (free ? std::string("null") : std::to_string(h.bitrate));
            // Frames that are all in free format leave both bounds at 0 and count as constant;
            // free format mixed with a listed bitrate counts as variable even when the two bounds
            // are equal.
            if (d.state == stream_state::decoding)
                out += std::string(", \"variable_bitrate\": ") +
                       json_bool(d.counts.min_bitrate != d.counts.max_bitrate ||
                                 (d.counts.free_format && d.counts.max_bitrate != 0));
            out += std::string(", \"crc_protected\": ") + json_bool(h.protection_bit == 0);
            out += ", \"emphasis\": " + json_string(emphasis_names[h.emphasis]);
            out += std::string(", \"copyright\": ") + json_bool(h.copyright);
            out += std::string(", \"original\": ") + json_bool(h.original_copy);
        }
        if (d.state == stream_state::decoding) {
            out += ", \"frames\": " + std::to_string(d.counts.frames);
            out += ", \"duration_seconds\": " + format("%.6f", duration_of(d));
            out += ", \"muted_frames\": " + std::to_string(d.counts.muted_frames);
            out += ", \"crc_errors\": " + std::to_string(d.counts.crc_errors);
        }
        out += "}";
    }
    // An empty list closes on the same line, as "[]".
    out += streams.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace tool

// SPDX-License-Identifier: BSD-2-Clause
// The front end of the ro3dizorev decoder as a library: everything the
// command-line tool knows of files from the wild, for any program that
// decodes them.
//
// Its whole use:
//   1. open an input: a file (or standard input), bytes in memory, or a
//      reading function;
//   2. identify_container(): the container, found from the first bytes;
//   3. describe_input(): every audio stream with what a full decode finds
//      (the frames, their format, what was muted and why), or
//      decode_stream(): the PCM of one chosen stream, in blocks, on one
//      thread or several, the same bytes on any number of them.
// Whatever the input is refused for comes back as a refusal, a value with
// the message the tool prints; the front end prints nothing, never ends the
// process, holds no global state and writes no file. An exception thrown by
// a function of the caller's (a sink writing the PCM) goes through to the
// caller. One input is used by one thread at a time.
#ifndef RO3DIZOREV_MEDIA_MEDIA_H
#define RO3DIZOREV_MEDIA_MEDIA_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decode/stream_host.h"
#include "input/demux.h"
#include "input/input_reader.h"
#include "refusal.h"
#include "walk/frame_header.h"
#include "walk/frame_scanner.h"

namespace media {

// An input being read: its bytes and, once identified, its container.
struct input {
    std::unique_ptr<input_reader> reader;
    const container_type* container = nullptr;  // once identified

    const std::string& name() const { return reader->name; }
    int64_t total_bytes() const { return reader->total_bytes; }   // -1 when unknown
    uint64_t bytes_read() const { return reader->bytes_read; }
};

// "-" is standard input. Null on failure, with the reason in *why.
std::unique_ptr<input> open_file(const std::string& path, refusal* why);
// `size` bytes at `bytes`, which must outlive the input; `name` for messages.
std::unique_ptr<input> open_memory(const uint8_t* bytes, size_t size, const std::string& name);
// The bytes that `read` gives, as from a pipe.
std::unique_ptr<input> open_reader(read_function read, const std::string& name);

// Reads the first bytes and tells the container. False, with the reason in
// *why, for an empty input and for a RIFF form that is not read.
bool identify_container(input& in, refusal* why);

// An audio stream of an input, with what a full decode of it finds.
struct stream_description {
    stream_label label;
    size_t examined_limit = 0;  // not 0: the stream was not examined, being beyond this many
    stream_state state = stream_state::searching;
    frame_header first;         // valid when decoded or refused
    uint64_t start_offset = 0;  // input offset of its first frame
    std::string refusal;        // why it is not decoded, when refused
    scan_counts counts;         // of a full decode; only when decoded
    uint64_t frames = 0;
    uint64_t samples_per_channel = 0;
    int sample_rate = 0;
    uint64_t first_muted_offset[muted_cause_count] = {};
};

struct input_description {
    std::string container;      // "MPEG transport stream", "Matroska", ...
    std::vector<stream_description> streams;
};

// Audio streams examined at once; each has its decoder and buffers.
constexpr size_t examined_streams_limit = 32;

// Reads the whole input and describes each audio stream (the first 32; the
// others are listed as not examined). False, with the reason in *why, where
// the input has no audio stream or none with a frame.
bool describe_input(input& in, input_description* description, refusal* why);

// Which audio stream to decode.
struct stream_choice {
    enum choice_kind { by_number, by_pid, by_language } kind = by_number;
    size_t number = 0;       // in the order describe_input() lists them
    int pid = -1;            // a transport stream PID
    std::string language;    // ISO 639, lower case

    bool matches(size_t index, const stream_label& label) const;
};

// A choice as the tool's --stream takes it: "N" (a number from 0 on),
// "pid:P" (0x2b6 or 694) or "lang:L" (a three-letter ISO 639 code, in any
// case). False, leaving *choice alone, for any other text.
bool parse_stream_choice(const std::string& text, stream_choice* choice);

struct decode_settings {
    int threads = 1;
    // Samples per channel from one part start to the next on several
    // threads: the output is the same on any number of threads for the same
    // value (see decoder_stop in walk/frame_scanner.h).
    uint64_t part_samples = host_pacing().part_samples;
    // How far decoding lags the input: the newest bytes held back until more
    // arrive (so that a tag at the end is known by its end before it is
    // decoded), and the bytes from one decode call to the next, at least.
    // The tool's figures suit files; a live feed, which has no end, takes
    // small ones and gives its PCM within a frame or two of its bytes. The
    // PCM of an intact stream does not depend on them.
    size_t held_back_bytes = host_pacing().held_back;
    uint64_t call_bytes = host_pacing().call_bytes;
};

// Where the PCM of decode_stream() goes: interleaved signed 16-bit samples
// of the channel count the stream starts with. `progress` may be empty.
struct pcm_sink {
    std::function<void(int sample_rate, int channels)> started;
    std::function<void(const int16_t* samples, size_t count)> samples;
    std::function<void(uint64_t bytes_read, double seconds_decoded)> progress;
};

struct decode_result {
    int sample_rate = 0;
    int channels = 0;
    uint64_t frames = 0;     // frames output, muted ones included
    scan_counts counts;      // what the frame walk found
};

// Decodes the chosen stream to its end. False, with the reason in *why,
// where it cannot be decoded; the samples handed on so far are then of no use.
bool decode_stream(input& in, const stream_choice& choice, const decode_settings& settings, pcm_sink& sink,
                   decode_result* result, refusal* why);

// Decodes the chosen stream of an input whose bytes are pushed as they
// arrive (a live feed, a download in progress) rather than read: the same
// PCM as decode_stream() gives for the same bytes, to a sink that must
// outlive the decoder. The
// container is known from the first 4096 bytes, which are held back until
// then; Matroska, MP4, QuickTime and AVI files are refused, being read only
// where they can be sought in. Once refused, every later call gives the
// same refusal. The sink's functions are called from within push() and
// finish(); an exception they throw goes through to the caller and leaves
// the decoder unusable.
struct stream_decoder {
    stream_decoder(const stream_choice& choice, const decode_settings& settings, pcm_sink& sink,
                   const std::string& name);
    ~stream_decoder();
    stream_decoder(const stream_decoder&) = delete;
    stream_decoder& operator=(const stream_decoder&) = delete;

    // The input's next bytes. False, with the reason in *why, once refused.
    bool push(const uint8_t* bytes, size_t size, refusal* why);
    // The end of the input: the rest of the PCM, and what was found (where
    // `result` is not null).
    bool finish(decode_result* result, refusal* why);
    // What the frame walk has found so far; all 0 before decoding starts.
    scan_counts counts() const;

    struct session;  // the decoding itself, which decode_stream() shares

private:
    std::unique_ptr<session> session_;
};

// "PID 0x0102, program 1, language deu": the label with what the tables say.
std::string stream_title(const stream_label& label);

// The processors decoding may use, at least 1.
int usable_processors();

// The threads a decode takes unless told otherwise: the processors it may
// use, at most 16 (beyond that the thread that reads and walks the frames
// bounds the speed).
int default_decode_threads();
// The most threads a front end lets its user ask for.
constexpr int most_decode_threads = 64;

}  // namespace media

#endif

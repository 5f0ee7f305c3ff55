// SPDX-License-Identifier: BSD-2-Clause
#include "media.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "system/system.h"

namespace media {

namespace {

// Input read without finding the audio before the search gives up on it: an
// endless input without audio must end.
constexpr uint64_t search_limit_bytes = 64u << 20;

// The first bytes of the input, which tell its container.
constexpr size_t container_head_bytes = 4096;

// The number printed is the limit in bytes, 64 << 20, so the text reads "in the first 67108864
// bytes".
std::string nothing_found_message()
{
    return "no MPEG audio frame found in the first " + std::to_string(search_limit_bytes) + " bytes";
}

// What the input has, for the message when the choice matches no stream.
std::string no_such_stream(const stream_choice& c, const std::vector<stream_label>& found)
{
    std::string what;
    char pid[16];
    switch (c.kind) {
    case stream_choice::by_number:
        // This case returns at once with only the count, as in "there is no audio stream 3 (the
        // input has 2)"; the other two cases go on to list the titles of the streams found.
        return "there is no audio stream " + std::to_string(c.number) + " (the input has " +
               std::to_string(found.size()) + ")";
    case stream_choice::by_pid:
        std::snprintf(pid, sizeof pid, "0x%04X", c.pid);
        what = std::string("there is no audio stream with PID ") + pid;
        break;
    case stream_choice::by_language:
        what = "there is no audio stream in language '" + c.language + "'";
        break;
    }
    std::string list;
    for (const stream_label& l : found)
        list += (list.empty() ? "" : "; ") + stream_title(l);
    return what + (found.empty() ? std::string(" (the input has none)") : " (the input has: " + list + ")");
}

// Turns the two states that yield no PCM into a thrown refusal; in any other state it returns and
// the caller goes on.
void refuse_for_state(const stream_host& host)
{
    if (host.state == stream_state::refused)
        refuse(refusal_kind::not_decoded, host.refusal);
    if (host.state == stream_state::no_frame)
        refuse(refusal_kind::no_audio, "no MPEG audio frame found");
}

stream_description described(const stream_label& label, const stream_host& host)
{
    stream_description d;
    d.label = label;
    d.state = host.state;
    d.first = host.first;
    d.start_offset = host.start_offset;
    d.refusal = host.refusal;
    // The scanner, the format and the sample counts are read only in this state; otherwise the
    // description keeps its zero defaults.
    if (host.state == stream_state::decoding) {
        d.counts = host.scanner->counts;
        d.frames = host.frames_out;
        d.sample_rate = host.sample_rate;
        // samples_out counts the samples of all channels together: 2304 of them in stereo are 1152
        // per channel. The test keeps a channel count of 0 from being a divisor.
        d.samples_per_channel = host.channels ? host.samples_out / static_cast<uint64_t>(host.channels) : 0;
        for (int k = 0; k < muted_cause_count; ++k)
            d.first_muted_offset[k] = host.first_muted_offset[k];
    }
    return d;
}

// A stream beyond the number that are examined at once.
stream_description unexamined(const stream_label& label)
{
    // The state stays at its default, searching, so a nonzero examined_limit is what tells this
    // entry from an examined one.
    stream_description d;
    d.label = label;
    d.examined_limit = examined_streams_limit;
    return d;
}

// Runs `work`; a refusal it throws becomes *why (naming the input where it
// names no file) and false.
template <typename Work>
bool refusals_as_values(const input* in, refusal* why, Work work)
{
    // Only a refusal is caught, so an exception from a caller's sink or reading function passes
    // through. On success *why is left as it was; on failure it is written without a null test.
    try {
        work();
        return true;
    } catch (refusal& r) {
        if (r.file.empty() && in)
            r.file = in->name();
        *why = std::move(r);
        return false;
    }
}

std::unique_ptr<input> input_of(std::unique_ptr<input_reader> reader)
{
    std::unique_ptr<input> in(new input);
    in->reader = std::move(reader);
    return in;
}

}  // namespace

// The index counts from 0 in the order the streams are found. Languages are compared exactly, so
// the choice has to be in the same case as the label.
bool stream_choice::matches(size_t index, const stream_label& label) const
{
    switch (kind) {
    case by_number: return index == number;
    case by_pid: return label.pid == pid;
    case by_language: return label.language == language;
    }
    return false;
}

std::unique_ptr<input> open_file(const std::string& path, refusal* why)
{
    std::unique_ptr<input> in;
    // No input exists yet to take a name from, hence the null. If the reader's constructor throws
    // a refusal, the assignment never happens and the null pointer is returned.
    refusals_as_values(nullptr, why, [&] { in = input_of(std::unique_ptr<input_reader>(new input_reader(path))); });
    return in;
}

std::unique_ptr<input> open_memory(const uint8_t* bytes, size_t size, const std::string& name)
{
    return input_of(std::unique_ptr<input_reader>(new input_reader(bytes, size, name)));
}

std::unique_ptr<input> open_reader(read_function read, const std::string& name)
{
    return input_of(std::unique_ptr<input_reader>(new input_reader(std::move(read), name)));
}

bool identify_container(input& in, refusal* why)
{
    // An input is identified once; later calls succeed without peeking again. That lets
    // describe_input() and decode_stream() both call this whether or not the caller already has.
    if (in.container)
        return true;
    return refusals_as_values(&in, why, [&] {
        std::vector<uint8_t> head;
        in.reader->peek(&head, container_head_bytes);
        if (head.empty())
            refuse(refusal_kind::no_audio, "no MPEG audio frame found: the input is empty");
        // Set last, so an input that was refused stays unidentified and a later call tries again.
        in.container = &detect_container(head);
    });
}

bool describe_input(input& in, input_description* description, refusal* why)
{
    if (!identify_container(in, why))
        return false;
    return refusals_as_values(&in, why, [&] {
        input_reader& reader = *in.reader;
        std::vector<stream_label> labels;
        std::vector<std::unique_ptr<stream_host>> hosts;
        demux_sink sink;
        sink.stream_found = [&](const stream_label& label) {
            labels.push_back(label);
            // labels and hosts grow together, so a stream's number indexes both. The size is taken
            // before the insertion: streams 0 to 31 get a host, and stream 32 and later get a null
            // that the code below has to test for.
            hosts.emplace_back(hosts.size() < examined_streams_limit ? new stream_host(nullptr, nullptr) : nullptr);
        };
        sink.piece = [&](const audio_piece& p) {
            if (hosts[p.stream])
                hosts[p.stream]->piece(p.bytes, p.size, p.input_offset);
        };
        sink.piece_done = [&]() {
            // The limit ends only a fruitless search. One host that has left the searching state,
            // even for a refusal, is enough to keep reading to the end of the input.
            if (reader.bytes_read <= search_limit_bytes)
                return;
            for (const auto& h : hosts)
                if (h && h->state != stream_state::searching)
                    return;
            refuse(refusal_kind::no_audio, nothing_found_message());
        };
        description->container = demux(reader, *in.container, sink);
        if (hosts.empty())
            refuse(refusal_kind::no_audio, "no MPEG audio stream found");
        // The old streams are cleared only after the whole input has been read, so a refusal
        // during demux() leaves *description untouched, while a later one may leave it partly
        // filled.
        description->streams.clear();
        bool any = false;
        for (size_t i = 0; i < hosts.size(); ++i) {
            if (!hosts[i]) {
                description->streams.push_back(unexamined(labels[i]));
                continue;
            }
            // Finishing comes first because described() copies the state and the counts as they
            // stand at that moment.
            hosts[i]->finish();
            description->streams.push_back(described(labels[i], *hosts[i]));
            // A stream that was found but refused counts here too, so its reason reaches the
            // caller in the list instead of failing the whole call.
            any = any || hosts[i]->state != stream_state::no_frame;
        }
        if (!any)
            refuse(refusal_kind::no_audio, "no MPEG audio frame found");
    });
}

// The decoding of one chosen stream, fed through its demux sink whether the
// input is read (decode_stream) or pushed (stream_decoder).
struct stream_decoder::session {
    // The callbacks set up here capture `this`, and `out` is a reference: a session must stay at
    // one address, and the sink must outlive it.
    session(const stream_choice& stream, const decode_settings& settings, pcm_sink& sink, std::string input_name)
        : choice(stream), out(sink), name(std::move(input_name))
    {
        pacing.threads = settings.threads;
        pacing.part_samples = settings.part_samples;
        pacing.held_back = settings.held_back_bytes;
        pacing.call_bytes = settings.call_bytes;
        demux.stream_found = [this](const stream_label& label) {
            // The label is matched before it is appended, so streams_found.size() is its own
            // number, from 0. The test of `host` makes the first match win: of two streams in the
            // chosen language, the earlier is decoded.
            if (!host && choice.matches(streams_found.size(), label)) {
                chosen = streams_found.size();
                host.reset(new stream_host(
                    [this](const stream_host& h) {
                        if (out.started)
                            out.started(h.sample_rate, h.channels);
                    },
                    [this](const int16_t* samples, size_t n) {
                        if (out.samples)
                            out.samples(samples, n);
                    },
                    pacing));
            }
            streams_found.push_back(label);
        };
        demux.wanted = [this](size_t stream) { return host && stream == chosen; };
        demux.piece = [this](const audio_piece& p) {
            if (!host || p.stream != chosen)
                return;
            host->piece(p.bytes, p.size, p.input_offset);
            // Throwing here stops the demuxing at the first piece that shows the stream cannot be
            // decoded, without reading the rest.
            if (host->state == stream_state::refused)
                refuse_for_state(*host);
        };
        demux.piece_done = [this]() {
            const uint64_t read = bytes_read ? bytes_read() : bytes_pushed;
            if (host && host->state == stream_state::decoding) {
                // Once decoding, the search limit no longer applies. The time is samples over
                // channels over rate: 96000 samples in stereo at 48000 Hz are 1 second.
                if (out.progress)
                    out.progress(read, static_cast<double>(host->samples_out) / host->channels / host->sample_rate);
            } else if (read > search_limit_bytes) {
                // Past the limit, a chosen stream without a frame, or no stream at all, means no
                // audio was found; streams that all fail to match mean the choice was wrong, and
                // the message lists them.
                if (host || streams_found.empty())
                    refuse(refusal_kind::no_audio, nothing_found_message());
                refuse(refusal_kind::no_such_stream, no_such_stream(choice, streams_found));
            }
        };
    }

    // Once the whole input has been handed on.
    void conclude(decode_result* result)
    {
        if (!host) {
            if (streams_found.empty())
                refuse(refusal_kind::no_audio, "no MPEG audio stream found");
            refuse(refusal_kind::no_such_stream, no_such_stream(choice, streams_found));
        }
        // The host is finished before its state is tested and its counts are copied, so the result
        // covers the end of the stream. The refusal is thrown even when no result is asked for.
        host->finish();
        refuse_for_state(*host);
        if (!result)
            return;
        result->sample_rate = host->sample_rate;
        result->channels = host->channels;
        result->frames = host->frames_out;
        result->counts = host->scanner->counts;
    }

    // Pushed bytes: the first ones are held until they tell the container.
    void push(const uint8_t* bytes, size_t size)
    {
        // An empty feed function means the container is still unknown. With pushes of 1000 bytes,
        // the fifth brings the head to 5000 and opens the container.
        if (!demuxer.feed) {
            head.insert(head.end(), bytes, bytes + size);
            if (head.size() >= container_head_bytes)
                open_container();
            return;
        }
        // bytes_pushed is still the offset of the first of these bytes; it is advanced after the
        // feed and before piece_done(), which compares it with the search limit.
        demuxer.feed(bytes, size, bytes_pushed);
        bytes_pushed += size;
        demux.piece_done();
    }

    void end_of_input(decode_result* result)
    {
        // An input shorter than the head size reaches its end still held back, so it is identified
        // from what there is.
        if (!demuxer.feed)
            open_container();
        demuxer.finish();
        conclude(result);
    }

    void open_container()
    {
        if (head.empty())
            refuse(refusal_kind::no_audio, "no MPEG audio frame found: the input is empty");
        // Detection sees at most 4096 bytes, as identify_container() does, so the size of the
        // pushes does not change what it is given.
        const container_type& type =
            detect_container(std::vector<uint8_t>(head.begin(), head.begin() + std::min(head.size(), container_head_bytes)));
        if (!type.open)
            refuse(refusal_kind::not_read, a_file_of(type) + " is read from a file or from bytes in memory, "
                                                              "not from bytes pushed as they arrive");
        demuxer = type.open(demux);
        // The held bytes are moved out of `head` and pushed again, all of them and not just those
        // examined. As feed is now set, this call goes to the demuxer, at offset 0.
        std::vector<uint8_t> held;
        held.swap(head);
        push(held.data(), held.size());
    }

    stream_choice choice;
    host_pacing pacing;
    pcm_sink& out;
    std::string name;
    demux_sink demux;
    std::vector<stream_label> streams_found;
    std::unique_ptr<stream_host> host;
    // Meaningful only while `host` is set; 0 is also a real stream number.
    size_t chosen = 0;
    // How far the input has been read, where it is read rather than pushed.
    std::function<uint64_t()> bytes_read;
    uint64_t bytes_pushed = 0;
    std::vector<uint8_t> head;  // pushed bytes held until the container is known
    // Opened on `demux` and declared after it, so it is destroyed first and its sink outlasts it.
    container_demuxer demuxer;
    bool refused = false;
    refusal why;
};

bool decode_stream(input& in, const stream_choice& choice, const decode_settings& settings, pcm_sink& out,
                   decode_result* result, refusal* why)
{
    if (!identify_container(in, why))
        return false;
    return refusals_as_values(&in, why, [&] {
        input_reader& reader = *in.reader;
        stream_decoder::session s(choice, settings, out, in.name());
        // Set before demux() runs, because nothing is pushed here and bytes_pushed would stay 0,
        // leaving the search limit and the progress without a count.
        s.bytes_read = [&reader] { return reader.bytes_read; };
        demux(reader, *in.container, s.demux);
        s.conclude(result);
    });
}

stream_decoder::stream_decoder(const stream_choice& choice, const decode_settings& settings, pcm_sink& sink,
                               const std::string& name)
    : session_(new session(choice, settings, sink, name))
{
}

stream_decoder::~stream_decoder() = default;

// Runs a step of the session; its first refusal is kept and given again.
template <typename Step>
bool stream_decoder_step(stream_decoder::session& s, refusal* why, Step step)
{
    if (!s.refused) {
        try {
            step();
            return true;
        } catch (refusal& r) {
            if (r.file.empty())
                r.file = s.name;
            // Kept in the session and copied to *why below, so each later call can give it again
            // without running its step. Other exceptions are not recorded here.
            s.why = std::move(r);
            s.refused = true;
        }
    }
    *why = s.why;
    return false;
}

bool stream_decoder::push(const uint8_t* bytes, size_t size, refusal* why)
{
    return stream_decoder_step(*session_, why, [&] { session_->push(bytes, size); });
}

bool stream_decoder::finish(decode_result* result, refusal* why)
{
    return stream_decoder_step(*session_, why, [&] { session_->end_of_input(result); });
}

scan_counts stream_decoder::counts() const
{
    // Both pointers are tested: there is no host until a stream matches the choice, and the host
    // may not have a scanner yet.
    return session_->host && session_->host->scanner ? session_->host->scanner->counts : scan_counts();
}

std::string stream_title(const stream_label& label)
{
    std::string s = label.name;
    // Program 0 is shown; a negative number stands for none, as pid_label() gives for a PID taken
    // without tables.
    if (label.program >= 0)
        s += ", program " + std::to_string(label.program);
    if (!label.language.empty())
        s += ", language " + label.language;
    return s;
}

int usable_processors()
{
    return platform::usable_processors();
}

int default_decode_threads()
{
    return std::min(platform::usable_processors(), 16);
}

}  // namespace media

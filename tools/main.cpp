// ro3dizorev: the command-line decoder. Built on the library's public
// entry points only, like any other host.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio_writer.h"
#include "demux.h"
#include "info_report.h"
#include "input_reader.h"
#include "progress_line.h"
#include "stream_host.h"
#include "tool_error.h"

using namespace tool;

namespace {

const char main_usage[] =
    "Usage: ro3dizorev decode [options] INPUT [-o OUTPUT]\n"
    "       ro3dizorev info [--json] INPUT\n"
    "       ro3dizorev --help | --version\n"
    "\n"
    "Decodes MPEG-1 audio Layer I and Layer II to PCM, from elementary streams\n"
    "(.mp1, .mp2, .mpa), MPEG program streams (.mpg, .vob, Video CD .dat files)\n"
    "and MPEG transport streams (.ts).\n"
    "\n"
    "Commands:\n"
    "  decode    decode INPUT to a WAV, FLAC, AIFF or raw PCM file\n"
    "  info      describe the audio streams of INPUT\n"
    "\n"
    "Options:\n"
    "  -h, --help      show this help\n"
    "  -V, --version   show the version\n"
    "\n"
    "Run 'ro3dizorev decode --help' for the options of decode.\n"
    "Exit status: 0 on success, 1 when the input cannot be decoded or the output\n"
    "cannot be written, 2 on a usage error.\n";

const char decode_usage[] =
    "Usage: ro3dizorev decode [options] INPUT [-o OUTPUT]\n"
    "\n"
    "Decodes the MPEG-1 Layer I or Layer II audio of INPUT to 16-bit PCM.\n"
    "INPUT - reads standard input. The container is found from the content:\n"
    "an elementary stream, an MPEG program or system stream, or an MPEG\n"
    "transport stream. Damaged input decodes to the end: frames that cannot\n"
    "be trusted come out as silence, and a summary counts them.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   write to FILE; - writes standard output. Default:\n"
    "                      INPUT with its extension replaced by that of the\n"
    "                      format (.wav); standard output when INPUT is -\n"
    "  -f, --format FMT    wav, flac, aiff or raw (headerless interleaved signed\n"
    "                      16-bit little-endian). Default: from the extension\n"
    "                      of OUTPUT, else wav\n"
    "  -s, --stream N      decode audio stream N of the input, counted from 0\n"
    "                      in the order 'ro3dizorev info' lists them (default 0)\n"
    "  -q, --quiet         no progress line and no damage summary\n"
    "  -h, --help          show this help\n";

const char info_usage[] =
    "Usage: ro3dizorev info [--json] INPUT\n"
    "\n"
    "Describes every MPEG audio stream of INPUT (- reads standard input):\n"
    "container, layer, sampling rate, mode, bitrate, CRC protection, emphasis,\n"
    "copyright and original bits, frames and duration, and the frames muted\n"
    "and CRC errors counted in a full decode.\n"
    "\n"
    "Options:\n"
    "  --json       print the description as JSON\n"
    "  -h, --help   show this help\n";

struct decode_options {
    std::string input;
    std::string output;
    bool have_format = false;
    output_format format = output_format::wav;
    size_t stream = 0;
    bool quiet = false;
};

struct info_options {
    std::string input;
    bool json = false;
};

// "--name=value", "--name value" and "-n value".
bool take_value(const std::vector<std::string>& args, size_t* i, const char* short_name, const char* long_name,
                std::string* value)
{
    const std::string& a = args[*i];
    const std::string long_eq = std::string(long_name) + "=";
    if (a.compare(0, long_eq.size(), long_eq) == 0) {
        *value = a.substr(long_eq.size());
        return true;
    }
    if (a != long_name && a != short_name)
        return false;
    if (*i + 1 >= args.size())
        fail_usage(std::string("option ") + a + " needs a value");
    *value = args[++*i];
    return true;
}

size_t parse_stream_number(const std::string& s)
{
    char* end = nullptr;
    const unsigned long n = std::strtoul(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || s[0] == '-' || s[0] == '+')
        fail_usage("--stream wants a number from 0 on, not '" + s + "'");
    return static_cast<size_t>(n);
}

void set_input(std::string* input, const std::string& arg)
{
    if (!input->empty())
        fail_usage("more than one input: '" + *input + "' and '" + arg + "'");
    *input = arg;
}

bool is_option(const std::string& a)
{
    return a.size() > 1 && a[0] == '-';
}

// Returns false when help was asked for (and printed).
bool parse_decode(const std::vector<std::string>& args, decode_options* o)
{
    bool options_end = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        if (options_end || !is_option(a)) {
            set_input(&o->input, a);
        } else if (a == "--") {
            options_end = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(decode_usage, stdout);
            return false;
        } else if (a == "-q" || a == "--quiet") {
            o->quiet = true;
        } else if (take_value(args, &i, "-o", "--output", &value)) {
            if (value.empty())
                fail_usage("--output needs a file name");
            o->output = value;
        } else if (take_value(args, &i, "-f", "--format", &value)) {
            if (!output_format_from_name(value, &o->format))
                fail_usage("unknown format '" + value + "'; wav, flac, aiff or raw");
            o->have_format = true;
        } else if (take_value(args, &i, "-s", "--stream", &value)) {
            o->stream = parse_stream_number(value);
        } else {
            fail_usage("decode: unknown option '" + a + "'");
        }
    }
    if (o->input.empty())
        fail_usage("decode: no input file");
    return true;
}

bool parse_info(const std::vector<std::string>& args, info_options* o)
{
    bool options_end = false;
    for (const std::string& a : args) {
        if (options_end || !is_option(a))
            set_input(&o->input, a);
        else if (a == "--")
            options_end = true;
        else if (a == "-h" || a == "--help") {
            std::fputs(info_usage, stdout);
            return false;
        } else if (a == "--json")
            o->json = true;
        else
            fail_usage("info: unknown option '" + a + "'");
    }
    if (o->input.empty())
        fail_usage("info: no input file");
    return true;
}

std::string default_output(const std::string& input, output_format format)
{
    if (input == "-")
        return "-";
    const size_t slash = input.find_last_of('/');
    const size_t dot = input.find_last_of('.');
    const bool has_extension = dot != std::string::npos && dot != 0 && (slash == std::string::npos || dot > slash + 1);
    return (has_extension ? input.substr(0, dot) : input) + output_format_extension(format);
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

container_kind open_container(input_reader& in)
{
    std::vector<uint8_t> head;
    in.peek(&head, 4096);
    if (head.empty())
        fail(in.name, "no MPEG audio frame found: the input is empty");
    return detect_container(head);
}

void fail_for_state(const std::string& input, stream_state state)
{
    if (state == stream_state::not_decoded)
        fail(input, "Layer III is recognised but not decoded");
    if (state == stream_state::no_frame)
        fail(input, "no MPEG audio frame found");
}

int run_decode(const decode_options& o)
{
    input_reader in(o.input);
    const output_format format = o.have_format ? o.format : output_format_from_path(o.output);
    const std::string output = o.output.empty() ? default_output(o.input, format) : o.output;
    if (output != "-" && o.input != "-" && same_file(o.input, output))
        fail(output, "cannot write: it is the input file");
    const container_kind kind = open_container(in);

    audio_writer writer(output, format);
    progress_line progress(!o.quiet, in.name, in.total_bytes);
    size_t streams_found = 0;
    std::unique_ptr<stream_host> host;

    demux_sink sink;
    sink.stream_found = [&](const std::string&) {
        if (streams_found++ == o.stream)
            host.reset(new stream_host([&](const stream_host& h) { writer.start(h.sample_rate, h.channels); },
                                       [&](const int16_t* s, size_t n) { writer.write(s, n); }));
    };
    sink.packet = [&](const audio_packet& p) {
        if (p.stream != o.stream)
            return;
        host->packet(p);
        if (host->state == stream_state::not_decoded)
            fail_for_state(in.name, host->state);
    };
    sink.piece_done = [&]() {
        if (host && host->state == stream_state::decoding)
            progress.update(in.bytes_read, static_cast<double>(host->samples_out) / host->channels / host->sample_rate);
    };
    demux(in, kind, sink);
    if (!host) {
        if (streams_found == 0)
            fail(in.name, "no MPEG audio stream found");
        fail(in.name, "there is no audio stream " + std::to_string(o.stream) + " (the input has " +
                          std::to_string(streams_found) + ")");
    }
    host->finish();
    fail_for_state(in.name, host->state);
    writer.commit();
    progress.done();

    const scan_counts& c = host->scanner->counts;
    if (!o.quiet && c.muted_frames > 0) {
        const uint64_t refused = c.muted_frames - c.crc_errors;
        note(in.name, std::to_string(c.muted_frames) + " of " + std::to_string(c.frames) + " frames muted (CRC errors: " +
                          std::to_string(c.crc_errors) + ", refused headers: " + std::to_string(refused) + ")");
    }
    return exit_success;
}

int run_info(const info_options& o)
{
    input_reader in(o.input);
    const container_kind kind = open_container(in);
    std::vector<std::string> labels;
    std::vector<std::unique_ptr<stream_host>> hosts;

    demux_sink sink;
    sink.stream_found = [&](const std::string& label) {
        labels.push_back(label);
        hosts.emplace_back(new stream_host(nullptr, nullptr));
    };
    sink.packet = [&](const audio_packet& p) { hosts[p.stream]->packet(p); };
    demux(in, kind, sink);
    if (hosts.empty())
        fail(in.name, "no MPEG audio stream found");

    std::vector<stream_description> streams;
    bool any = false;
    for (size_t i = 0; i < hosts.size(); ++i) {
        hosts[i]->finish();
        streams.push_back(describe_stream(labels[i], *hosts[i]));
        any = any || hosts[i]->state != stream_state::no_frame;
    }
    if (!any)
        fail(in.name, "no MPEG audio frame found");
    const std::string text = o.json ? info_json(in.name, container_name(kind), streams)
                                    : info_text(in.name, container_name(kind), streams);
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0)
        fail("standard output", with_errno("cannot write"));
    return exit_success;
}

// Failures inside the decoding that name no file are failures of the input.
template <typename Work>
int naming_input(const std::string& input, Work work)
{
    try {
        return work();
    } catch (tool_error& e) {
        if (e.file.empty() && e.status == exit_failure)
            e.file = input == "-" ? "standard input" : input;
        throw;
    }
}

int run(const std::vector<std::string>& args)
{
    if (args.empty())
        fail_usage("no command; 'decode' or 'info'");
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "-h" || command == "--help") {
        std::fputs(main_usage, stdout);
        return exit_success;
    }
    if (command == "-V" || command == "--version") {
        std::printf("ro3dizorev %s\n", RO3DIZOREV_VERSION);
        return exit_success;
    }
    if (command == "decode") {
        decode_options o;
        return parse_decode(rest, &o) ? naming_input(o.input, [&] { return run_decode(o); }) : exit_success;
    }
    if (command == "info") {
        info_options o;
        return parse_info(rest, &o) ? naming_input(o.input, [&] { return run_info(o); }) : exit_success;
    }
    fail_usage("unknown command '" + command + "'; 'decode' or 'info'");
}

}  // namespace

int main(int argc, char** argv)
{
    // A closed pipe is reported as a write error, not a silent death.
    signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return run(args);
    } catch (const tool_error& e) {
        return report(e);
    } catch (const std::bad_alloc&) {
        return report({exit_failure, std::string(), "out of memory"});
    }
}

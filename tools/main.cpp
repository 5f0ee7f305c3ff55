// SPDX-License-Identifier: BSD-2-Clause
// ro3dizorev: the command-line decoder. Built on the library's public
// entry points only, like any other host.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "info_report.h"
#include "media.h"
#include "parse_number.h"
#include "output/audio_writer.h"
#include "platform/platform_files.h"
#include "progress_line.h"
#include "platform/signal_cleanup.h"
#include "tool_error.h"

using namespace tool;
using media::scan_counts;

namespace {

const char main_usage[] =
    "Usage: ro3dizorev decode [options] INPUT [-o OUTPUT]\n"
    "       ro3dizorev info [--json] INPUT\n"
    "       ro3dizorev --help | --version\n"
    "\n"
    "Decodes MPEG-1 audio Layer I and Layer II to PCM, from elementary streams\n"
    "(.mp1, .mp2, .mpa, with or without tags), MPEG program streams (.mpg, .vob),\n"
    "Video CD files (.dat), MPEG transport streams (.ts, .m2ts), WAV files of\n"
    "MPEG audio (Broadcast WAV), and, in builds with libavformat, Matroska and\n"
    "WebM (.mkv, .webm), MP4 and QuickTime (.mp4, .mov) and AVI files.\n"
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

// The thread limits in this text are fixed, whereas parse_decode() checks against
// media::most_decode_threads, so a change of that constant has to be carried over here by hand.
const char decode_usage[] =
    "Usage: ro3dizorev decode [options] INPUT [-o OUTPUT]\n"
    "\n"
    "Decodes the MPEG-1 Layer I or Layer II audio of INPUT to 16-bit PCM.\n"
    "INPUT - reads standard input. The container is found from the content:\n"
    "an elementary stream, an MPEG program or system stream, a Video CD file\n"
    "(RIFF CDXA), an MPEG transport stream of 188- or 192-byte packets, a WAV\n"
    "file of MPEG audio, or (in builds with libavformat) a Matroska, WebM, MP4,\n"
    "QuickTime or AVI file with MPEG audio tracks. Tags (ID3, APE, Lyrics3)\n"
    "and junk around the frames are passed over. Damaged input decodes to the\n"
    "end: frames that cannot be trusted come out as silence, and a summary\n"
    "counts them.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE   write to FILE; - writes standard output. Default:\n"
    "                      INPUT with its extension replaced by that of the\n"
    "                      format (.wav); standard output when INPUT is - and\n"
    "                      standard output is no terminal\n"
    "  -f, --format FMT    wav, flac, aiff or raw (headerless interleaved signed\n"
    "                      16-bit little-endian). Default: from the extension\n"
    "                      of OUTPUT, else wav\n"
    "  -s, --stream N      decode audio stream N of the input, counted from 0\n"
    "                      in the order 'ro3dizorev info' lists them (default 0);\n"
    "                      pid:P the transport stream PID P (pid:0x2b6 or\n"
    "                      pid:694), lang:L the first stream whose language\n"
    "                      is the ISO 639 code L (lang:deu)\n"
    "  -q, --quiet         no progress line and no damage summary\n"
    "  -t, --threads N     decode on N threads, 1 to 64 (default: the processors\n"
    "                      the tool may use, at most 16); the output is the same\n"
    "                      for every N; 1 decodes on one thread\n"
    "  -h, --help          show this help\n";

const char info_usage[] =
    "Usage: ro3dizorev info [--json] INPUT\n"
    "\n"
    "Describes every MPEG audio stream of INPUT (- reads standard input):\n"
    "container, where the audio starts, version, layer, sampling rate, mode,\n"
    "bitrate, CRC protection, emphasis, copyright and original bits, frames\n"
    "and duration, and the frames muted in a full decode, with their causes.\n"
    "For a transport stream, the PID, program and language of each stream; for\n"
    "Matroska, MP4 and AVI files, the track and its language.\n"
    "\n"
    "Options:\n"
    "  --json       print the description as JSON\n"
    "  -h, --help   show this help\n";

// An empty input or output means that none was given. have_format tells a requested wav from the
// initial value of format, which matters because without a request the output's name decides.
struct decode_options {
    std::string input;
    std::string output;
    bool have_format = false;
    output_format format = output_format::wav;
    media::stream_choice stream;
    bool quiet = false;
    int threads = 0;  // 0: the default
};

struct info_options {
    std::string input;
    bool json = false;
};

// "--name=value", "--name value" and "-n value".
bool take_value(const std::vector<std::string>& args, size_t* i, const char* short_name, const char* long_name,
                std::string* value)
{
    // Returns false without touching *i when the argument is another option, so that the caller
    // can try the next name. When the value is a separate argument, *i is moved onto it and the
    // caller's loop steps past it.
    const std::string& a = args[*i];
    // The equals sign is part of the prefix compared, so "--output=" matches with an empty value,
    // and a longer option name that merely starts the same does not match.
    const std::string long_eq = std::string(long_name) + "=";
    if (a.compare(0, long_eq.size(), long_eq) == 0) {
        *value = a.substr(long_eq.size());
        return true;
    }
    if (a != long_name && a != short_name)
        return false;
    // The next argument is taken as it stands, even when it begins with a dash: "-o -" depends on
    // this to name standard output.
    if (*i + 1 >= args.size())
        fail_usage(std::string("option ") + a + " needs a value");
    *value = args[++*i];
    return true;
}

// "N", "pid:0x2b6" or "pid:694", "lang:deu".
media::stream_choice parse_stream_choice(const std::string& s)
{
    media::stream_choice c;
    if (!media::parse_stream_choice(s, &c))
        fail_usage("--stream wants a number from 0 on, pid:PID or lang:CODE, not '" + s + "'");
    return c;
}

void set_input(std::string* input, const std::string& arg)
{
    // Emptiness marks a free place, so an empty argument does not count as an input and ends in
    // the "no input file" error unless a real name follows.
    if (!input->empty())
        fail_usage("more than one input: '" + *input + "' and '" + arg + "'");
    *input = arg;
}

bool is_option(const std::string& a)
{
    // A lone "-" is not an option: it names standard input and has to reach set_input().
    return a.size() > 1 && a[0] == '-';
}

// Returns false when help was asked for (and printed).
bool parse_decode(const std::vector<std::string>& args, decode_options* o)
{
    // Set by "--", after which every argument is an input name, even one that begins with a dash.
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
            // An empty name would be indistinguishable from no -o at all and would silently select
            // the default output.
            if (value.empty())
                fail_usage("--output needs a file name");
            o->output = value;
        } else if (take_value(args, &i, "-f", "--format", &value)) {
            if (!output_format_from_name(value, &o->format))
                fail_usage("unknown format '" + value + "'; wav, flac, aiff or raw");
            o->have_format = true;
        } else if (take_value(args, &i, "-s", "--stream", &value)) {
            o->stream = parse_stream_choice(value);
        } else if (take_value(args, &i, "-t", "--threads", &value)) {
            // Zero is refused on its own because decode_options uses 0 for "choose the default".
            uint64_t n = 0;
            if (!media::parse_unsigned(value, 10, media::most_decode_threads, &n) || n == 0)
                fail_usage("--threads wants a number from 1 to " + std::to_string(media::most_decode_threads) +
                           ", not '" + value + "'");
            o->threads = static_cast<int>(n);
        } else {
            fail_usage("decode: unknown option '" + a + "'");
        }
    }
    // The checks that involve several options wait until all arguments are read, so "-o out.bin -f
    // raw" and "-f raw -o out.bin" are treated alike.
    if (o->input.empty())
        fail_usage("decode: no input file");
    if (!o->have_format && !o->output.empty() && o->output != "-" && !output_format_known_from_path(o->output))
        fail_usage("cannot tell the format from the name '" + o->output +
                   "': wav, flac, aiff or raw (.wav, .flac, .aif, .aiff, .raw, .pcm), or --format");
    // PCM poured onto a terminal helps nobody; asked for by -o -, it goes there.
    if (o->output.empty() && o->input == "-" && platform::stdout_is_terminal())
        fail_usage("decode: standard output is a terminal; give -o FILE, or -o - to write the audio there");
    return true;
}

bool parse_info(const std::vector<std::string>& args, info_options* o)
{
    // No option here takes a value, so the loop needs no index to skip arguments as parse_decode()
    // does. Help returns at once, leaving later arguments unread, but a wrong argument before it
    // is still an error.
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
    const size_t slash = input.find_last_of(platform::path_separators);
    const size_t dot = input.find_last_of('.');
    // The dot must lie inside the last path component and not be its first character.
    // "music/song.mp2" becomes "music/song.wav", while "disc.1/song" and "music/.song" keep their
    // whole name and have ".wav" appended.
    const bool has_extension = dot != std::string::npos && dot != 0 && (slash == std::string::npos || dot > slash + 1);
    return (has_extension ? input.substr(0, dot) : input) + output_format_extension(format);
}

// A refusal of the front end, as the tool reports it.
[[noreturn]] void fail_with(const media::refusal& r)
{
    fail(r.file, r.reason);
}

// The threads asked for (default: the processors the tool may use, at most
// 16), and the part length that RO3DIZOREV_PART_SAMPLES sets, for tests
// (samples per channel: short streams then fall into many parts).
media::decode_settings decode_settings_for(int threads)
{
    media::decode_settings settings;
    settings.threads = threads > 0 ? threads : media::default_decode_threads();
    // A value that does not parse, or 0, is ignored without a message, and part_samples keeps the
    // value it was constructed with.
    const char* part = std::getenv("RO3DIZOREV_PART_SAMPLES");
    uint64_t samples = 0;
    if (part && media::parse_unsigned(part, 10, UINT32_MAX, &samples) && samples > 0)
        settings.part_samples = samples;
    return settings;
}

std::unique_ptr<media::input> open_input(const std::string& path)
{
    // Either returns an opened input or does not return at all, so callers need no null check.
    media::refusal why;
    std::unique_ptr<media::input> in = media::open_file(path, &why);
    if (!in)
        fail_with(why);
    return in;
}

int run_decode(const decode_options& o)
{
    const std::unique_ptr<media::input> in = open_input(o.input);
    // The format comes first because default_output() takes its extension from it. An unknown
    // extension was already refused in parse_decode(), so without --format only a known name, "-"
    // or an empty string gets here.
    const output_format format = o.have_format ? o.format : output_format_from_path(o.output);
    const std::string output = o.output.empty() ? default_output(o.input, format) : o.output;
    // Two spellings can name one file, so the files are compared, not the strings. "-" is left out
    // on either side since it is a standard stream and no path.
    if (output != "-" && o.input != "-" && platform::same_file(o.input, output))
        fail(output, "cannot write: it is the input file");
    media::refusal why;
    // Done before the writer is constructed, so that input of an unknown kind is refused before
    // any output is dealt with.
    if (!media::identify_container(*in, &why))
        fail_with(why);

    audio_writer writer(output, format);
    progress_line progress(!o.quiet, in->name(), in->total_bytes());
    // The callbacks hold references to writer and progress, which therefore have to be declared
    // before the decoding and outlive it. The writer learns the sampling rate and channel count
    // through started, as they are known only from the stream.
    media::pcm_sink sink;
    sink.started = [&](int sample_rate, int channels) { writer.start(sample_rate, channels); };
    sink.samples = [&](const int16_t* s, size_t n) { writer.write(s, n); };
    sink.progress = [&](uint64_t bytes_read, double seconds) { progress.update(bytes_read, seconds); };
    media::decode_result result;
    // A refusal leaves the function here, before commit() is reached, so a decoding that failed is
    // not committed as a finished output.
    if (!media::decode_stream(*in, o.stream, decode_settings_for(o.threads), sink, &result, &why))
        fail_with(why);
    writer.commit();
    progress.done();

    const scan_counts& c = result.counts;
    if (!o.quiet && c.muted_frames > 0) {
        // muted_frames includes the other two counts, and what remains are the refused headers: 7
        // muted with 4 CRC errors and 1 frame too long leave 2. The numbers are unsigned, so a new
        // cause of muting that is counted apart must be subtracted here too, or it shows up as
        // refused headers.
        const uint64_t refused = c.muted_frames - c.crc_errors - c.too_long_frames;
        const std::string too_long =
            c.too_long_frames > 0 ? ", audio data longer than the frame: " + std::to_string(c.too_long_frames) : "";
        // These frames are not among the muted ones, which is why they stand outside the
        // parentheses as an addition.
        const std::string left_out =
            c.left_out_frames > 0 ? "; " + std::to_string(c.left_out_frames) + " more frames of silence left out" : "";
        note(in->name(), std::to_string(c.muted_frames) + " of " + std::to_string(result.frames) +
                             " frames muted (CRC errors: " + std::to_string(c.crc_errors) + too_long +
                             ", refused headers: " + std::to_string(refused) + ")" + left_out);
    }
    // Muted frames do not change the exit status: damaged input that decodes to its end is a
    // success.
    return exit_success;
}

int run_info(const info_options& o)
{
    const std::unique_ptr<media::input> in = open_input(o.input);
    // The description is complete before anything is printed, so a refusal leaves standard output
    // empty and no half-written JSON behind.
    media::input_description description;
    media::refusal why;
    if (!media::describe_input(*in, &description, &why))
        fail_with(why);
    const std::string text = o.json ? media::info_json(in->name(), description) : media::info_text(in->name(), description);
    platform::print_text(stdout, text);
    // The text may still sit in the stdio buffer. Flushing here brings out a write error, such as
    // a full disk, while it can still change the exit status.
    if (std::fflush(stdout) != 0)
        fail("standard output", with_errno("cannot write"));
    return exit_success;
}

// Failures inside the decoding that name no file are failures of the input.
template <typename Work>
int naming_input(const std::string& input, Work work)
{
    // The error is caught by reference and rethrown with a bare throw, so the name filled in here
    // travels on in the same object. An error that already names a file, for example the output,
    // keeps it, and usage errors pass unchanged.
    try {
        return work();
    } catch (tool_error& e) {
        if (e.file.empty() && e.status == exit_failure)
            e.file = input == "-" ? "standard input" : input;
        throw;
    }
}

// Usage errors of a command's options point to that command's help.
template <typename F>
bool with_help_of(const std::string& command, F parse)
{
    // Only a usage error without a command is completed, so a command that was set closer to the
    // failure is kept.
    try {
        return parse();
    } catch (tool_error& e) {
        if (e.status == exit_usage && e.command.empty())
            e.command = command;
        throw;
    }
}

int run(const std::vector<std::string>& args)
{
    // Has to come before args[0] and args.begin() + 1 are used, as both need at least one
    // argument.
    if (args.empty())
        fail_usage("no command; 'decode' or 'info'");
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Help and version are recognised here only as the first argument; "decode --help" goes on to
    // parse_decode() and prints that command's own text.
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
        // Parsing fills o before naming_input() reads o.input, since the condition is evaluated
        // first. It also stays outside naming_input(), so the input's name is not attached to
        // mistakes on the command line. A false result means help was printed, which is a success.
        return with_help_of(command, [&] { return parse_decode(rest, &o); })
                   ? naming_input(o.input, [&] { return run_decode(o); })
                   : exit_success;
    }
    if (command == "info") {
        info_options o;
        return with_help_of(command, [&] { return parse_info(rest, &o); })
                   ? naming_input(o.input, [&] { return run_info(o); })
                   : exit_success;
    }
    // Reached when no command matched; fail_usage() does not return, so the function needs no
    // value here.
    fail_usage("unknown command '" + command + "'; 'decode' or 'info'");
}

}  // namespace

int main(int argc, char** argv)
{
    // A temporary output file goes when a signal ends the tool; a closed
    // pipe is reported as a write error, not a silent death.
    install_signal_cleanup();
    const std::vector<std::string> args = platform::arguments(argc, argv);
    // Errors from every level end here, after the destructors between the throw and this point
    // have run, and the result of report() becomes the exit status.
    try {
        return run(args);
    } catch (const tool_error& e) {
        return report(e);
    } catch (const std::bad_alloc&) {
        return report({exit_failure, std::string(), "out of memory", std::string()});
    }
}

// SPDX-License-Identifier: BSD-2-Clause
// ro3dizorev._native: the front end (media/) for the package's Python layer,
// which sorts out its arguments. Every decode runs without the GIL, so
// Python threads decode different inputs at once.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "block_reader.h"
#include "info_report.h"
#include "media.h"
#include "pcm_array.h"
#include "pcm_buffer.h"
#include "push_decoder.h"
#include "python_input.h"
#include "refusal_error.h"
#include "sample_format.h"

namespace py = pybind11;
using namespace python_binding;

namespace {

// None or an int: a stream by number; a str: the tool's --stream syntax.
media::stream_choice stream_choice_of(const py::object& stream)
{
    // Left as constructed when stream is None, so the choice is then up to the front end's own
    // default.
    media::stream_choice choice;
    if (stream.is_none())
        return choice;
    if (py::isinstance<py::str>(stream)) {
        const std::string text = stream.cast<std::string>();
        if (!media::parse_stream_choice(text, &choice))
            throw py::value_error("stream wants a number from 0 on, 'pid:PID' or 'lang:CODE', not '" + text + "'");
        return choice;
    }
    const long long number = stream.cast<long long>();
    // Checked while still signed: cast to size_t first, -1 would turn into a huge stream number
    // instead of this error.
    if (number < 0)
        throw py::value_error("stream wants a number from 0 on, not " + std::to_string(number));
    choice.number = static_cast<size_t>(number);
    return choice;
}

// None keeps the front end's default count, which is not range-checked here; a given number must
// lie from 1 to most_decode_threads.
media::decode_settings decode_settings_of(const py::object& threads)
{
    media::decode_settings settings;
    settings.threads = media::default_decode_threads();
    if (!threads.is_none()) {
        // Read as long long and narrowed to int only after the range check, so a number too big
        // for int is refused rather than cut down.
        const long long n = threads.cast<long long>();
        if (n < 1 || n > media::most_decode_threads)
            throw py::value_error("threads wants a number from 1 to " + std::to_string(media::most_decode_threads) +
                                  ", not " + std::to_string(n));
        settings.threads = static_cast<int>(n);
    }
    return settings;
}

// Turns the dtype name into the enum. The local is left unset when the name is unknown, so the
// throw must come before it is returned.
sample_format sample_format_of(const std::string& dtype)
{
    sample_format format;
    if (!sample_format_from_name(dtype, &format))
        throw py::value_error("dtype wants 'int16', 'float32' or 'float64', not '" + dtype + "'");
    return format;
}

// A file object's bytes read on the decoding thread itself, which takes the
// GIL for each read.
media::read_function reading_under_gil(python_input& input)
{
    // Holds input by reference: the python_input must outlive every reader opened with this
    // function, which is why callers declare it outside the block that holds the media::input.
    return [&input](uint8_t* bytes, size_t capacity, std::string* why) {
        py::gil_scoped_acquire gil;
        return input.read_file_object(bytes, capacity, why);
    };
}

// Decodes a whole input in one call and returns (array, sample rate). Python arguments are
// converted first, with the GIL; the decoder then fills pcm through the sink without it; the array
// is made once the GIL is back.
py::tuple read_stream(const std::string& kind, py::object source, const std::string& name, const py::object& stream,
               const std::string& dtype, const py::object& threads)
{
    const media::stream_choice choice = stream_choice_of(stream);
    const media::decode_settings settings = decode_settings_of(threads);
    // These outlive the GIL-free block below. input in particular holds Python references, so it
    // has to be destroyed with the GIL held.
    pcm_buffer pcm(sample_format_of(dtype));
    python_input input(kind, std::move(source), name);
    int sample_rate = 0, channels = 0;
    media::pcm_sink sink;
    sink.started = [&](int rate, int count) {
        sample_rate = rate;
        channels = count;
    };
    // count is in single samples, not frames: pcm_array() divides the total by the channels. This
    // runs without the GIL, so it must touch no Python object.
    sink.samples = [&](const int16_t* samples, size_t count) { pcm.append(samples, count); };
    media::refusal why;
    bool ok = false;
    {
        // Declared first in the block and so destroyed last: in and result are gone before the GIL
        // is taken again.
        py::gil_scoped_release no_gil;
        const std::unique_ptr<media::input> in = input.open(reading_under_gil(input), &why);
        media::decode_result result;
        // Each step runs only if the one before succeeded, so why holds the reason of the first
        // that failed.
        ok = in && media::identify_container(*in, &why) &&
             media::decode_stream(*in, choice, settings, sink, &result, &why);
    }
    // error_of() handles Python objects, so it waits until the block has ended and the GIL is
    // held.
    if (!ok)
        throw input.error_of(why);
    // If the sink's started was not called, both values are still 0 and the result is an array of
    // shape (0, 0) with rate 0.
    return py::make_tuple(pcm_array(pcm, channels), sample_rate);
}

// The tool's `info --json` text of the input.
std::string info_json(const std::string& kind, py::object source, const std::string& name)
{
    // Same pattern as read_stream(): the input outside, the work without the GIL, the error raised
    // after it.
    python_input input(kind, std::move(source), name);
    media::refusal why;
    std::string json;
    bool ok = false;
    {
        py::gil_scoped_release no_gil;
        const std::unique_ptr<media::input> in = input.open(reading_under_gil(input), &why);
        media::input_description description;
        ok = in && media::describe_input(*in, &description, &why);
        // The text is built inside the block because in, whose name it uses, lives only there.
        if (ok)
            json = media::info_json(in->name(), description);
    }
    if (!ok)
        throw input.error_of(why);
    return json;
}

// Prepares a decode that Python takes block by block. The arguments are checked in the order
// stream, threads, dtype, and before the source is touched, so a bad one raises without a buffer
// being acquired from it.
std::unique_ptr<block_reader> open_blocks(const std::string& kind, py::object source, const std::string& name,
                                          const py::object& stream, const std::string& dtype,
                                          const py::object& threads, size_t queue_samples)
{
    const media::stream_choice choice = stream_choice_of(stream);
    const media::decode_settings settings = decode_settings_of(threads);
    const sample_format format = sample_format_of(dtype);
    // On the heap because it must live on after this call: the block_reader takes it over, and a
    // python_input can be neither copied nor moved.
    std::unique_ptr<python_input> input(new python_input(kind, std::move(source), name));
    return std::unique_ptr<block_reader>(new block_reader(std::move(input), choice, settings, format, queue_samples));
}

// Copies the counters into a new dict, so a dict Python already holds does not change as decoding
// goes on.
py::dict counts_of(const media::scan_counts& c)
{
    py::dict d;
    d["frames"] = c.frames;
    d["muted_frames"] = c.muted_frames;
    d["crc_errors"] = c.crc_errors;
    d["overlong_frames"] = c.too_long_frames;
    // Not counted on its own but derived: the muted frames left after CRC errors and overlong
    // frames. With 10 muted, 6 CRC errors and 1 overlong, 3 are refused headers.
    d["refused_headers"] = c.muted_frames - c.crc_errors - c.too_long_frames;
    d["left_out_frames"] = c.left_out_frames;
    return d;
}

}  // namespace

// The argument names given here are the keywords Python callers may use, so renaming one changes
// the interface of the module.
PYBIND11_MODULE(_native, m)
{
    m.doc() = "The ro3dizorev front end for the package's Python layer; use the functions of ro3dizorev.";
    // Without this translator pybind11 could not turn a thrown refusal_error, which is no
    // std::exception, into its Python error.
    register_refusal_error();

    m.def("read", &read_stream, py::arg("kind"), py::arg("source"), py::arg("name"), py::arg("stream"), py::arg("dtype"),
          py::arg("threads"));
    m.def("info_json", &info_json, py::arg("kind"), py::arg("source"), py::arg("name"));
    m.def("open_blocks", &open_blocks, py::arg("kind"), py::arg("source"), py::arg("name"), py::arg("stream"),
          py::arg("dtype"), py::arg("threads"), py::arg("queue_samples"));
    m.def("default_threads", &media::default_decode_threads);

    // No constructor is bound, so Python gets a BlockReader only from open_blocks().
    py::class_<block_reader>(m, "BlockReader")
        .def("take", &block_reader::take, py::arg("frames"))
        .def("close", &block_reader::close)
        .def_property_readonly("samplerate", &block_reader::sample_rate)
        .def_property_readonly("channels", &block_reader::channels);

    py::class_<push_decoder>(m, "PushDecoder")
        .def(py::init([](const py::object& stream, const std::string& dtype, const py::object& threads,
                         const std::string& name) {
                 // pybind11 takes ownership of the new object. C++ does not fix the order in which
                 // these arguments are evaluated, so with several bad ones it is open which is
                 // reported.
                 return new push_decoder(stream_choice_of(stream), decode_settings_of(threads),
                                         sample_format_of(dtype), name);
             }),
             py::arg("stream"), py::arg("dtype"), py::arg("threads"), py::arg("name"))
        .def("decode", &push_decoder::decode, py::arg("chunk"))
        .def("flush", &push_decoder::flush)
        .def_property_readonly("samplerate", &push_decoder::sample_rate)
        .def_property_readonly("channels", &push_decoder::channels)
        .def_property_readonly("flushed", &push_decoder::flushed)
        .def_property_readonly("counts", [](const push_decoder& d) { return counts_of(d.counts()); });
}

// SPDX-License-Identifier: BSD-2-Clause
#include "push_decoder.h"

#include <stdexcept>

#include "busy_call.h"
#include "pcm_array.h"

namespace py = pybind11;

namespace python_binding {

push_decoder::push_decoder(const media::stream_choice& choice, const media::decode_settings& settings,
                           sample_format format, std::string name)
    : pcm_(format)
{
    // Both callbacks hold this, so the object must stay at its address while decoder_ lives.
    sink_.started = [this](int sample_rate, int channels) {
        sample_rate_ = sample_rate;
        channels_ = channels;
    };
    sink_.samples = [this](const int16_t* samples, size_t count) { pcm_.append(samples, count); };
    decoder_.reset(new media::stream_decoder(choice, settings, sink_, name));
}

py::array push_decoder::decode(py::buffer bytes)
{
    busy_call busy(&busy_, "the decoder");
    if (flushed_)
        throw std::logic_error("decode() after flush(): the input has ended");
    if (unusable_)
        throw std::logic_error("the decoder failed before and cannot go on");
    // Holds the Python buffer for the whole call, so its memory stays valid while push() reads it
    // without the GIL.
    const py::buffer_info view = bytes.request();
    media::refusal why;
    bool ok;
    {
        py::gil_scoped_release no_gil;
        unusable_ = true;  // until the push returns: an exception leaves the decoder unusable
        // The length is in bytes, whatever the item type: 100 items of 2 bytes give 200.
        ok = decoder_->push(static_cast<const uint8_t*>(view.ptr), static_cast<size_t>(view.size * view.itemsize), &why);
        unusable_ = false;
    }
    if (!ok)
        throw refusal_error{why, py::none()};
    return output();
}

py::array push_decoder::flush()
{
    busy_call busy(&busy_, "the decoder");
    // A repeated flush() does not finish the decoder again; it hands out whatever pcm_ still
    // holds, normally nothing.
    if (flushed_)
        return output();
    if (unusable_)
        throw std::logic_error("the decoder failed before and cannot go on");
    // Set before finish(), so that finish() runs at most once even if it refuses or throws.
    flushed_ = true;
    media::refusal why;
    bool ok;
    {
        py::gil_scoped_release no_gil;
        ok = decoder_->finish(nullptr, &why);
    }
    if (!ok)
        throw refusal_error{why, py::none()};
    return output();
}

// Takes the memory out of pcm_, so each result holds only the samples added since the last one.
py::array push_decoder::output()
{
    return pcm_array(pcm_, channels_);
}

}  // namespace python_binding

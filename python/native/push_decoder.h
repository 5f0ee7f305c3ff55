// SPDX-License-Identifier: BSD-2-Clause
// The decoder of ro3dizorev.Decoder: the bytes of an input pushed as they
// arrive (a live feed), each push giving the PCM it completes.
#ifndef RO3DIZOREV_PYTHON_PUSH_DECODER_H
#define RO3DIZOREV_PYTHON_PUSH_DECODER_H

#include <pybind11/numpy.h>

#include <memory>
#include <string>

#include "media.h"
#include "pcm_buffer.h"
#include "refusal_error.h"

namespace python_binding {

class push_decoder {
public:
    push_decoder(const media::stream_choice& choice, const media::decode_settings& settings, sample_format format,
                 std::string name);

    // With the GIL, released while decoding: the input's next bytes (a
    // contiguous bytes-like object); the PCM they complete, (frames,
    // channels). Throws refusal_error once the input is refused, and again
    // on every later call.
    pybind11::array decode(pybind11::buffer bytes);
    // The end of the input: the rest of the PCM.
    pybind11::array flush();

    int sample_rate() const { return sample_rate_; }  // 0 until the stream has started
    int channels() const { return channels_; }
    bool flushed() const { return flushed_; }
    media::scan_counts counts() const { return decoder_->counts(); }

private:
    pybind11::array output();

    media::pcm_sink sink_;
    pcm_buffer pcm_;
    int sample_rate_ = 0;
    int channels_ = 0;
    bool flushed_ = false;
    bool unusable_ = false;
    bool busy_ = false;
    std::unique_ptr<media::stream_decoder> decoder_;
};

}  // namespace python_binding

#endif

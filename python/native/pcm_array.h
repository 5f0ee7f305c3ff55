// SPDX-License-Identifier: BSD-2-Clause
// A numpy array of shape (frames, channels) that takes over a buffer's memory.
#ifndef RO3DIZOREV_PYTHON_PCM_ARRAY_H
#define RO3DIZOREV_PYTHON_PCM_ARRAY_H

#include <pybind11/numpy.h>

#include "pcm_buffer.h"

namespace python_binding {

// With the GIL. The buffer is empty afterwards. `channels` 0 (the format
// not known yet) gives an empty array of shape (0, 0).
pybind11::array pcm_array(pcm_buffer& buffer, int channels);

}  // namespace python_binding

#endif

// SPDX-License-Identifier: BSD-2-Clause
#include "pcm_array.h"

#include <memory>

namespace py = pybind11;

namespace python_binding {

py::array pcm_array(pcm_buffer& buffer, int channels)
{
    const py::dtype dtype(sample_format_name(buffer.format()));
    // Read before take(), which sets the buffer's count back to 0.
    const size_t samples = buffer.samples();
    if (channels <= 0 || samples == 0) {
        release_pcm_memory(buffer.take());
        return py::array(dtype, {py::ssize_t(0), py::ssize_t(channels > 0 ? channels : 0)});
    }
    std::unique_ptr<pcm_memory> memory(new pcm_memory(buffer.take()));
    void* const data = memory->data;
    py::capsule owner(memory.get(), [](void* p) {
        std::unique_ptr<pcm_memory> m(static_cast<pcm_memory*>(p));
        release_pcm_memory(*m);
    });
    // The capsule now owns the struct; without this both would delete it.
    memory.release();
    const py::ssize_t size = static_cast<py::ssize_t>(sample_bytes(buffer.format()));
    const py::ssize_t frames = static_cast<py::ssize_t>(samples / static_cast<size_t>(channels));
    // Naming owner as the base makes numpy use data in place and keep it alive. Strides are in
    // bytes: stereo float32 has size 4, so 8 from frame to frame and 4 between channels.
    return py::array(dtype, {frames, py::ssize_t(channels)}, {size * channels, size}, data, owner);
}

}  // namespace python_binding

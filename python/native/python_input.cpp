// SPDX-License-Identifier: BSD-2-Clause
#include "python_input.h"

#include <cstring>
#include <stdexcept>

namespace py = pybind11;

namespace python_binding {

// Does all that needs Python up front: a path is copied out and a buffer acquired, so that open()
// can work on either without the GIL.
python_input::python_input(const std::string& kind, py::object source, std::string name)
    : name_(std::move(name)), source_(std::move(source))
{
    if (kind == "path") {
        kind_ = path;
        path_ = source_.cast<py::bytes>();
    } else if (kind == "memory") {
        kind_ = memory;
        view_.reset(new Py_buffer);
        // An object whose memory is not C-contiguous fails here with its own Python error. The
        // view pins the memory until the destructor releases it.
        if (PyObject_GetBuffer(source_.ptr(), view_.get(), PyBUF_C_CONTIGUOUS) != 0) {
            view_.reset();
            throw py::error_already_set();
        }
    } else if (kind == "file") {
        kind_ = file_object;
        // readinto() is preferred because it fills the decoder's memory directly; read() makes a
        // bytes object that has to be copied.
        if (py::hasattr(source_, "readinto"))
            readinto_ = source_.attr("readinto");
        else
            read_ = source_.attr("read");
    } else {
        throw std::invalid_argument("unknown kind of input '" + kind + "'");
    }
}

python_input::~python_input()
{
    if (view_)
        PyBuffer_Release(view_.get());
}

// Only the file_object case uses read_file_object, and only the path case is given why.
std::unique_ptr<media::input> python_input::open(media::read_function read_file_object, media::refusal* why)
{
    switch (kind_) {
    case path: return media::open_file(path_, why);
    case memory:
        return media::open_memory(static_cast<const uint8_t*>(view_->buf), static_cast<size_t>(view_->len), name_);
    case file_object: return media::open_reader(std::move(read_file_object), name_);
    }
    return nullptr;
}

// Returns the bytes stored, or -1 with the reason in *why. The Python errors and runtime_errors of
// a read are caught here and passed on as that result, not thrown through the front end.
long python_input::read_file_object(uint8_t* bytes, size_t capacity, std::string* why)
{
    try {
        if (readinto_) {
            py::memoryview into = py::memoryview::from_memory(bytes, static_cast<py::ssize_t>(capacity));
            py::object n = readinto_(into);
            // None: a non-blocking file with nothing to give yet, which a
            // decoder reading to the end cannot wait for.
            if (n.is_none())
                throw std::runtime_error("the file object gave no bytes (is it non-blocking?)");
            const long got = n.cast<long>();
            // The object's own count is not taken on trust: for a capacity of 4096, a result of -1
            // or 5000 is refused.
            if (got < 0 || static_cast<size_t>(got) > capacity)
                throw std::runtime_error("readinto() returned " + std::to_string(got));
            return got;
        }
        py::object data = read_(capacity);
        if (data.is_none())
            throw std::runtime_error("the file object gave no bytes (is it non-blocking?)");
        // A file opened in text mode ends up here, since its read() returns str.
        if (!PyBytes_Check(data.ptr()))
            throw std::runtime_error("read() returned " + std::string(py::str(data.get_type().attr("__name__"))) +
                                     ", not bytes: a binary file object is needed (open(..., 'rb'))");
        char* p = nullptr;
        Py_ssize_t n = 0;
        PyBytes_AsStringAndSize(data.ptr(), &p, &n);
        // Must precede the memcpy, as bytes has room for capacity bytes only.
        if (static_cast<size_t>(n) > capacity)
            throw std::runtime_error("read() returned more bytes than asked for");
        std::memcpy(bytes, p, static_cast<size_t>(n));
        return static_cast<long>(n);
    } catch (py::error_already_set& e) {
        *why = py::str(e.value()).cast<std::string>();
        // An exception without a message, such as a plain KeyboardInterrupt, is reported by its
        // type name.
        if (why->empty())
            *why = py::str(e.type().attr("__name__")).cast<std::string>();
        // The first exception is kept for error_of(); a later one changes only the message.
        if (!read_error_)
            read_error_ = e.value();
        return -1;
    } catch (const std::runtime_error& e) {
        *why = e.what();
        return -1;
    }
}

refusal_error python_input::error_of(const media::refusal& refusal)
{
    // In this case the function does not return: it throws itself, and the caller's own throw of a
    // refusal_error never happens. Ordinary exceptions go on below as the cause.
    if (read_error_ && !PyObject_IsInstance(read_error_.ptr(), PyExc_Exception)) {
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(read_error_.ptr())), read_error_.ptr());
        throw py::error_already_set();
    }
    return refusal_error{refusal, read_error_ ? read_error_ : py::none()};
}

}  // namespace python_binding

// SPDX-License-Identifier: BSD-2-Clause
#include "refusal_error.h"

namespace py = pybind11;

namespace python_binding {

namespace {

// These strings are the first argument of refusal_error() in ro3dizorev._errors, so both sides
// must agree on them. A value outside the enumerators counts as "failed".
const char* kind_name(media::refusal_kind kind)
{
    switch (kind) {
    case media::refusal_kind::unreadable: return "unreadable";
    case media::refusal_kind::no_audio: return "no_audio";
    case media::refusal_kind::not_decoded: return "not_decoded";
    case media::refusal_kind::no_such_stream: return "no_such_stream";
    case media::refusal_kind::not_read: return "not_read";
    case media::refusal_kind::failed: return "failed";
    }
    return "failed";
}

// Names and reasons come from the input and the system: bytes that are not
// UTF-8 are kept as Python keeps undecodable file names.
py::str text_of(const std::string& s)
{
    // The call returns a new reference, hence steal. A stray byte 0xFF becomes the code point
    // U+DCFF instead of a decoding error.
    return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape"));
}

}  // namespace

void register_refusal_error()
{
    // Any other exception leaves the lambda again through the rethrow, and pybind11 then tries its
    // remaining translators.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const refusal_error& e) {
            // Imported when a refusal is raised, not when the module loads.
            py::object errors = py::module_::import("ro3dizorev._errors");
            py::object error = errors.attr("refusal_error")(kind_name(e.refusal.kind), text_of(e.refusal.file),
                                                            text_of(e.refusal.reason));
            // PyException_SetCause() takes over a reference, so one is added for it to keep.
            if (e.cause && !e.cause.is_none())
                PyException_SetCause(error.ptr(), e.cause.inc_ref().ptr());
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        }
    });
}

}  // namespace python_binding

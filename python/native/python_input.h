// SPDX-License-Identifier: BSD-2-Clause
// An input given from Python, as the package's Python layer sorts it out:
// a path (the bytes os.fsencode gives), a contiguous bytes-like object, or a
// binary file object. A path and bytes are read by the front end alone, on
// any thread; a file object's bytes are read by calling its readinto() (or
// read()), which needs the GIL: the one who opens the input says how those
// calls are made.
#ifndef RO3DIZOREV_PYTHON_PYTHON_INPUT_H
#define RO3DIZOREV_PYTHON_PYTHON_INPUT_H

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "media.h"
#include "refusal_error.h"

namespace python_binding {

class python_input {
public:
    enum source_kind { path, memory, file_object };

    // With the GIL. `kind` "path", "memory" or "file"; `name` names the input
    // in messages and in the info report.
    python_input(const std::string& kind, pybind11::object source, std::string name);
    // With the GIL: it holds Python objects.
    ~python_input();
    python_input(const python_input&) = delete;
    python_input& operator=(const python_input&) = delete;

    source_kind kind() const { return kind_; }
    const std::string& name() const { return name_; }

    // Opens the input, on any thread. A file object is read through
    // `read_file_object`, which must call read_file_object() with the GIL.
    // Null with the reason in *why when a path cannot be read.
    std::unique_ptr<media::input> open(media::read_function read_file_object, media::refusal* why);

    // With the GIL: the file object's next bytes, as a media::read_function
    // gives them. A Python exception it raises is kept for the refusal.
    long read_file_object(uint8_t* bytes, size_t capacity, std::string* why);

    // With the GIL: the refusal as the error to throw. Where a read of the
    // file object raised an exception that is no Exception (KeyboardInterrupt),
    // that exception is raised instead.
    refusal_error error_of(const media::refusal& refusal);

private:
    source_kind kind_;
    std::string name_;
    std::string path_;
    pybind11::object source_;
    std::unique_ptr<Py_buffer> view_;     // of a bytes-like object, while the input is read
    pybind11::object readinto_, read_;    // of a file object
    pybind11::object read_error_;         // the exception a read raised
};

}  // namespace python_binding

#endif

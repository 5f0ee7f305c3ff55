// SPDX-License-Identifier: BSD-2-Clause
// A refusal of the front end on its way to Python: thrown by the binding's
// functions and raised as the ro3dizorev.Error subclass of its kind, with
// the message the tool prints ("FILE: REASON").
#ifndef RO3DIZOREV_PYTHON_REFUSAL_ERROR_H
#define RO3DIZOREV_PYTHON_REFUSAL_ERROR_H

#include <pybind11/pybind11.h>

#include "refusal.h"

namespace python_binding {

struct refusal_error {
    media::refusal refusal;
    // The Python exception behind it (a file object's read() that raised),
    // given as the raised error's __cause__; may be None.
    pybind11::object cause;
};

// Raises refusal_error as Python exceptions, from every function of the module.
void register_refusal_error();

}  // namespace python_binding

#endif

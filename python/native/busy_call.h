// SPDX-License-Identifier: BSD-2-Clause
// An object of the binding used by one Python thread at a time: its calls
// release the GIL, so a second thread could otherwise enter while the first
// decodes. The second is refused, as a running generator refuses a second
// next(). Set and cleared with the GIL held.
#ifndef RO3DIZOREV_PYTHON_BUSY_CALL_H
#define RO3DIZOREV_PYTHON_BUSY_CALL_H

#include <stdexcept>
#include <string>

namespace python_binding {

class busy_call {
public:
    busy_call(bool* busy, const char* what) : busy_(busy)
    {
        if (*busy)
            throw std::runtime_error(std::string(what) + " is in use on another thread");
        *busy = true;
    }
    ~busy_call() { *busy_ = false; }
    busy_call(const busy_call&) = delete;
    busy_call& operator=(const busy_call&) = delete;

private:
    bool* busy_;
};

}  // namespace python_binding

#endif

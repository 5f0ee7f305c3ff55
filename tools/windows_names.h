// Windows names and errors as the rest of the tool wants them: UTF-8 names
// made UTF-16 for the system's wide functions and back, and the system's
// error codes as the errno values whose messages the C runtime gives.
#ifndef RO3DIZOREV_TOOL_WINDOWS_NAMES_H
#define RO3DIZOREV_TOOL_WINDOWS_NAMES_H

#include <string>

namespace tool {
namespace platform {

std::wstring wide_name(const std::string& utf8);
std::string utf8_name(const std::wstring& wide);

// Sets errno for a GetLastError() code.
void set_errno_from_windows(unsigned long error);

}  // namespace platform
}  // namespace tool

#endif

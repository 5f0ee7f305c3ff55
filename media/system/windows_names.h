// SPDX-License-Identifier: BSD-2-Clause
// Windows names, handles and errors as the rest of the program wants them:
// UTF-8 names made UTF-16 for the system's wide functions and back, C
// runtime descriptors and their handles, and the system's error codes as the
// errno values whose messages the C runtime gives.
#ifndef RO3DIZOREV_MEDIA_PLATFORM_WINDOWS_NAMES_H
#define RO3DIZOREV_MEDIA_PLATFORM_WINDOWS_NAMES_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "system/system.h"

namespace media {
namespace platform {

std::wstring wide_name(const std::string& utf8);
std::string utf8_name(const std::wstring& wide);

// Sets errno for a GetLastError() code.
void set_errno_from_windows(unsigned long error);

HANDLE handle_of(int fd);
// A descriptor for an open handle; -1 with errno when the C runtime has none left.
int descriptor_for(HANDLE h, int flags);
file_kind kind_of_handle(HANDLE h, int64_t* size);
// A handle that only asks about the file (folders too); INVALID_HANDLE_VALUE when there is none.
HANDLE handle_for_questions(const std::string& path);

}  // namespace platform
}  // namespace media

#endif

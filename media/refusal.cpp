// SPDX-License-Identifier: BSD-2-Clause
#include "refusal.h"

#include <cerrno>
#include <cstring>

namespace media {

// Throws refusals by value, the file name left empty where none is given, and words system errors.
void refuse(refusal_kind kind, const std::string& reason)
{
    throw refusal{kind, std::string(), reason};
}

void refuse_in(refusal_kind kind, const std::string& file, const std::string& reason)
{
    throw refusal{kind, file, reason};
}

std::string with_errno(const std::string& reason)
{
    // Call before anything else can change errno.
    return reason + ": " + std::strerror(errno);
}

}  // namespace media

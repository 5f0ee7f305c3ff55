#include "refusal.h"

#include <cerrno>
#include <cstring>

namespace media {

void refuse(const std::string& reason)
{
    throw refusal{std::string(), reason};
}

void refuse_in(const std::string& file, const std::string& reason)
{
    throw refusal{file, reason};
}

std::string with_errno(const std::string& reason)
{
    return reason + ": " + std::strerror(errno);
}

}  // namespace media

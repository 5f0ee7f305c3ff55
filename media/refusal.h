// Why an input, or an audio stream of it, cannot be read: a refusal is
// thrown where it is found, inside the front end, and comes out of its
// interface (media.h) as a value, never as an exception.
#ifndef RO3DIZOREV_MEDIA_REFUSAL_H
#define RO3DIZOREV_MEDIA_REFUSAL_H

#include <string>

namespace media {

struct refusal {
    std::string file;    // the input's name where the refusal names one, else empty
    std::string reason;  // in the words the tool prints after the name
};

[[noreturn]] void refuse(const std::string& reason);
[[noreturn]] void refuse_in(const std::string& file, const std::string& reason);

// "reason: strerror(errno)".
std::string with_errno(const std::string& reason);

}  // namespace media

#endif

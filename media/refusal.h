// SPDX-License-Identifier: BSD-2-Clause
// Why an input, or an audio stream of it, cannot be read: a refusal is
// thrown where it is found, inside the front end, and comes out of its
// interface (media.h) as a value, never as an exception.
#ifndef RO3DIZOREV_MEDIA_REFUSAL_H
#define RO3DIZOREV_MEDIA_REFUSAL_H

#include <string>

namespace media {

// What kind of thing stands in the way, for callers that answer kinds
// differently (a binding's exception classes, an exit status).
enum class refusal_kind {
    unreadable,      // the input cannot be read: missing, a folder, a read error
    no_audio,        // it holds no MPEG audio: no frame, no audio stream, audio of another format
    not_decoded,     // MPEG audio of a kind recognised but not decoded (Layer III, MPEG 2.5)
    no_such_stream,  // the stream asked for is not in it
    not_read,        // a container, or a form of one, that this build does not read
    failed,          // the decoder or the system failed: memory, threads
};

struct refusal {
    refusal_kind kind = refusal_kind::failed;
    std::string file;    // the input's name where the refusal names one, else empty
    std::string reason;  // in the words the tool prints after the name
};

[[noreturn]] void refuse(refusal_kind kind, const std::string& reason);
[[noreturn]] void refuse_in(refusal_kind kind, const std::string& file, const std::string& reason);

// "reason: strerror(errno)".
std::string with_errno(const std::string& reason);

}  // namespace media

#endif

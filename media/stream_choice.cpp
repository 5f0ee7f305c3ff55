// SPDX-License-Identifier: BSD-2-Clause
#include "media.h"
#include "parse_number.h"

#include <cstring>

namespace media {

namespace {

// Reads a typed stream choice by trying the two prefixes in turn and taking anything else as a
// plain decimal number. The result is built in a local and copied out only on success, so a
// refused string leaves *choice as it was.
bool starts_with(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

// "N", "pid:0x2b6" or "pid:694", "lang:deu".
bool parse_stream_choice(const std::string& s, stream_choice* choice)
{
    stream_choice c;
    uint64_t v = 0;
    if (starts_with(s, "pid:")) {
        const std::string p = s.substr(4);
        const bool hex = starts_with(p, "0x") || starts_with(p, "0X");
        // A bare "0x" leaves an empty string, which is refused like any other non-number.
        if (!parse_unsigned(hex ? p.substr(2) : p, hex ? 16 : 10, 0x1FFF, &v))
            return false;
        c.kind = stream_choice::by_pid;
        c.pid = static_cast<int>(v);
        *choice = c;
        return true;
    }
    if (starts_with(s, "lang:")) {
        std::string code = s.substr(5);
        bool letters = code.size() == 3;
        for (char& ch : code) {
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
            letters = letters && ch >= 'a' && ch <= 'z';
        }
        // "DEU" has become "deu" by now; "de" and "de1" are refused.
        if (!letters)
            return false;
        c.kind = stream_choice::by_language;
        c.language = code;
        *choice = c;
        return true;
    }
    if (!parse_unsigned(s, 10, UINT32_MAX, &v))
        return false;
    c.number = static_cast<size_t>(v);
    *choice = c;
    return true;
}

}  // namespace media

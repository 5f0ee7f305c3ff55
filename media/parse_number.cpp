// SPDX-License-Identifier: BSD-2-Clause
#include "parse_number.h"

namespace media {

// Builds the value digit by digit and stores it only once the whole string has passed.
bool parse_unsigned(const std::string& s, unsigned base, uint64_t max, uint64_t* value)
{
    if (s.empty())
        return false;
    uint64_t v = 0;
    for (const char c : s) {
        unsigned d;
        if (c >= '0' && c <= '9')
            d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Tested before multiplying, so v cannot wrap while max is at least base - 1: with base 10
        // and max 255, 25 may take a 5 but not a 6.
        if (d >= base || v > (max - d) / base)
            return false;
        v = v * base + d;
    }
    *value = v;
    return true;
}

}  // namespace media

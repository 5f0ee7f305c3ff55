// SPDX-License-Identifier: BSD-2-Clause
// Numbers as users type them on a command line or in a binding's argument:
// digits only, so that "12abc", "-1" and " 3" are mistakes, not 12, a huge
// count or 3.
#ifndef RO3DIZOREV_MEDIA_PARSE_NUMBER_H
#define RO3DIZOREV_MEDIA_PARSE_NUMBER_H

#include <cstdint>
#include <string>

namespace media {

// Digits only, in base 10 or 16, at most `max`: no sign, no spaces, no
// overflow. False, leaving *value alone, for anything else.
bool parse_unsigned(const std::string& text, unsigned base, uint64_t max, uint64_t* value);

}  // namespace media

#endif

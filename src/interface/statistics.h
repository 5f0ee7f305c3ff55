// SPDX-License-Identifier: BSD-2-Clause
// The decoder's counts as a host reads them: the size-led record of the
// public header, filled as far as the host's record reaches.
#ifndef RO3DIZOREV_STATISTICS_H
#define RO3DIZOREV_STATISTICS_H

#include <cstdint>

#include "ro3dizorev.h"

struct audio_stream;

// Writes the fields of `record` that lie wholly within record->size bytes,
// the size field left as it is; returns the end of the last one written (4
// when none fits beside the size field), or 0 for a null record or a size
// below 4, which writes nothing.
int32_t copy_statistics(const audio_stream* decoder, audio_statistics* record);

#endif

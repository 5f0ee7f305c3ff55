// SPDX-License-Identifier: BSD-2-Clause
// Creation of the decoder object and its control function.
#ifndef RO3DIZOREV_CONTROL_H
#define RO3DIZOREV_CONTROL_H

#include <cstdint>

#include "ro3dizorev.h"

// One zero-filled block from the host's allocator pair, or the standard
// library's when the lookup gives no complete pair; null when allocation
// fails.
audio_stream* create_audio_stream(audio_allocator_lookup lookup);

int32_t RO3DIZOREV_CALL audio_control(audio_stream* stream, uint32_t reserved, uint32_t code, void* pointer,
                                      int32_t size);

#endif

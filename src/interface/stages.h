// SPDX-License-Identifier: BSD-2-Clause
// The push functions and the two stages behind them.
#ifndef RO3DIZOREV_STAGES_H
#define RO3DIZOREV_STAGES_H

#include <cstdint>

#include "ro3dizorev.h"

struct stage_window;

// Offers the caller's bytes to the current stage, in place when nothing is
// held, else joined with the held bytes in the staging area; holds what the
// stage leaves while asking for more. A null pointer is a flush: the held
// bytes are padded with zeros so that the stage can finish the last frame.
// Two paths call the decode stage a second time only where the first call
// stored no PCM (a second call starts the caller's buffer afresh): a top-up
// whose stage stored PCM ends the push, and a flush whose stage stored none
// while the held bytes began late in the area offers them once more from
// the area start.
int32_t RO3DIZOREV_CALL push_bytes(audio_interface* block, const uint8_t* bytes, uint32_t byte_count);

// Skips an MPEG audio PES header at the start of the push (also one that
// continues into later pushes) and passes everything else to push_bytes.
int32_t RO3DIZOREV_CALL push_pes(audio_interface* block, const uint8_t* bytes, uint32_t byte_count);

// Finds and parses the stream's first header; 0 when accepted, else 4.
int32_t probe_stage(stage_window* window);

// Decodes frame after frame; 0 when the call made progress (decoded a frame,
// or filled the caller's buffer with held-back PCM), else the bytes the next
// frame needs.
int32_t decode_stage(stage_window* window);

#endif

/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * The decode loop of a host program, written in C against a table of the
 * eleven entry points. The Windows host fills the table from ro3dizorev.dll
 * with GetProcAddress, the Linux host from the shared library it is linked
 * with; both decode the conformance streams, and the MPEG-2 streams at low
 * sampling frequencies (LSF) the test stage makes, with the same piece sizes
 * and PCM capacities and write the PCM, which must come out byte for byte
 * the same.
 */
#ifndef RO3DIZOREV_HOST_DECODE_H
#define RO3DIZOREV_HOST_DECODE_H

#include <stddef.h>
#include <stdint.h>

#include "ro3dizorev.h"

typedef audio_stream *(RO3DIZOREV_CALL *open_function)(void);
typedef int32_t(RO3DIZOREV_CALL *free_function)(audio_stream *stream);
typedef int32_t(RO3DIZOREV_CALL *init_function)(audio_stream *stream, const uint8_t *bytes, uint32_t byte_count);
typedef int32_t(RO3DIZOREV_CALL *samples_function)(audio_stream *stream, int16_t *pcm, uint32_t *pcm_bytes,
                                                   const uint8_t *bytes, uint32_t byte_count);
typedef int32_t(RO3DIZOREV_CALL *state_function)(audio_stream *stream);
typedef const audio_header *(RO3DIZOREV_CALL *header_function)(audio_stream *stream);
typedef int32_t(RO3DIZOREV_CALL *reset_function)(audio_stream *stream);
typedef audio_stream *(RO3DIZOREV_CALL *open_ex_function)(audio_allocator_lookup lookup, void *unused_1,
                                                          void *unused_2);
typedef int32_t(RO3DIZOREV_CALL *statistics_function)(audio_stream *stream, audio_statistics *statistics);
typedef int32_t(RO3DIZOREV_CALL *lsf_function)(audio_stream *stream, int32_t accept);

/* The entry points in ordinal order, 2 to 9 and 11 to 13. */
typedef struct entry_points {
    open_function open_VADIdu_Audio_stream;
    open_function new_audio_decoder;
    free_function free_audio_decoder;
    init_function init_audio_decoder;
    samples_function get_audio_samples;
    state_function get_audio_state;
    header_function get_audio_header;
    reset_function reset_audio_decoder;
    open_ex_function open_VADIdu_Audio_stream_ex;
    statistics_function get_audio_statistics;
    lsf_function enable_audio_lsf;
} entry_points;

/* Prints a failure on stderr and counts it. */
void host_fail(const char *format, ...);
int host_failures(void);

/*
 * Decodes every conformance stream found in conformance_dir and writes its
 * PCM to out_dir/NAME.pcm. Stream i goes through tables[i % table_count]
 * and through each of the three creation functions in turn (the last with
 * a host allocator). Prints one line per stream with the format read from
 * the header record and the frames the decoder counted. Returns 77 when conformance_dir holds no streams,
 * 1 after any failure, else 0.
 */
int decode_conformance_streams(const entry_points *const *tables, int table_count, const char *conformance_dir,
                               const char *out_dir);

/*
 * Decodes the LSF Layer II streams of lsf_dir (lsf-16000-m-32.mp2,
 * lsf-22050-j-64-crc.mp2 and lsf-24000-s-96-pad.mp2, made by the test stage
 * with twolame) and writes each one's PCM to out_dir/NAME.pcm, as above:
 * stream i through tables[i % table_count] and creation function i % 3, in
 * random pieces, twice. The first two are switched on with
 * enable_audio_lsf, the third with the control message
 * AUDIO_CTL_ACCEPT_LSF. Before that, each stream must be refused, with no
 * PCM, by a decoder never switched on and by one switched on and off again.
 * Checks the header record (ID 0, rate, mode, bitrate, protection, 30
 * subbands) and that every frame of the file is decoded and counted. Prints
 * one line per stream. Returns 1 after any failure (a stream missing
 * included), else 0.
 */
int decode_lsf_streams(const entry_points *const *tables, int table_count, const char *lsf_dir, const char *out_dir);

#endif

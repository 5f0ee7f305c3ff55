/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A complete small host of ro3dizorev in C: decodes an MPEG-1 Layer I or
 * Layer II elementary stream to raw interleaved signed 16-bit little-endian
 * PCM.
 *
 *     ro3dizorev-host INPUT OUTPUT
 *
 * It follows the calling order of the library: open a decoder, start it on
 * the first bytes, decode piece by piece passing the unconsumed rest again,
 * flush at the end of the input, read how many frames came out as silence
 * for damage, release.
 */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ro3dizorev.h"

enum { input_capacity = 16384, pcm_capacity = 1 << 16 };

static int write_pcm(FILE *out, const int16_t *pcm, uint32_t bytes)
{
    /* The library stores little-endian samples whatever the machine's byte
     * order, as the file wants them: the bytes are written as they are. */
    return fwrite(pcm, 1, bytes, out) == bytes ? 0 : -1;
}

int main(int argc, char **argv)
{
    static uint8_t input[input_capacity];
    static int16_t pcm[pcm_capacity / 2];
    size_t have = 0;
    size_t start = 0;
    int at_end = 0;
    unsigned long samples = 0;
    const audio_header *header;
    audio_statistics counts;
    audio_stream *decoder;
    FILE *in;
    FILE *out;

    if (argc != 3) {
        fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        fclose(in);
        return 1;
    }

    /* 1. Open a decoder with the standard library's allocator. */
    decoder = open_VADIdu_Audio_stream();
    if (!decoder) {
        fprintf(stderr, "out of memory\n");
        return 1;
    }

    /* 2. Start on the first bytes. Each call looks at the first word that
     *    may be a header; while one is refused, try again from the next
     *    byte that may begin one. */
    have = fread(input, 1, sizeof input, in);
    for (;;) {
        const uint8_t *next;
        if (start < have && init_audio_decoder(decoder, input + start, (uint32_t)(have - start)) == 0)
            break;
        next = start + 1 < have ? memchr(input + start + 1, 0xFF, have - start - 1) : NULL;
        if (!next) {
            fprintf(stderr, "%s: no MPEG audio frame found\n", argv[1]);
            free_audio_decoder(decoder);
            return 1;
        }
        start = (size_t)(next - input);
    }
    header = get_audio_header(decoder);
    if (!header->output_ready) {
        fprintf(stderr, "%s: Layer %d is not decoded\n", argv[1], (int)header->layer);
        free_audio_decoder(decoder);
        return 1;
    }

    /* 3. Decode from the header on. Whatever a call does not consume is
     *    passed again at the start of the next one, with new bytes after it. */
    memmove(input, input + start, have - start);
    have -= start;
    while (have > 0 || !at_end) {
        uint32_t pcm_bytes = pcm_capacity;
        int32_t consumed;
        if (!at_end && have < sizeof input) {
            const size_t n = fread(input + have, 1, sizeof input - have, in);
            have += n;
            at_end = n == 0;
        }
        consumed = get_audio_samples(decoder, pcm, &pcm_bytes, input, (uint32_t)have);
        if (write_pcm(out, pcm, pcm_bytes) != 0)
            break;
        samples += pcm_bytes / 2;
        memmove(input, input + consumed, have - (size_t)consumed);
        have -= (size_t)consumed;
    }

    /* 4. Flush: the last frame, and the PCM held back, come out now. */
    for (;;) {
        uint32_t pcm_bytes = pcm_capacity;
        get_audio_samples(decoder, pcm, &pcm_bytes, NULL, 0);
        if (pcm_bytes == 0 || write_pcm(out, pcm, pcm_bytes) != 0)
            break;
        samples += pcm_bytes / 2;
    }
    fprintf(stderr, "%s: Layer %d, %d Hz, %d channels, %lu samples per channel\n", argv[1], (int)header->layer,
            (int)header->sample_rate, (int)header->channels, samples / (unsigned long)header->channels);
    /* The record says how large it is, so that later fields can be added. */
    counts.size = sizeof counts;
    if (get_audio_statistics(decoder, &counts) == (int32_t)sizeof counts && counts.frames_muted > 0)
        fprintf(stderr,
                "%s: %" PRIu64 " of %" PRIu64 " frames muted: %" PRIu64 " failed their CRC check, %" PRIu64
                " header words refused, %" PRIu64 " longer than their frame\n",
                argv[1], counts.frames_muted, counts.frames_output, counts.crc_failures, counts.refused_headers,
                counts.overlong_frames);

    /* 5. Release the decoder. */
    free_audio_decoder(decoder);
    fclose(in);
    if (fclose(out) != 0) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}

/* SPDX-License-Identifier: BSD-2-Clause */
/* A consumer of the installed library: decodes a file in one piece and
 * prints its sampling rate, channel count and number of samples. */
#include <stdio.h>
#include <stdlib.h>

#include <ro3dizorev.h>

int main(int argc, char **argv)
{
    /* Room for 32768 samples, or 65536 bytes; static storage keeps them off the stack. */
    static int16_t pcm[1 << 15];
    unsigned long samples = 0;
    uint8_t *bytes;
    long size;
    FILE *f;
    audio_stream *decoder;
    const audio_header *header;
    size_t pos = 0;

    if (argc != 2 || !(f = fopen(argv[1], "rb")))
        return 2;
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fseek(f, 0, SEEK_SET);
    bytes = malloc((size_t)size);
    if (!bytes || fread(bytes, 1, (size_t)size, f) != (size_t)size)
        return 2;
    fclose(f);

    decoder = new_audio_decoder();
    if (!decoder || init_audio_decoder(decoder, bytes, (uint32_t)size) != 0)
        return 1;
    header = get_audio_header(decoder);
    for (;;) {
        /* Set anew on each pass, because the call takes the buffer's capacity here and leaves the
           number of bytes it stored. */
        uint32_t pcm_bytes = sizeof pcm;
        /* Once the whole file is consumed, calls pass NULL and length 0 to draw out what the
           decoder still holds. */
        const int flush = pos == (size_t)size;
        const int32_t used = get_audio_samples(decoder, pcm, &pcm_bytes, flush ? NULL : bytes + pos,
                                               flush ? 0 : (uint32_t)((size_t)size - pos));
        if (!flush)
            pos += (size_t)used;
        samples += pcm_bytes / 2;
        /* An empty result ends the loop only while flushing; before that, a call may take input
           and yield no samples yet. */
        if (flush && pcm_bytes == 0)
            break;
    }
    printf("%d %d %lu\n", (int)header->sample_rate, (int)header->channels, samples);
    free_audio_decoder(decoder);
    free(bytes);
    return 0;
}

/*
 * A C99 host of the public header. Compiling it checks the host-facing
 * layout of audio_header: 26 four-byte fields at offsets 0, 4, .., 100 and
 * 104 bytes in all, on every build. Running it checks that a C program
 * links against the shared library and reads a new decoder's record as all
 * zeros.
 */
#include <stddef.h>
#include <stdio.h>

#include "ro3dizorev.h"

#define FIELD_AT(name, n)                                                                          \
    typedef char field_##name##_is_at_##n[offsetof(audio_header, name) == 4 * (n) &&               \
                                                  sizeof(((audio_header *)0)->name) == 4           \
                                              ? 1                                                  \
                                              : -1]

FIELD_AT(header_word, 0);
FIELD_AT(id, 1);
FIELD_AT(layer_code, 2);
FIELD_AT(protection_bit, 3);
FIELD_AT(bitrate_index, 4);
FIELD_AT(sample_rate_index, 5);
FIELD_AT(padding_bit, 6);
FIELD_AT(private_bit, 7);
FIELD_AT(mode, 8);
FIELD_AT(mode_extension, 9);
FIELD_AT(copyright, 10);
FIELD_AT(original_copy, 11);
FIELD_AT(emphasis, 12);
FIELD_AT(sample_rate, 13);
FIELD_AT(bits_per_sample, 14);
FIELD_AT(bitrate, 15);
FIELD_AT(bytes_per_sample_frame, 16);
FIELD_AT(layer, 17);
FIELD_AT(channels, 18);
FIELD_AT(samples_per_frame, 19);
FIELD_AT(frame_bytes, 20);
FIELD_AT(output_ready, 21);
FIELD_AT(synthesis_offset, 22);
FIELD_AT(alloc_table, 23);
FIELD_AT(jsbound, 24);
FIELD_AT(sblimit, 25);

typedef char audio_header_is_104_bytes[sizeof(audio_header) == 104 ? 1 : -1];
typedef char output_desc_holds_two_fields[offsetof(pcm_output_desc, byte_count) == sizeof(int16_t *) ? 1 : -1];

int main(void)
{
    audio_stream *stream = open_VADIdu_Audio_stream();
    const audio_header *header;
    const unsigned char *bytes;
    size_t i;
    int status = 0;

    if (stream == NULL) {
        fprintf(stderr, "no decoder\n");
        return 1;
    }
    header = get_audio_header(stream);
    bytes = (const unsigned char *)header;
    for (i = 0; i < sizeof *header; ++i) {
        if (bytes[i] != 0) {
            fprintf(stderr, "byte %u of a new decoder's record is %u\n", (unsigned)i, (unsigned)bytes[i]);
            status = 1;
            break;
        }
    }
    if (free_audio_decoder(stream) != 0)
        status = 1;
    return status;
}

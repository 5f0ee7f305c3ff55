/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A C99 host of the public header. Compiling it checks the host-facing
 * layout of audio_header: 26 four-byte fields at offsets 0, 4, .., 100 and
 * 104 bytes in all, on every build; and of audio_statistics: two four-byte
 * words and five eight-byte counters at offsets 8, 16, .., 40, 48 bytes in
 * all, also where eight-byte integers are aligned to four bytes (32-bit
 * x86 Linux). Running it checks that a C program links against the shared
 * library and finds a new decoder's record all zeros, and after a reset all
 * zeros but the synthesis position 64, and its counts all zeros.
 */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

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

#define COUNT_AT(name, offset, width)                                                              \
    typedef char count_##name##_is_at_##offset[offsetof(audio_statistics, name) == (offset) &&     \
                                                       sizeof(((audio_statistics *)0)->name) == (width) \
                                                   ? 1                                             \
                                                   : -1]

COUNT_AT(size, 0, 4);
COUNT_AT(reserved, 4, 4);
COUNT_AT(frames_output, 8, 8);
COUNT_AT(frames_muted, 16, 8);
COUNT_AT(crc_failures, 24, 8);
COUNT_AT(refused_headers, 32, 8);
COUNT_AT(overlong_frames, 40, 8);

typedef char audio_statistics_is_48_bytes[sizeof(audio_statistics) == 48 ? 1 : -1];
typedef char output_desc_holds_two_fields[offsetof(pcm_output_desc, byte_count) == sizeof(int16_t *) ? 1 : -1];

/* 0 when every byte of the record is 0 except synthesis_offset, which must be `offset`. */
static int check_record(const audio_header *header, int32_t offset, const char *when)
{
    audio_header expected;
    const unsigned char *bytes = (const unsigned char *)header;
    const unsigned char *want = (const unsigned char *)&expected;
    size_t i;

    memset(&expected, 0, sizeof expected);
    expected.synthesis_offset = offset;
    for (i = 0; i < sizeof expected; ++i) {
        if (bytes[i] != want[i]) {
            fprintf(stderr, "%s: byte %u of the record is %u, not %u\n", when, (unsigned)i, (unsigned)bytes[i],
                    (unsigned)want[i]);
            return 1;
        }
    }
    return 0;
}

/* 0 when a full record of the decoder's counts comes back all zeros. */
static int check_counts_are_zero(audio_stream *stream, const char *when)
{
    audio_statistics counts;
    memset(&counts, 0xA5, sizeof counts);
    counts.size = sizeof counts;
    if (get_audio_statistics(stream, &counts) != (int32_t)sizeof counts || counts.size != sizeof counts ||
        counts.reserved != 0 || counts.frames_output != 0 || counts.frames_muted != 0 || counts.crc_failures != 0 ||
        counts.refused_headers != 0 || counts.overlong_frames != 0) {
        fprintf(stderr, "%s: the counts are not a full record of zeros\n", when);
        return 1;
    }
    return 0;
}

int main(void)
{
    audio_stream *stream = open_VADIdu_Audio_stream();
    const audio_header *header;
    int status = 0;

    if (stream == NULL) {
        fprintf(stderr, "no decoder\n");
        return 1;
    }
    header = get_audio_header(stream);
    status |= check_record(header, 0, "new decoder");
    status |= reset_audio_decoder(stream) != 0;
    status |= get_audio_header(stream) != header;
    status |= check_record(header, 64, "after reset");
    status |= check_counts_are_zero(stream, "after reset");
    status |= free_audio_decoder(stream) != 0;
    return status;
}

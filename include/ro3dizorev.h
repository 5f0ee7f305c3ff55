/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * ro3dizorev: MPEG-1 audio Layer I and Layer II decoder.
 *
 * Public interface for host programs. Valid C99 and C++.
 *
 * Calling order of a host:
 *   1. Create a decoder with open_VADIdu_Audio_stream_ex (host allocator),
 *      open_VADIdu_Audio_stream or new_audio_decoder (standard allocator).
 *   2. Call init_audio_decoder with the first bytes of the stream; while it
 *      returns 1, call it again with later bytes. Each call looks only at the
 *      first sync candidate in the bytes it is given. Afterwards the stream
 *      format can be read through get_audio_header; output_ready 0 there
 *      means the layer is not decoded (Layer III).
 *   3. Call get_audio_samples repeatedly. Decoding starts afresh after a
 *      successful init_audio_decoder, so the first call may hand the stream
 *      from its first byte again. Each call returns how many of the given
 *      bytes were consumed; pass the rest again at the start of the next
 *      call, followed by new bytes. PCM that does not fit the buffer is held
 *      inside the decoder and delivered first by the next call.
 *   4. At the end of the stream call get_audio_samples with a null byte
 *      pointer and a count of 0 (a flush) until it stores no more PCM. The
 *      last frame of a stream is decoded by the first flush.
 *   5. reset_audio_decoder may be called at any time, for instance before
 *      handing over bytes from another position of the stream;
 *      get_audio_statistics too, to learn how many frames were output and
 *      how many of them muted.
 *   6. Release the decoder with free_audio_decoder.
 *
 * Calls on one decoder must not overlap; different decoders may be used on
 * different threads at the same time.
 *
 * Input may be an MPEG audio elementary stream or MPEG PES packets with
 * stream ids 0xC0 to 0xDF. A PES header is recognised only at the start of a
 * get_audio_samples call (after the rest of a header still being skipped),
 * so push one packet at a time, from its header on.
 *
 * Damaged input never stops decoding: a frame whose header does not belong
 * to the stream, whose CRC check fails, or whose allocations ask for more
 * bits than the frame has (a frame of a listed bitrate), comes out as a
 * frame of silence. Nothing of a frame of a listed bitrate is read beyond its
 * end: the search for the next header goes on there. get_audio_statistics
 * tells how many frames were muted, and why.
 */
#ifndef RO3DIZOREV_H
#define RO3DIZOREV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  define RO3DIZOREV_CALL __cdecl
#  if defined(RO3DIZOREV_BUILDING)
#    define RO3DIZOREV_API
#  else
#    define RO3DIZOREV_API __declspec(dllimport)
#  endif
#else
#  define RO3DIZOREV_CALL
#  if defined(RO3DIZOREV_BUILDING)
#    define RO3DIZOREV_API __attribute__((visibility("default")))
#  else
#    define RO3DIZOREV_API
#  endif
#endif

/*
 * Control message codes, sent through the interface block's control slot as
 * control(stream, 0, code, pointer, size). The exported functions below send
 * them for the host; a host that uses those needs none of this. A code not
 * listed here does nothing and gives 0. Messages that take no pointer ignore
 * pointer and size.
 */
/* Drops held bytes, held-back PCM, the bit reader's content and the synthesis
 * history; keeps the stream format, the configuration, the state word and the
 * counts of get_audio_statistics. Result 0. */
#define AUDIO_CTL_RESET       0x10000u
/* pointer: a pcm_output_desc, size AUDIO_CTL_OUTPUT_SIZE: installs it as the
 * output of the following pushes (with another size it is not installed) and
 * selects decoding with the PES filter in front. Result 0. */
#define AUDIO_CTL_SET_OUTPUT  0x10001u
/* Result: the state word (only bit 0 is ever set), unchanged. */
#define AUDIO_CTL_GET_STATE   0x10003u
/* pointer: where to store the address of the audio_header, size
 * AUDIO_CTL_HEADER_SIZE (with another size nothing is stored). Result 0. */
#define AUDIO_CTL_GET_HEADER  0x10006u
/* Result: the state word, which is then cleared. */
#define AUDIO_CTL_TAKE_STATE  0x10010u
/* Starts decoding on the probed header: fills the output format of the
 * audio_header and, when the layer is decoded (output_ready 1), resets.
 * Result 0, also for a layer that is not decoded. */
#define AUDIO_CTL_START       0x10202u
/* Resets and goes back to probing for a first header. Result 0. */
#define AUDIO_CTL_OPEN        0x10FFFu
/* pointer: a uint32_t, size AUDIO_CTL_ACCEPT_LSF_SIZE (with another size
 * or a null pointer nothing changes): not 0 makes the decoder accept first
 * headers of ID 0, MPEG-2 audio at the low sampling frequencies 16000,
 * 22050 and 24000 Hz (Layer I and II, decoded with the same arithmetic as
 * MPEG-1), from the next first header (init_audio_decoder) on; 0 refuses
 * every header of ID 0 again from the next header on, those of a stream
 * being decoded included, as a new decoder does. A stream keeps its
 * version: later headers of the other one are refused like those of
 * another layer. Kept by resets. Result 0. */
#define AUDIO_CTL_ACCEPT_LSF  0x10020u

/* The size arguments these messages expect. They are fixed codes taken from
 * the 32-bit layout and are the same on every build; the records they refer
 * to are full width where pointers are wider. */
#define AUDIO_CTL_OUTPUT_SIZE 8
#define AUDIO_CTL_HEADER_SIZE 4
#define AUDIO_CTL_ACCEPT_LSF_SIZE 4

/*
 * The stream and frame record, read by the host through get_audio_header.
 * 26 four-byte fields at offsets 0, 4, .., 100: 104 bytes on every build.
 * Written by the decoder only; the address stays the same for the decoder's
 * whole life. Every field is 0 in a new decoder.
 */
typedef struct audio_header {
    uint32_t header_word;         /*  0: last accepted header word, sync bits included */
    int32_t id;                   /*  1: ID bit; 1 once a header is accepted (0 for MPEG-2 at low sampling frequencies, where enable_audio_lsf allows them) */
    int32_t layer_code;           /*  2: layer field: 3 = Layer I, 2 = Layer II, 1 = Layer III */
    int32_t protection_bit;       /*  3: 0 = a 16-bit CRC word follows the header */
    int32_t bitrate_index;        /*  4: 0 to 14; 0 is free format (15 is refused) */
    int32_t sample_rate_index;    /*  5: 0 = 44100, 1 = 48000, 2 = 32000 Hz (id 0: 22050, 24000, 16000 Hz) */
    int32_t padding_bit;          /*  6: 1 adds one slot to the frame */
    int32_t private_bit;          /*  7: carried, not interpreted */
    int32_t mode;                 /*  8: 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel */
    int32_t mode_extension;       /*  9: 0 to 3; the joint-stereo bound */
    int32_t copyright;            /* 10: carried, not interpreted */
    int32_t original_copy;        /* 11: carried, not interpreted */
    int32_t emphasis;             /* 12: 0 to 3; carried, no de-emphasis is applied */
    int32_t sample_rate;          /* 13: Hz: 44100, 48000 or 32000 (id 0: 22050, 24000 or 16000) */
    int32_t bits_per_sample;      /* 14: bits per output sample: 16 (set when decoding starts) */
    int32_t bitrate;              /* 15: kbit/s; 500 stands for free format (250 for Layer II at id 0) */
    int32_t bytes_per_sample_frame; /* 16: bytes of one sample of every channel: 2 or 4 (set when decoding starts) */
    int32_t layer;                /* 17: 1, 2 or 3 */
    int32_t channels;             /* 18: 1 for single channel, else 2 */
    int32_t samples_per_frame;    /* 19: PCM samples per channel of a frame: 384 or 1152 */
    int32_t frame_bytes;          /* 20: frame length in bytes, header, CRC word and padding included */
    int32_t output_ready;         /* 21: 1 when the stream's layer is decoded (Layer I or II) */
    int32_t synthesis_offset;     /* 22: write position of the synthesis history, 0 to 480 */
    /* 23: the Layer II allocation table of the frame; 0 until a header of a
     * layer other than Layer I has been accepted, unchanged by Layer I.
     * Where pointers are 32 bits this is the table's address. Where they are
     * wider it is the table's subband limit instead (27, 30, 8 or 12; with id
     * 0 always 30, the table of the low sampling frequencies), which names the
     * table just as well and keeps the record at 104 bytes. */
#if UINTPTR_MAX == 0xFFFFFFFFu
    const void *alloc_table;
#else
    uint32_t alloc_table;
#endif
    int32_t jsbound;              /* 24: first jointly coded subband (4, 8, 12, 16), else sblimit */
    int32_t sblimit;              /* 25: subbands that carry data: 32 (Layer I), 27, 30, 8 or 12 */
} audio_header;

/* A decode call's output: the caller's buffer and its size. get_audio_samples
 * builds one for every call; only hosts that drive the control slot
 * themselves need it. */
typedef struct pcm_output_desc {
    int16_t *pcm_buffer;          /* interleaved signed 16-bit samples, channel 0 first */
    uint32_t byte_count;          /* in: capacity in bytes; out: PCM bytes stored */
} pcm_output_desc;

typedef struct audio_stream audio_stream;
typedef struct audio_interface audio_interface;

/*
 * The decoder's counts of frames, read by get_audio_statistics into a record
 * of the host's. The host sets `size` to sizeof its record; the decoder fills
 * the fields that lie wholly within that size and no byte beyond it, so a
 * host built with an older, shorter record and one built with a later,
 * longer one both keep working (fields are only ever added at the end).
 * Every count is a 64-bit unsigned number over the decoder's whole life: a
 * new decoder starts at 0, and neither reset_audio_decoder, nor a new start
 * by init_audio_decoder, nor AUDIO_CTL_RESET changes a count. A frame is
 * counted when the decoder produces its PCM, so PCM still held back inside
 * the decoder is counted already. The two 32-bit words at the start keep
 * every counter at the same offset on every build, also where 8-byte
 * integers are aligned to 4 bytes (32-bit x86 Linux): 48 bytes in all.
 */
typedef struct audio_statistics {
    uint32_t size;                /*  0: set by the host: bytes of its record; never written */
    uint32_t reserved;            /*  4: written as 0 */
    uint64_t frames_output;       /*  8: frames output, each 384 or 1152 samples per channel; muted ones included */
    uint64_t frames_muted;        /* 16: frames output as silence for damage: the sum of the next three */
    uint64_t crc_failures;        /* 24: protected frames whose check word did not match */
    uint64_t refused_headers;     /* 32: header words refused by the stream (another version, layer or
                                   *     sampling frequency, index 15 or 3), each output as one frame of silence;
                                   *     words beginning with sixteen ones are skipped and not counted */
    uint64_t overlong_frames;     /* 40: frames of a listed bitrate whose allocations ask for more bits
                                   *     than the frame has; a failed check word is counted instead
                                   *     where the bits it covers lie in the frame */
} audio_statistics;

/* The host's allocator, found by name through its lookup function: asked for
 * "malloc" (an allocate function) and then "free" (a release function); the
 * result is either of them cast to audio_function, or null. */
typedef void (*audio_function)(void);
typedef audio_function (RO3DIZOREV_CALL *audio_allocator_lookup)(const char *name); /* "malloc", "free" */
typedef void *(RO3DIZOREV_CALL *audio_allocate_function)(uint32_t byte_count);
typedef void (RO3DIZOREV_CALL *audio_release_function)(void *block);

/*
 * The interface block at the start of every decoder object: 14 words, each
 * as wide as a pointer, at fixed positions. Unnamed words are 0 and are
 * never called. A decoder's address is the address of its interface block.
 */
struct audio_interface {
    void *reserved_0;
    void *reserved_1;
    void *reserved_2;
    /* 3: takes compressed bytes (null and 0: a flush); returns bytes consumed */
    int32_t (RO3DIZOREV_CALL *push)(audio_interface *self, const uint8_t *bytes, uint32_t byte_count);
    void *reserved_4;
    /* 5: control message: code AUDIO_CTL_*, reserved word 0 */
    int32_t (RO3DIZOREV_CALL *control)(audio_stream *stream, uint32_t reserved, uint32_t code,
                                       void *pointer, int32_t size);
    void *reserved_6;
    void (RO3DIZOREV_CALL *noop)(void); /* 7: does nothing */
    void (RO3DIZOREV_CALL *release)(audio_stream *stream); /* 8: frees the decoder; null does nothing */
    void *reserved_9;
    void *reserved_10;
    void *reserved_11;
    void *reserved_12;
    audio_stream *owner;          /* 13: the decoder itself */
};

/* C99 compile-time checks of the host-facing layout. */
typedef char ro3dizorev_audio_header_is_104_bytes[sizeof(audio_header) == 104 ? 1 : -1];
typedef char ro3dizorev_interface_is_14_words[sizeof(audio_interface) == 14 * sizeof(void *) ? 1 : -1];
typedef char ro3dizorev_audio_statistics_is_48_bytes[sizeof(audio_statistics) == 48 ? 1 : -1];

/*
 * The entry points. Every function except the three creators takes a decoder
 * they returned and that has not been released; none takes a null decoder.
 */

/* Ordinal 2. A new decoder using the standard library's allocator, or null
 * when the allocation failed. */
RO3DIZOREV_API audio_stream *RO3DIZOREV_CALL open_VADIdu_Audio_stream(void);

/* Ordinal 3. The same as open_VADIdu_Audio_stream. */
RO3DIZOREV_API audio_stream *RO3DIZOREV_CALL new_audio_decoder(void);

/* Ordinal 4. Releases the decoder through the allocator that created it;
 * returns 0. The decoder must not be used afterwards. */
RO3DIZOREV_API int32_t RO3DIZOREV_CALL free_audio_decoder(audio_stream *stream);

/* Ordinal 5. Looks for the stream's first frame header in the bytes and, when
 * one is found and accepted, starts decoding: returns 0. Returns 1 when the
 * first sync candidate in the bytes was refused or none was found; call it
 * again with later bytes then. Only the first candidate is examined (a word
 * whose twelve leading bits are ones, at any byte position), and the bytes
 * are not PES-filtered: start on audio bytes. After 0, get_audio_header
 * describes the stream; output_ready 0 there means Layer III, which is not
 * decoded. */
RO3DIZOREV_API int32_t RO3DIZOREV_CALL init_audio_decoder(audio_stream *stream, const uint8_t *bytes,
                                                          uint32_t byte_count);

/* Ordinal 6. Decodes from the bytes into pcm. *pcm_bytes holds the capacity
 * of pcm in bytes on entry and the PCM bytes stored on return (an odd last
 * byte is never written). Returns the number of the given bytes consumed,
 * counting those the decoder holds for later; pass the rest again at the
 * start of the next call. A call ends after the buffer is full, or once it
 * decoded what it could; PCM that does not fit is held and comes first next
 * time. The bytes may begin with a PES packet header of an audio stream (ids
 * 0xC0 to 0xDF), which is skipped, also across calls. With bytes null and
 * byte_count 0 (a flush) the last frame is completed with zero bytes and the
 * held PCM delivered; repeat until no PCM comes. A flush returns the held
 * bytes that are still undecoded. With pcm_bytes null the call stores
 * nothing and consumes nothing: it returns 0 and the decoder is as before.
 * On PES input, a call whose bytes all belong to a PES header stores 0 into
 * *pcm_bytes and consumes them all.
 *
 * Within one call the decoder never starts the caller's buffer afresh once
 * it stored PCM there, so no delivered PCM goes uncounted:
 *   - a call that joins held bytes with new ones and stores PCM from them
 *     ends there, even when the next frame needs more bytes; it returns the
 *     new bytes the decoded frames used, and the rest are passed again as
 *     usual;
 *   - a flush that stores nothing from bytes held late in the decoder's
 *     staging area offers them once more from the area's start, where the
 *     next frame has room to complete. */
RO3DIZOREV_API int32_t RO3DIZOREV_CALL get_audio_samples(audio_stream *stream, int16_t *pcm,
                                                         uint32_t *pcm_bytes, const uint8_t *bytes,
                                                         uint32_t byte_count);

/* Ordinal 7. The state word: bit 0 set after init_audio_decoder when a header
 * was found, after get_audio_samples when the call made progress (decoded a
 * frame or filled the buffer with held PCM); 0 after get_audio_samples means
 * that the decoder needs more bytes. */
RO3DIZOREV_API int32_t RO3DIZOREV_CALL get_audio_state(audio_stream *stream);

/* Ordinal 8. The decoder's header record, valid until the decoder is
 * released; the address is the same for the decoder's whole life. */
RO3DIZOREV_API const audio_header *RO3DIZOREV_CALL get_audio_header(audio_stream *stream);

/* Ordinal 9. Drops held bytes, held PCM and the synthesis history, keeping the
 * stream format, the decoding configuration and the counts; returns 0. */
RO3DIZOREV_API int32_t RO3DIZOREV_CALL reset_audio_decoder(audio_stream *stream);

/* Ordinal 11. A new decoder allocated through the host's allocator, or null.
 * The lookup is asked for "malloc" and then "free"; unless both are found
 * the standard library's pair is used (a null lookup selects it too). The
 * two further arguments are not used. */
RO3DIZOREV_API audio_stream *RO3DIZOREV_CALL open_VADIdu_Audio_stream_ex(audio_allocator_lookup lookup,
                                                                        void *unused_1, void *unused_2);

/* Ordinal 12. Copies the decoder's counts into *statistics, which the host
 * allocates with statistics->size set to the bytes it has (sizeof
 * audio_statistics of the host's header). Only the fields that lie wholly
 * within that size are written; size itself is left as it is, and bytes
 * beyond the returned count are not touched. Returns the bytes of the record
 * that now hold the decoder's answer, the size field included: the end of
 * the last field written, at most sizeof audio_statistics of this library
 * (48), 4 when the size leaves no room beyond the size field. Returns 0 and
 * writes nothing when statistics is null or its size is below 4. May be
 * called at any time between creation and release, and changes nothing in
 * the decoder; like every call on a decoder it must not overlap another call
 * on the same decoder (a host that shows the counts on another thread keeps
 * a copy of its own). */
RO3DIZOREV_API int32_t RO3DIZOREV_CALL get_audio_statistics(audio_stream *stream, audio_statistics *statistics);

/* Ordinal 13. accept not 0: the decoder decodes MPEG-2 audio at the low
 * sampling frequencies as well (AUDIO_CTL_ACCEPT_LSF), from the next
 * init_audio_decoder on; 0: it refuses it, as every decoder does until asked.
 * The header record then reports id 0, the stream's sample_rate and bitrate,
 * and for Layer II sblimit 30. Result 0. */
RO3DIZOREV_API int32_t RO3DIZOREV_CALL enable_audio_lsf(audio_stream *stream, int32_t accept);

#ifdef __cplusplus
}
#endif

#endif

/* SPDX-License-Identifier: BSD-2-Clause */
#include "host_decode.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The conformance streams and their decoded length in samples, all channels. */
static const struct {
    const char *name;
    size_t samples;
} streams[] = {
    {"l1-fl1", 37632},   {"l1-fl2", 37632},   {"l1-fl3", 37632},   {"l1-fl4", 18816},  {"l1-fl5", 37632},
    {"l1-fl6", 37632},   {"l1-fl7", 48384},   {"l1-fl8", 37632},   {"l2-fl10", 112896}, {"l2-fl11", 112896},
    {"l2-fl12", 112896}, {"l2-fl13", 56448},  {"l2-fl14", 36864},  {"l2-fl15", 36864}, {"l2-fl16", 145152},
};
enum { stream_count = sizeof streams / sizeof streams[0] };

enum {
    init_piece_bytes = 8192,
    max_piece_bytes = 3000,
    max_capacity_bytes = 6000,
    guard_bytes = 16,         /* checked after the capacity: nothing is stored there */
    max_idle_calls = 100000,  /* calls without progress before a loop counts as stuck */
};

/* Never reset, so it spans all calls of decode_conformance_streams in one process: a failure in
   one call makes the later ones report failure too. */
static int failures;

void host_fail(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fputs("FAIL: ", stderr);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    ++failures;
}

int host_failures(void)
{
    return failures;
}

/* Sizes drawn uniformly from [low, high]; equal keys give equal sequences
 * on every platform. */
typedef struct size_source {
    uint64_t state;
    uint32_t low, high;
} size_source;

static size_source random_sizes(uint32_t key, uint32_t low, uint32_t high)
{
    size_source s;
    s.state = key * 0x9E3779B97F4A7C15ull + 1;
    s.low = low;
    s.high = high;
    return s;
}

static uint32_t next_size(size_source *s)
{
    s->state = s->state * 6364136223846793005ull + 1442695040888963407ull;
    /* The upper bits are used because the low bits of such a generator repeat after short periods.
       The range is computed in 64 bits, so low 0 with high 0xFFFFFFFF would not wrap to a division
       by 0. For 1 to 3000 the remainder is 0 to 2999, and adding low gives the size. */
    return s->low + (uint32_t)((s->state >> 33) % ((uint64_t)s->high - s->low + 1));
}

/* Starts out all zero; count and room are in samples, not bytes. The buffer belongs to whoever
   declared the sink and is released with free. */
typedef struct pcm_sink {
    int16_t *samples;
    size_t count;
    size_t room;
    int calls; /* get_audio_samples calls, flushes included */
} pcm_sink;

static void sink_append(pcm_sink *sink, const int16_t *samples, size_t count)
{
    /* Calls that store nothing are common, and the buffer may still be NULL then. */
    if (count == 0)
        return;
    if (sink->count + count > sink->room) {
        size_t room = sink->room ? sink->room : 65536;
        /* Doubling keeps the number of reallocations low: 112896 samples fit after one step from
           65536 to 131072. */
        while (room < sink->count + count)
            room *= 2;
        int16_t *grown = (int16_t *)realloc(sink->samples, room * sizeof *grown);
        if (grown == NULL) {
            fputs("out of memory\n", stderr);
            exit(1);
        }
        sink->samples = grown;
        sink->room = room;
    }
    memcpy(sink->samples + sink->count, samples, count * sizeof *samples);
    sink->count += count;
}

/* The union gives the byte view the alignment of int16_t, so the same storage can be handed to the
   decoder as samples and checked byte by byte. The guard fits behind even the largest capacity:
   6000 + 16 bytes of 6018. */
static union {
    int16_t samples[(max_capacity_bytes + guard_bytes) / 2 + 1];
    unsigned char bytes[max_capacity_bytes + guard_bytes + 2];
} pcm_buffer;

/* One get_audio_samples call into a buffer of `capacity` bytes; checks that
 * nothing beyond the stored bytes was touched. Returns the bytes stored. */
static uint32_t decode_call(const entry_points *api, audio_stream *s, pcm_sink *sink, uint32_t capacity,
                            const uint8_t *bytes, uint32_t count, int32_t *consumed)
{
    /* Goes in as the capacity in bytes and comes back as the number of bytes stored. */
    uint32_t stored = capacity;
    uint32_t i;
    memset(pcm_buffer.bytes, 0xA5, capacity + guard_bytes);
    *consumed = api->get_audio_samples(s, pcm_buffer.samples, &stored, bytes, count);
    ++sink->calls;
    /* Checked first, since a count above the capacity would make the append below read past the
       valid PCM. An odd count would split a sample. Returning 0 makes the call look like one that
       stored nothing. */
    if (stored > capacity || stored % 2 != 0) {
        host_fail("%u PCM bytes stored into a buffer of %u", stored, capacity);
        return 0;
    }
    /* Begins at the stored count, not at the capacity, so unused room must be untouched too: with
       capacity 4501 and 4500 stored, bytes 4500 to 4516 are checked. */
    for (i = stored; i < capacity + guard_bytes; ++i) {
        if (pcm_buffer.bytes[i] != 0xA5) {
            host_fail("byte %u of the PCM buffer written, %u stored", i, stored);
            break;
        }
    }
    sink_append(sink, pcm_buffer.samples, stored / 2);
    return stored;
}

/* init_audio_decoder looks at the first sync candidate only; on a refusal
 * try again from the next byte that may begin a header. */
static int start(const entry_points *api, audio_stream *s, const uint8_t *stream, size_t size)
{
    size_t from = 0;
    while (from < size) {
        const size_t n = size - from < init_piece_bytes ? size - from : init_piece_bytes;
        if (api->init_audio_decoder(s, stream + from, (uint32_t)n) == 0)
            return 1;
        /* Steps at least one byte, so a refused 0xFF is not offered again. The accepted offset is
           not passed on: decode_pieces offers the stream from byte 0. */
        do
            ++from;
        while (from < size && stream[from] != 0xFF);
    }
    return 0;
}

/* Pushes the stream in random pieces, passing the unconsumed rest again,
 * into random capacities, then flushes until no PCM comes. */
static void decode_pieces(const entry_points *api, audio_stream *s, const uint8_t *stream, size_t size, uint32_t key,
                          pcm_sink *sink)
{
    size_source pieces = random_sizes(key, 1, max_piece_bytes);
    /* A separate sequence with its own key: the first stream uses keys 1 and 101 in its first
       pass, 1001 and 1101 after the reset. Capacities may be 0 or 1, too small for a sample. */
    size_source capacities = random_sizes(key + 100, 0, max_capacity_bytes);
    size_t pos = 0, available = 0;
    int idle = 0;
    for (;;) {
        uint32_t capacity, stored;
        int32_t consumed;
        if (available < size) {
            /* available is the end of the bytes handed out so far and pos the end of those
               consumed. The offer is the span between them, so it can grow beyond one piece while
               the decoder leaves bytes behind. */
            available += next_size(&pieces);
            if (available > size)
                available = size;
        }
        capacity = next_size(&capacities);
        stored = decode_call(api, s, sink, capacity, stream + pos, (uint32_t)(available - pos), &consumed);
        /* The sign is tested first, because a negative count cast to size_t would turn into a huge
           one. */
        if (consumed < 0 || (size_t)consumed > available - pos) {
            host_fail("%d bytes consumed of %u offered", consumed, (unsigned)(available - pos));
            return;
        }
        pos += (size_t)consumed;
        if (consumed == 0 && stored == 0) {
            /* Without room for a sample, a call that does nothing proves nothing. Only with the
               whole stream offered and 2 bytes or more of room does it mean that the decoder is
               done with the input. */
            if (available == size && capacity >= 2)
                break;
            if (++idle > max_idle_calls) {
                host_fail("no progress at byte %u", (unsigned)pos);
                return;
            }
        } else {
            idle = 0;
        }
    }
    if (pos != size)
        host_fail("%u of %u bytes consumed before the flushes", (unsigned)pos, (unsigned)size);
    for (idle = 0;;) {
        const uint32_t capacity = next_size(&capacities);
        int32_t left;
        if (decode_call(api, s, sink, capacity, NULL, 0, &left) == 0 && capacity >= 2)
            break;
        /* Unlike the count above, this one is not cleared by progress, so it limits the total
           number of flushes. */
        if (++idle > max_idle_calls) {
            host_fail("flushes never end");
            return;
        }
    }
}

/* A host allocator for open_VADIdu_Audio_stream_ex, which counts its use. */
static struct {
    int asked_malloc, asked_free;
    int allocations, releases;
    void *block;
} host_heap;

static void *RO3DIZOREV_CALL host_allocate(uint32_t byte_count)
{
    ++host_heap.allocations;
    host_heap.block = malloc(byte_count);
    return host_heap.block;
}

static void RO3DIZOREV_CALL host_release(void *block)
{
    ++host_heap.releases;
    /* Only the latest block is remembered, which is enough because decode_stream expects exactly
       one allocation. */
    if (block != host_heap.block)
        host_fail("the decoder released a block it did not allocate");
    free(block);
}

static audio_function RO3DIZOREV_CALL host_lookup(const char *name)
{
    if (strcmp(name, "malloc") == 0) {
        ++host_heap.asked_malloc;
        return (audio_function)host_allocate;
    }
    if (strcmp(name, "free") == 0) {
        ++host_heap.asked_free;
        return (audio_function)host_release;
    }
    return NULL;
}

static audio_stream *create(const entry_points *api, int creation)
{
    switch (creation) {
    case 0:
        return api->open_VADIdu_Audio_stream();
    case 1:
        return api->new_audio_decoder();
    default:
        /* Cleared before opening, so that the counts checked in decode_stream belong to this
           decoder alone. */
        memset(&host_heap, 0, sizeof host_heap);
        return api->open_VADIdu_Audio_stream_ex(host_lookup, NULL, NULL);
    }
}

/* Returns a block the caller frees, or NULL when the file cannot be opened or memory runs out. An
   empty file gives a block with size 0, not NULL. */
static unsigned char *read_whole_file(const char *path, size_t *size)
{
    FILE *f = fopen(path, "rb");
    unsigned char *bytes = NULL;
    size_t room = 0;
    *size = 0;
    if (f == NULL)
        return NULL;
    for (;;) {
        size_t n;
        /* Growing a full buffer before the read keeps the requested length above 0, so a result of
           0 cannot come from a lack of room. */
        if (*size == room) {
            unsigned char *grown;
            room = room ? room * 2 : 65536;
            grown = (unsigned char *)realloc(bytes, room);
            if (grown == NULL) {
                free(bytes);
                fclose(f);
                return NULL;
            }
            bytes = grown;
        }
        n = fread(bytes + *size, 1, room - *size, f);
        if (n == 0)
            break;
        *size += n;
    }
    fclose(f);
    return bytes;
}

static void write_pcm(const char *path, const pcm_sink *sink)
{
    FILE *f = fopen(path, "wb");
    if (f == NULL || fwrite(sink->samples, sizeof *sink->samples, sink->count, f) != sink->count)
        host_fail("cannot write %s", path);
    /* Buffered output may reach the disk only on closing, so a full disk can show up here first. */
    if (f != NULL && fclose(f) != 0)
        host_fail("cannot write %s", path);
}

/* The decoder's counts after both passes over a clean stream of `frames`
 * frames: each frame output once a pass, none muted (counts survive the
 * reset). A record of 16 bytes gets the size, the reserved word and
 * frames_output only. Returns the frames counted. */
static uint64_t check_counts(const entry_points *api, audio_stream *s, const char *name, uint64_t frames)
{
    audio_statistics full, part;
    memset(&full, 0xA5, sizeof full);
    full.size = sizeof full;
    if (api->get_audio_statistics(s, &full) != (int32_t)sizeof full || full.size != sizeof full || full.reserved != 0)
        host_fail("%s: get_audio_statistics did not fill a full record", name);
    else if (full.frames_output != 2 * frames || full.frames_muted != 0 || full.crc_failures != 0 ||
             full.refused_headers != 0 || full.overlong_frames != 0)
        host_fail("%s: counted %u frames output, %u muted (%u CRC, %u refused, %u over-long), not %u and none", name,
                  (unsigned)full.frames_output, (unsigned)full.frames_muted, (unsigned)full.crc_failures,
                  (unsigned)full.refused_headers, (unsigned)full.overlong_frames, (unsigned)(2 * frames));
    memset(&part, 0xA5, sizeof part);
    part.size = 16;
    if (api->get_audio_statistics(s, &part) != 16 || part.size != 16 || part.frames_output != full.frames_output ||
        part.frames_muted != 0xA5A5A5A5A5A5A5A5ull || part.overlong_frames != 0xA5A5A5A5A5A5A5A5ull)
        host_fail("%s: a record of 16 bytes was not filled to its end and no further", name);
    if (api->get_audio_statistics(s, NULL) != 0)
        host_fail("%s: get_audio_statistics did not refuse a null record", name);
    return full.frames_output;
}

/* What the LSF streams must show in the header record once started. */
typedef struct lsf_format {
    int sample_rate;
    int mode;           /* 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel */
    int bitrate;        /* kbit/s */
    int protection_bit; /* 0: a CRC word follows each header */
    int padded;         /* some frames carry the padding slot */
} lsf_format;

/* How decode_stream lets a decoder accept MPEG-2 at low sampling
 * frequencies. */
enum lsf_switch { lsf_off, lsf_by_function, lsf_by_control };

static void switch_lsf(const entry_points *api, audio_stream *s, enum lsf_switch how, int accept, const char *name)
{
    uint32_t value = accept ? 1u : 0u;
    int32_t result = 0;
    if (how == lsf_by_function)
        result = api->enable_audio_lsf(s, accept);
    else if (how == lsf_by_control)
        result = ((const audio_interface *)s)->control(s, 0, AUDIO_CTL_ACCEPT_LSF, &value, AUDIO_CTL_ACCEPT_LSF_SIZE);
    if (result != 0)
        host_fail("%s: switching LSF %s gave %d, not 0", name, accept ? "on" : "off", (int)result);
}

/* One stream's case: its name, the key of its random sizes, the samples it
 * decodes to (all channels), and for an LSF stream how it is switched on and
 * what its header record must show. */
typedef struct stream_case {
    const char *name;
    uint32_t key;
    size_t samples;
    enum lsf_switch lsf;
    const lsf_format *format;
} stream_case;

static void check_lsf_header(const audio_header *h, const stream_case *c)
{
    const lsf_format *f = c->format;
    if (h->id != 0 || h->layer != 2 || h->sample_rate != f->sample_rate || h->mode != f->mode ||
        h->channels != (f->mode == 3 ? 1 : 2) || h->bitrate != f->bitrate || h->protection_bit != f->protection_bit ||
        h->samples_per_frame != 1152 || h->sblimit != 30 || h->output_ready != 1)
        host_fail("%s: header record id %d, layer %d, %d Hz, mode %d, channels %d, %d kbit/s, protection bit %d, "
                  "%d samples per frame, sblimit %d, output ready %d",
                  c->name, (int)h->id, (int)h->layer, (int)h->sample_rate, (int)h->mode, (int)h->channels,
                  (int)h->bitrate, (int)h->protection_bit, (int)h->samples_per_frame, (int)h->sblimit,
                  (int)h->output_ready);
}

/* Decodes one stream twice through one decoder, with reset_audio_decoder
 * between the passes, which must give the same PCM. */
static void decode_stream(const entry_points *api, int creation, const stream_case *c, const uint8_t *stream,
                          size_t size, const char *out_dir)
{
    const char *name = c->name;
    char path[1024];
    pcm_sink first = {NULL, 0, 0, 0}, second = {NULL, 0, 0, 0};
    const audio_header *header;
    uint64_t counted = 0;
    audio_stream *s = create(api, creation);
    if (s == NULL) {
        host_fail("%s: creation %d failed", name, creation);
        return;
    }
    /* The object begins with its interface block. */
    if (((const audio_interface *)s)->owner != s)
        host_fail("%s: the interface block does not name its decoder", name);
    ((const audio_interface *)s)->noop();

    header = api->get_audio_header(s);
    if (c->lsf != lsf_off)
        switch_lsf(api, s, c->lsf, 1, name);
    if (!start(api, s, stream, size)) {
        host_fail("%s: no header accepted", name);
    } else {
        if ((api->get_audio_state(s) & 1) == 0)
            host_fail("%s: state bit 0 clear after a successful start", name);
        if (c->format != NULL)
            check_lsf_header(header, c);
        decode_pieces(api, s, stream, size, c->key, &first);
        if (api->reset_audio_decoder(s) != 0)
            host_fail("%s: reset_audio_decoder did not return 0", name);
        decode_pieces(api, s, stream, size, c->key + 1000, &second);
        counted = check_counts(api, s, name, first.count / ((size_t)header->channels * header->samples_per_frame));
    }
    if (api->get_audio_header(s) != header)
        host_fail("%s: the header record moved", name);
    if (first.count != c->samples)
        host_fail("%s: %u samples decoded, %u expected", name, (unsigned)first.count, (unsigned)c->samples);
    if (second.count != first.count ||
        (first.count != 0 && memcmp(second.samples, first.samples, first.count * sizeof *first.samples) != 0))
        host_fail("%s: decoding again after a reset gives other PCM", name);
    if (c->format != NULL)
        printf("%s: id %d, layer %d, %d Hz, mode %d, channels %d, %d kbit/s, sblimit %d, switched on by %s, "
               "%u samples in %d calls, %u frames counted in both passes\n",
               name, (int)header->id, (int)header->layer, (int)header->sample_rate, (int)header->mode,
               (int)header->channels, (int)header->bitrate, (int)header->sblimit,
               c->lsf == lsf_by_control ? "AUDIO_CTL_ACCEPT_LSF" : "enable_audio_lsf", (unsigned)first.count,
               first.calls, (unsigned)counted);
    else
        printf("%s: layer %d, %d Hz, channels %d, %d kbit/s, %u samples in %d calls, %u frames counted in both "
               "passes\n",
               name, (int)header->layer, (int)header->sample_rate, (int)header->channels, (int)header->bitrate,
               (unsigned)first.count, first.calls, (unsigned)counted);

    if (api->free_audio_decoder(s) != 0)
        host_fail("%s: free_audio_decoder did not return 0", name);
    if (creation == 2 && (host_heap.asked_malloc != 1 || host_heap.asked_free != 1 || host_heap.allocations != 1 ||
                          host_heap.releases != 1))
        host_fail("%s: host allocator asked %d/%d times, used %d/%d times", name, host_heap.asked_malloc,
                  host_heap.asked_free, host_heap.allocations, host_heap.releases);

    snprintf(path, sizeof path, "%s/%s.pcm", out_dir, name);
    write_pcm(path, &first);
    free(first.samples);
    free(second.samples);
}

int decode_conformance_streams(const entry_points *const *tables, int table_count, const char *conformance_dir,
                               const char *out_dir)
{
    int i, found = 0;
    for (i = 0; i < stream_count; ++i) {
        char path[1024];
        size_t size;
        unsigned char *stream;
        snprintf(path, sizeof path, "%s/%s.bit", conformance_dir, streams[i].name);
        stream = read_whole_file(path, &size);
        if (stream == NULL) {
            if (found)
                host_fail("cannot read %s", path);
            continue;
        }
        ++found;
        {
            const stream_case c = {streams[i].name, (uint32_t)i + 1, streams[i].samples, lsf_off, NULL};
            decode_stream(tables[i % table_count], i % 3, &c, stream, size, out_dir);
        }
        free(stream);
    }
    if (found == 0) {
        printf("no conformance streams in %s\n", conformance_dir);
        return 77;
    }
    if (found != stream_count)
        host_fail("%d of %d conformance streams found", found, stream_count);
    return host_failures() ? 1 : 0;
}

/* The LSF Layer II streams the test stage makes with twolame, and how each
 * is switched on: the third through the control slot, the others through
 * enable_audio_lsf of the table the stream is decoded with. */
static const struct {
    const char *name;
    lsf_format format;
    enum lsf_switch lsf;
} lsf_streams[] = {
    {"lsf-16000-m-32", {16000, 3, 32, 1, 0}, lsf_by_function},
    {"lsf-22050-j-64-crc", {22050, 1, 64, 0, 0}, lsf_by_function},
    {"lsf-24000-s-96", {24000, 0, 96, 1, 0}, lsf_by_control},
    {"lsf-22050-d-80-pad", {22050, 2, 80, 1, 1}, lsf_by_function},
};
enum { lsf_stream_count = sizeof lsf_streams / sizeof lsf_streams[0] };

/* The length of the LSF Layer II frame whose header is at p, its padding
 * slot included (*padding says whether it has one); 0 where no such header
 * is there: sync, ID 0, Layer II, a listed bitrate and rate. */
static size_t lsf_frame_bytes(const uint8_t *p, size_t rest, int *padding)
{
    static const int kbits[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int rates[3] = {22050, 24000, 16000};
    uint32_t w;
    unsigned bitrate_index, rate_index;
    if (rest < 4)
        return 0;
    w = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    bitrate_index = (w >> 12) & 15;
    rate_index = (w >> 10) & 3;
    *padding = (int)((w >> 9) & 1);
    if ((w >> 19) != 0x1FFE || ((w >> 17) & 3) != 2 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3)
        return 0;
    return (size_t)144 * 1000 * kbits[bitrate_index] / rates[rate_index] + (size_t)*padding;
}

/* The frames of an LSF Layer II file, walked from header to header: their
 * count, and whether any has the padding slot; 0 frames where the walk does
 * not end exactly at the end of the file. */
static size_t lsf_frames(const uint8_t *stream, size_t size, int *padded)
{
    size_t pos = 0, frames = 0, length;
    int padding;
    *padded = 0;
    while (pos < size && (length = lsf_frame_bytes(stream + pos, size - pos, &padding)) != 0) {
        pos += length;
        *padded |= padding;
        ++frames;
    }
    return pos == size ? frames : 0;
}

/* For a decoder not switched on: every frame header of the stream is
 * refused by init_audio_decoder, and the whole stream offered to
 * get_audio_samples, and flushes after it, give no PCM. (The frames' audio
 * bytes may hold words that look like MPEG-1 headers, which are accepted;
 * only the real headers are offered to init_audio_decoder.) */
static void expect_refusal(const entry_points *api, audio_stream *s, const char *name, const char *how,
                           const uint8_t *stream, size_t size)
{
    size_t pos = 0, length;
    int calls, padding;
    uint32_t stored_total = 0;
    while (pos < size && (length = lsf_frame_bytes(stream + pos, size - pos, &padding)) != 0) {
        const size_t n = size - pos < init_piece_bytes ? size - pos : init_piece_bytes;
        if (api->init_audio_decoder(s, stream + pos, (uint32_t)n) != 1) {
            host_fail("%s: the header at byte %u was accepted %s", name, (unsigned)pos, how);
            break;
        }
        pos += length;
    }
    for (pos = 0, calls = 0; calls < 4 && pos < size; ++calls) {
        uint32_t stored = sizeof pcm_buffer.samples - 2 * sizeof pcm_buffer.samples[0];
        const int32_t consumed = api->get_audio_samples(s, pcm_buffer.samples, &stored, stream + pos,
                                                        (uint32_t)(size - pos));
        stored_total += stored;
        if (consumed <= 0 || (size_t)consumed > size - pos)
            break;
        pos += (size_t)consumed;
    }
    for (calls = 0; calls < 4; ++calls) {
        uint32_t stored = sizeof pcm_buffer.samples - 2 * sizeof pcm_buffer.samples[0];
        api->get_audio_samples(s, pcm_buffer.samples, &stored, NULL, 0);
        stored_total += stored;
    }
    if (stored_total != 0)
        host_fail("%s: %u PCM bytes %s", name, (unsigned)stored_total, how);
}

int decode_lsf_streams(const entry_points *const *tables, int table_count, const char *lsf_dir, const char *out_dir)
{
    int i;
    for (i = 0; i < lsf_stream_count; ++i) {
        const entry_points *api = tables[i % table_count];
        const char *name = lsf_streams[i].name;
        char path[1024];
        size_t size, frames;
        int padded;
        unsigned char *stream;
        audio_stream *s;
        snprintf(path, sizeof path, "%s/%s.mp2", lsf_dir, name);
        stream = read_whole_file(path, &size);
        if (stream == NULL) {
            host_fail("cannot read %s", path);
            continue;
        }
        frames = lsf_frames(stream, size, &padded);
        if (frames == 0)
            host_fail("%s: not a stream of LSF Layer II frames", name);
        if (padded != lsf_streams[i].format.padded)
            host_fail("%s: %s padded frames", name, padded ? "has" : "has no");

        /* Refused by a new decoder, and by one switched on and off again. */
        s = api->open_VADIdu_Audio_stream();
        if (s == NULL) {
            host_fail("%s: no decoder", name);
        } else {
            expect_refusal(api, s, name, "without the switch", stream, size);
            api->free_audio_decoder(s);
        }
        s = api->open_VADIdu_Audio_stream();
        if (s == NULL) {
            host_fail("%s: no decoder", name);
        } else {
            switch_lsf(api, s, lsf_streams[i].lsf, 1, name);
            switch_lsf(api, s, lsf_streams[i].lsf, 0, name);
            expect_refusal(api, s, name, "with the switch turned off again", stream, size);
            api->free_audio_decoder(s);
        }
        printf("%s: %u frames, refused without the switch and with it turned off again\n", name, (unsigned)frames);

        {
            const stream_case c = {name, (uint32_t)i + 501, frames * 1152 * (lsf_streams[i].format.mode == 3 ? 1 : 2),
                                   lsf_streams[i].lsf, &lsf_streams[i].format};
            decode_stream(api, i % 3, &c, stream, size, out_dir);
        }
        free(stream);
    }
    return host_failures() ? 1 : 0;
}

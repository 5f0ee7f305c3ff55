/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * ro3dizorevdec: a GstAudioDecoder over the ro3dizorev library, for MPEG-1
 * audio Layer I and Layer II and the same layers of MPEG-2 at the low
 * sampling frequencies (16000, 22050 and 24000 Hz), which every decoder it
 * creates is asked to accept. A host of the shared library like the
 * command-line decoder: it uses the public header only.
 *
 * Data flow. Input bytes are appended to a held area; the decoder is started
 * on the first header (init_audio_decoder, tried at every byte that may begin
 * one), then get_audio_samples takes the held bytes, and what it does not
 * consume is passed again with the next buffer. The library keeps one frame
 * until the next header confirms it, so PCM comes out one input frame late;
 * the base class keeps the input frames pending and each finish_frame names
 * how many of them the pushed PCM stands for (one per library frame on
 * framed input), so output timestamps are those of the input frame each
 * frame of PCM came from. At the end of the stream (drain) the decoder is
 * flushed with a null byte pointer until no PCM comes; flushes, seeks and
 * discontinuities reset it.
 *
 * Muted frames. The library decodes as silence a frame whose CRC check
 * fails, a header word that does not belong to the stream, and a frame whose
 * allocations ask for more bits than it has, and counts each by its cause
 * (get_audio_statistics). Every frame is decoded once, by the one decoder:
 * after each run of decode calls the element reads the decoder's counts,
 * adds those of the decoders it released since it started (new caps make a
 * new one), and keeps the sums for its properties and warnings. The counts
 * survive the decoder's resets, so flushes and discontinuities lose none.
 */
#include <string.h>

#include <gst/audio/audio.h>
#include <gst/audio/gstaudiodecoder.h>
#include <gst/gst.h>

#include "ro3dizorev.h"

#define PACKAGE "ro3dizorev"
#ifndef RO3DIZOREV_VERSION
#define RO3DIZOREV_VERSION "1.0.0"
#endif

GST_DEBUG_CATEGORY_STATIC(ro3dizorevdec_debug);
#define GST_CAT_DEFAULT ro3dizorevdec_debug

/* Room for the PCM of one call: several frames of 1152 stereo samples. */
#define PCM_CHUNK_BYTES (8 * 1152 * 2 * 2)
/* Bytes offered to one init_audio_decoder attempt. */
#define START_WINDOW 8192
/* Bytes kept while no header has been accepted. */
#define START_HOLD 65536
/* Bound on the bytes the decoder has been offered but not taken. */
#define HELD_LIMIT (1024 * 1024)
/* Bound on decode calls without progress, and on flushes. */
#define MAX_CALLS 100000

typedef struct _Ro3dizorevDec {
    GstAudioDecoder parent;

    audio_stream *stream;   /* the decoder of the pipeline */
    gboolean started;       /* init_audio_decoder accepted a header */
    gboolean framed;        /* input buffers are whole frames */
    gboolean output_set;
    GByteArray *held;       /* input bytes not yet consumed by the library */
    GByteArray *pcm;        /* PCM not yet pushed (less than a frame) */
    int16_t *scratch;       /* PCM_CHUNK_BYTES */
    guint pending;          /* input frames given to the library, not yet finished */

    gint rate;
    gint channels;
    guint frame_pcm_bytes;

    /* The library's counts since start: `released` those of the decoders
     * released since, `counts` those plus the present decoder's; `counts`
     * under the object lock. */
    audio_statistics released;
    audio_statistics counts;
    guint64 frames_out;          /* library frames pushed */
    guint64 warned_at;           /* frames_out when the last warning was posted */
    guint64 muted_at_warning;    /* muted count in that warning */
    gboolean warned;
} Ro3dizorevDec;

typedef struct _Ro3dizorevDecClass {
    GstAudioDecoderClass parent_class;
} Ro3dizorevDecClass;

GType ro3dizorev_dec_get_type(void);
#define RO3DIZOREV_TYPE_DEC (ro3dizorev_dec_get_type())
#define RO3DIZOREV_DEC(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), RO3DIZOREV_TYPE_DEC, Ro3dizorevDec))

G_DEFINE_TYPE(Ro3dizorevDec, ro3dizorev_dec, GST_TYPE_AUDIO_DECODER)

enum { PROP_0, PROP_CRC_ERRORS, PROP_MUTED_FRAMES };

/* The rates of MPEG-1 and of MPEG-2 at low sampling frequencies: those of
 * MPEG 2.5 (8000, 11025 and 12000 Hz) are left out, so that autoplugging
 * looks elsewhere for such streams, and caps must name their rate, as
 * mpegaudioparse's always do. mpegaudioversion is not named, for caps that
 * do not carry it: refusal() reads it where they do. */
static GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/mpeg, mpegversion = (int) 1, layer = (int) [ 1, 2 ], "
                    "rate = (int) { 16000, 22050, 24000, 32000, 44100, 48000 }"));

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, layout = (string) interleaved, "
                    "rate = (int) { 16000, 22050, 24000, 32000, 44100, 48000 }, channels = (int) [ 1, 2 ]"));

/* ---- caps checks ---- */

/* What the element decodes, for messages. */
#define DECODED_KINDS "MPEG-1 and MPEG-2 low-sampling-frequency Layer I and II only"

static gboolean is_mpeg1_rate(gint rate)
{
    return rate == 32000 || rate == 44100 || rate == 48000;
}

static gboolean is_lsf_rate(gint rate)
{
    return rate == 16000 || rate == 22050 || rate == 24000;
}

static gboolean is_mpeg25_rate(gint rate)
{
    return rate == 8000 || rate == 11025 || rate == 12000;
}

/* NULL when the caps describe a stream this element decodes, else why not.
 * mpegaudioversion is 1 for MPEG-1, 2 for MPEG-2 at low sampling
 * frequencies and 3 for MPEG 2.5; without it the rate tells them apart. */
static gchar *refusal(const GstStructure *s)
{
    gint layer = 0, version = 0, rate = 0;
    gboolean has_rate;
    if (!gst_structure_has_name(s, "audio/mpeg"))
        return g_strdup_printf("%s is not MPEG audio", gst_structure_get_name(s));
    if (gst_structure_get_int(s, "layer", &layer) && layer == 3)
        return g_strdup("MPEG audio Layer III is not decoded by ro3dizorevdec (" DECODED_KINDS ")");
    has_rate = gst_structure_get_int(s, "rate", &rate);
    gst_structure_get_int(s, "mpegaudioversion", &version);
    if (version == 3 || (version == 0 && has_rate && is_mpeg25_rate(rate))) {
        if (has_rate)
            return g_strdup_printf("MPEG 2.5 audio (%d Hz) is not decoded by ro3dizorevdec (" DECODED_KINDS ")", rate);
        return g_strdup("MPEG 2.5 audio is not decoded by ro3dizorevdec (" DECODED_KINDS ")");
    }
    if (version != 0 && version != 1 && version != 2)
        return g_strdup_printf("MPEG audio version %d is not decoded by ro3dizorevdec (" DECODED_KINDS ")", version);
    if (has_rate) {
        /* The rates of the version named, or of either decoded one. */
        const gboolean decoded_rate = version == 1   ? is_mpeg1_rate(rate)
                                      : version == 2 ? is_lsf_rate(rate)
                                                     : is_mpeg1_rate(rate) || is_lsf_rate(rate);
        if (!decoded_rate && version == 0)
            return g_strdup_printf("MPEG audio at %d Hz is not decoded by ro3dizorevdec (" DECODED_KINDS ")", rate);
        if (!decoded_rate)
            return g_strdup_printf("MPEG-%d audio at %d Hz is not decoded by ro3dizorevdec (" DECODED_KINDS ")",
                                   version, rate);
    }
    return NULL;
}

/* Refuses, with a message that says why, caps of a kind the element does not
 * decode: the template already leaves Layer III and the rates of MPEG 2.5
 * out, and this answers the caps of such a stream with a clear error instead
 * of a bare negotiation failure. */
static gboolean ro3dizorev_dec_sink_query(GstAudioDecoder *dec, GstQuery *query)
{
    if (GST_QUERY_TYPE(query) == GST_QUERY_ACCEPT_CAPS) {
        GstCaps *caps = NULL;
        gst_query_parse_accept_caps(query, &caps);
        if (caps && gst_caps_is_fixed(caps)) {
            gchar *why = refusal(gst_caps_get_structure(caps, 0));
            if (why) {
                GST_ELEMENT_ERROR(dec, STREAM, CODEC_NOT_FOUND, ("%s", why), ("caps %" GST_PTR_FORMAT, (void *)caps));
                g_free(why);
                gst_query_set_accept_caps_result(query, FALSE);
                return TRUE;
            }
        }
    }
    return GST_AUDIO_DECODER_CLASS(ro3dizorev_dec_parent_class)->sink_query(dec, query);
}

/* ---- counts of muted frames ---- */

/* Reads the decoder's counts into self->counts, on top of those of the
 * decoders released before it. */
static void read_counts(Ro3dizorevDec *self)
{
    audio_statistics now;
    memset(&now, 0, sizeof now);
    now.size = sizeof now;
    if (self->stream)
        get_audio_statistics(self->stream, &now);
    GST_OBJECT_LOCK(self);
    self->counts.frames_output = self->released.frames_output + now.frames_output;
    self->counts.frames_muted = self->released.frames_muted + now.frames_muted;
    self->counts.crc_failures = self->released.crc_failures + now.crc_failures;
    self->counts.refused_headers = self->released.refused_headers + now.refused_headers;
    self->counts.overlong_frames = self->released.overlong_frames + now.overlong_frames;
    GST_OBJECT_UNLOCK(self);
}

static void clear_counts(Ro3dizorevDec *self)
{
    GST_OBJECT_LOCK(self);
    memset(&self->released, 0, sizeof self->released);
    memset(&self->counts, 0, sizeof self->counts);
    GST_OBJECT_UNLOCK(self);
}

/* ---- the decoder object ---- */

/* Releases the decoder; its counts stay in the element's. */
static void release_decoder(Ro3dizorevDec *self)
{
    if (self->stream) {
        read_counts(self);
        self->released = self->counts;
        free_audio_decoder(self->stream);
    }
    self->stream = NULL;
    self->started = FALSE;
}

/* A new decoder, asked before its first header to accept MPEG-2 at low
 * sampling frequencies as well, so that unframed input without caps that
 * say which version it is decodes too. */
static gboolean open_decoder(Ro3dizorevDec *self)
{
    release_decoder(self);
    self->stream = new_audio_decoder();
    if (self->stream)
        enable_audio_lsf(self->stream, 1);
    return self->stream != NULL;
}

static void forget_input(Ro3dizorevDec *self)
{
    g_byte_array_set_size(self->held, 0);
    g_byte_array_set_size(self->pcm, 0);
    self->pending = 0;
}

/* ---- warnings ---- */

/* Posts a warning for new muted frames, at most one per second of audio;
 * `now` posts what is new at once (the end of a stream). Runs on the
 * streaming thread, the only one that changes the counts. */
static void maybe_warn(Ro3dizorevDec *self, gboolean now)
{
    const guint64 muted = self->counts.frames_muted;
    guint64 per_second;
    if (muted == self->muted_at_warning || self->frame_pcm_bytes == 0 || self->channels == 0)
        return;
    per_second = (guint64)self->rate * 2u * (guint)self->channels / self->frame_pcm_bytes + 1u;
    if (!now && self->warned && self->frames_out < self->warned_at + per_second)
        return;
    GST_ELEMENT_WARNING(self, STREAM, DECODE, ("%" G_GUINT64_FORMAT " damaged MPEG audio frames decoded as silence",
                                               muted),
                        ("crc-errors %" G_GUINT64_FORMAT ", refused header words %" G_GUINT64_FORMAT
                         ", over-long frames %" G_GUINT64_FORMAT ", after %" G_GUINT64_FORMAT " frames",
                         self->counts.crc_failures, self->counts.refused_headers, self->counts.overlong_frames,
                         self->frames_out));
    g_object_notify(G_OBJECT(self), "muted-frames");
    self->warned = TRUE;
    self->warned_at = self->frames_out;
    self->muted_at_warning = muted;
}

/* ---- output ---- */

static gboolean set_output(Ro3dizorevDec *self)
{
    const audio_header *h = get_audio_header(self->stream);
    GstAudioInfo info;
    if (!h->output_ready) {
        GST_ELEMENT_ERROR(self, STREAM, CODEC_NOT_FOUND,
                          ("MPEG audio Layer %d is not decoded by ro3dizorevdec (" DECODED_KINDS ")", h->layer),
                          (NULL));
        return FALSE;
    }
    self->rate = h->sample_rate;
    self->channels = h->channels;
    self->frame_pcm_bytes = (guint)(h->samples_per_frame * h->bytes_per_sample_frame);
    gst_audio_info_init(&info);
    gst_audio_info_set_format(&info, GST_AUDIO_FORMAT_S16LE, self->rate, self->channels, NULL);
    if (!gst_audio_decoder_set_output_format(GST_AUDIO_DECODER(self), &info))
        return FALSE;
    self->output_set = TRUE;
    return TRUE;
}

/* Pushes the whole frames of PCM collected, naming the input frames they
 * stand for: one each on framed input, all pending ones otherwise. */
static GstFlowReturn push_pcm(Ro3dizorevDec *self, gboolean end)
{
    GstAudioDecoder *dec = GST_AUDIO_DECODER(self);
    guint frames, bytes;
    gint n;
    GstBuffer *out;
    GstFlowReturn ret;
    if (self->frame_pcm_bytes == 0)
        return GST_FLOW_OK;
    frames = self->pcm->len / self->frame_pcm_bytes;
    bytes = end ? self->pcm->len - self->pcm->len % 2u : frames * self->frame_pcm_bytes;
    if (bytes == 0)
        return GST_FLOW_OK;
    if (!self->framed)
        n = (gint)self->pending;
    else
        n = (gint)MIN(self->pending, MAX(frames, 1u));
    if (n == 0)
        n = 1; /* PCM beyond the input frames (refused header words) goes with the last one */
    out = gst_audio_decoder_allocate_output_buffer(dec, bytes);
    gst_buffer_fill(out, 0, self->pcm->data, bytes);
    g_byte_array_remove_range(self->pcm, 0, bytes);
    self->frames_out += frames;
    self->pending -= MIN(self->pending, (guint)n);
    maybe_warn(self, end);
    ret = gst_audio_decoder_finish_frame(dec, out, n);
    return ret;
}

/* Runs decode calls on the held bytes (a flush with `flush`) until one makes
 * no progress, collecting the PCM; then reads the counts. */
static void run_decoder(Ro3dizorevDec *self, gboolean flush)
{
    long calls;
    for (calls = 0; calls < MAX_CALLS; ++calls) {
        uint32_t stored = PCM_CHUNK_BYTES;
        int32_t used;
        if (flush)
            used = get_audio_samples(self->stream, self->scratch, &stored, NULL, 0);
        else
            used = get_audio_samples(self->stream, self->scratch, &stored, self->held->data, self->held->len);
        if (stored > 0)
            g_byte_array_append(self->pcm, (const guint8 *)self->scratch, stored);
        if (flush) {
            if (stored == 0)
                break;
            continue;
        }
        if (used > 0)
            g_byte_array_remove_range(self->held, 0, MIN((guint)used, self->held->len));
        if (used <= 0 && stored == 0)
            break;
    }
    if (flush)
        g_byte_array_set_size(self->held, 0);
    read_counts(self);
}

/* Starts the decoder on the first header of the held bytes; the bytes before
 * it are dropped. */
static gboolean try_start(Ro3dizorevDec *self)
{
    guint from = 0;
    while (from < self->held->len) {
        const guint n = MIN(self->held->len - from, START_WINDOW);
        const guint8 *next;
        if (init_audio_decoder(self->stream, self->held->data + from, n) == 0) {
            g_byte_array_remove_range(self->held, 0, from);
            self->started = TRUE;
            return TRUE;
        }
        next = memchr(self->held->data + from + 1, 0xFF, self->held->len - from - 1);
        from = next ? (guint)(next - self->held->data) : self->held->len;
    }
    /* A header may be refused only for want of the bytes after it (a free
     * format frame is measured up to the next header): the bytes are tried
     * again with the next buffer, the newest START_HOLD of them. */
    if (self->held->len > START_HOLD)
        g_byte_array_remove_range(self->held, 0, self->held->len - START_HOLD);
    return FALSE;
}

/* Ends the decoder's stream: flushes, pushes what comes and finishes the
 * input frames left; the decoder then starts afresh. */
static GstFlowReturn drain(Ro3dizorevDec *self)
{
    GstFlowReturn ret = GST_FLOW_OK;
    if (self->started) {
        run_decoder(self, TRUE);
        ret = push_pcm(self, TRUE);
        reset_audio_decoder(self->stream);
    }
    if (self->pending > 0) {
        const GstFlowReturn r = gst_audio_decoder_finish_frame(GST_AUDIO_DECODER(self), NULL, (gint)self->pending);
        if (ret == GST_FLOW_OK)
            ret = r;
    }
    forget_input(self);
    return ret;
}

/* ---- GstAudioDecoder ---- */

static gboolean ro3dizorev_dec_start(GstAudioDecoder *dec)
{
    Ro3dizorevDec *self = RO3DIZOREV_DEC(dec);
    if (!open_decoder(self)) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("cannot create a decoder"), (NULL));
        return FALSE;
    }
    forget_input(self);
    self->output_set = FALSE;
    clear_counts(self);
    self->frames_out = self->warned_at = self->muted_at_warning = 0;
    self->warned = FALSE;
    self->framed = FALSE;
    self->frame_pcm_bytes = 0;
    return TRUE;
}

static gboolean ro3dizorev_dec_stop(GstAudioDecoder *dec)
{
    Ro3dizorevDec *self = RO3DIZOREV_DEC(dec);
    release_decoder(self);
    forget_input(self);
    return TRUE;
}

static gboolean ro3dizorev_dec_set_format(GstAudioDecoder *dec, GstCaps *caps)
{
    Ro3dizorevDec *self = RO3DIZOREV_DEC(dec);
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    gchar *why = refusal(s);
    gboolean parsed = FALSE, framed = FALSE;
    if (why) {
        GST_ELEMENT_ERROR(self, STREAM, CODEC_NOT_FOUND, ("%s", why), (NULL));
        g_free(why);
        return FALSE;
    }
    gst_structure_get_boolean(s, "parsed", &parsed);
    gst_structure_get_boolean(s, "framed", &framed);
    if (self->started) {
        /* New caps mid-stream: what is held belongs to the old stream. */
        drain(self);
        if (!open_decoder(self))
            return FALSE;
        self->output_set = FALSE;
    }
    self->framed = parsed || framed;
    return TRUE;
}

static GstFlowReturn ro3dizorev_dec_handle_frame(GstAudioDecoder *dec, GstBuffer *buffer)
{
    Ro3dizorevDec *self = RO3DIZOREV_DEC(dec);
    GstMapInfo map;
    if (!buffer)
        return drain(self);
    if (GST_BUFFER_IS_DISCONT(buffer) && self->started && (self->pending > 0 || self->held->len > 0)) {
        /* Bytes are missing: end what came before the gap and start afresh. */
        const GstFlowReturn ret = drain(self);
        if (ret != GST_FLOW_OK)
            return ret;
    }
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_FLOW_ERROR;
    g_byte_array_append(self->held, map.data, (guint)map.size);
    self->pending++;
    if (!self->started && try_start(self)) {
        if (!self->output_set && !set_output(self)) {
            gst_buffer_unmap(buffer, &map);
            return GST_FLOW_NOT_NEGOTIATED;
        }
    }
    gst_buffer_unmap(buffer, &map);
    if (!self->started) {
        /* nothing to decode yet: the buffer is done with, without output */
        self->pending--;
        return gst_audio_decoder_finish_frame(dec, NULL, 1);
    }
    run_decoder(self, FALSE);
    if (self->held->len > HELD_LIMIT) {
        /* The library takes the bytes it is offered as it searches; should
         * it stop taking them, memory stays bounded and decoding goes on
         * afresh from the newest bytes. */
        GST_WARNING_OBJECT(self, "dropping %u bytes the decoder did not take", self->held->len);
        reset_audio_decoder(self->stream);
        g_byte_array_set_size(self->held, 0);
    }
    return push_pcm(self, FALSE);
}

static void ro3dizorev_dec_flush(GstAudioDecoder *dec, gboolean hard)
{
    Ro3dizorevDec *self = RO3DIZOREV_DEC(dec);
    (void)hard;
    if (self->stream && self->started)
        reset_audio_decoder(self->stream);
    forget_input(self);
}

/* ---- GObject ---- */

static void ro3dizorev_dec_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
    Ro3dizorevDec *self = RO3DIZOREV_DEC(object);
    switch (id) {
    case PROP_CRC_ERRORS:
        GST_OBJECT_LOCK(self);
        g_value_set_uint64(value, self->counts.crc_failures);
        GST_OBJECT_UNLOCK(self);
        break;
    case PROP_MUTED_FRAMES:
        GST_OBJECT_LOCK(self);
        g_value_set_uint64(value, self->counts.frames_muted);
        GST_OBJECT_UNLOCK(self);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        break;
    }
}

static void ro3dizorev_dec_finalize(GObject *object)
{
    Ro3dizorevDec *self = RO3DIZOREV_DEC(object);
    release_decoder(self);
    g_byte_array_unref(self->held);
    g_byte_array_unref(self->pcm);
    g_free(self->scratch);
    G_OBJECT_CLASS(ro3dizorev_dec_parent_class)->finalize(object);
}

static void ro3dizorev_dec_class_init(Ro3dizorevDecClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstAudioDecoderClass *dec_class = GST_AUDIO_DECODER_CLASS(klass);

    gobject_class->get_property = ro3dizorev_dec_get_property;
    gobject_class->finalize = ro3dizorev_dec_finalize;
    g_object_class_install_property(
        gobject_class, PROP_CRC_ERRORS,
        g_param_spec_uint64("crc-errors", "CRC errors",
                            "Frames decoded as silence because their CRC check failed, since the element started", 0,
                            G_MAXUINT64, 0, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
    g_object_class_install_property(
        gobject_class, PROP_MUTED_FRAMES,
        g_param_spec_uint64("muted-frames", "Muted frames",
                            "Frames decoded as silence since the element started: CRC failures, header words that do "
                            "not belong to the stream (each a frame of silence), and frames whose allocations ask for "
                            "more bits than the frame has",
                            0, G_MAXUINT64, 0, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));

    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(
        element_class, "ro3dizorev MPEG audio Layer I and II decoder", "Codec/Decoder/Audio",
        "Decodes MPEG-1 audio Layer I and Layer II, and MPEG-2 audio at the low sampling frequencies, to 16-bit PCM",
        "ro3dizorev");

    dec_class->start = GST_DEBUG_FUNCPTR(ro3dizorev_dec_start);
    dec_class->stop = GST_DEBUG_FUNCPTR(ro3dizorev_dec_stop);
    dec_class->set_format = GST_DEBUG_FUNCPTR(ro3dizorev_dec_set_format);
    dec_class->handle_frame = GST_DEBUG_FUNCPTR(ro3dizorev_dec_handle_frame);
    dec_class->flush = GST_DEBUG_FUNCPTR(ro3dizorev_dec_flush);
    dec_class->sink_query = GST_DEBUG_FUNCPTR(ro3dizorev_dec_sink_query);
}

static void ro3dizorev_dec_init(Ro3dizorevDec *self)
{
    self->held = g_byte_array_new();
    self->pcm = g_byte_array_new();
    self->scratch = g_malloc(PCM_CHUNK_BYTES);
    gst_audio_decoder_set_drainable(GST_AUDIO_DECODER(self), TRUE);
    gst_audio_decoder_set_needs_format(GST_AUDIO_DECODER(self), TRUE);
    gst_audio_decoder_set_use_default_pad_acceptcaps(GST_AUDIO_DECODER(self), TRUE);
    GST_PAD_SET_ACCEPT_TEMPLATE(GST_AUDIO_DECODER_SINK_PAD(self));
}

static gboolean plugin_init(GstPlugin *plugin)
{
    GST_DEBUG_CATEGORY_INIT(ro3dizorevdec_debug, "ro3dizorevdec", 0, "ro3dizorev MPEG audio Layer I and II decoder");
    return gst_element_register(plugin, "ro3dizorevdec", GST_RANK_MARGINAL, RO3DIZOREV_TYPE_DEC);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, ro3dizorev, "MPEG-1 and MPEG-2 audio Layer I and II decoder",
                  plugin_init, RO3DIZOREV_VERSION, "BSD", PACKAGE, "ro3dizorev")

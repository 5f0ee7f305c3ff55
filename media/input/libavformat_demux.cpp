// SPDX-License-Identifier: BSD-2-Clause
#include "input/libavformat_demux.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "input/libavformat_functions.h"
#include "input/mp4_sample_tally.h"
#include "refusal.h"

namespace media {

namespace {

// What libavformat reads at a time.
constexpr int read_size = 64 << 10;

// Memory libavformat may take beyond its libraries (about 28 MiB resident,
// nearly all of it pages of shared libraries), so that the tool stays within
// its bound. No block it allocates is larger than `largest_block` (a packet,
// one table of an index), and the index it holds of an MP4 file, about 32
// bytes per sample of every track and up to twice the bytes of the index
// boxes, may reach `index_memory`: with the tables read from the file it
// would hold more, the file is refused before libavformat reads them.
constexpr size_t largest_block = 24 << 20;
constexpr uint64_t index_memory = 28 << 20;
constexpr uint64_t index_bytes_per_sample = 32;

// The last error libavformat logged, for the message when it cannot read a
// file. libavformat logs on the thread that calls it, through one callback
// for the process: each thread that reads a file keeps its own.
thread_local std::string last_logged_error;

void keep_logged_error(void*, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_ERROR)
        return;
    char line[256];
    std::vsnprintf(line, sizeof line, format, arguments);
    last_logged_error = line;
    while (!last_logged_error.empty() && (last_logged_error.back() == '\n' || last_logged_error.back() == '.'))
        last_logged_error.pop_back();
}

std::string error_text(const libavformat_functions& av, int code)
{
    // Most often a size written in the file beyond the largest block.
    if (code == AVERROR(ENOMEM))
        return "it would take a block of more than the " + std::to_string(largest_block >> 20) +
               " MiB that libavformat may allocate at once here";
    if (!last_logged_error.empty())
        return last_logged_error;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av.strerror(code, text, sizeof text);
    return text;
}

// The most recent bytes libavformat has read, by their input offsets, back
// to the last seek.
struct recent_bytes {
    static constexpr size_t capacity = 256 << 10;

    std::vector<uint8_t> ring = std::vector<uint8_t>(capacity);
    uint64_t start = 0;  // the first offset still held
    uint64_t end = 0;    // the offset after the newest byte

    void restart_at(uint64_t offset) { start = end = offset; }

    void add(const uint8_t* bytes, size_t size)
    {
        for (size_t done = 0; done < size;) {
            const size_t at = static_cast<size_t>((end + done) % capacity);
            const size_t n = std::min(size - done, capacity - at);
            std::memcpy(ring.data() + at, bytes + done, n);
            done += n;
        }
        end += size;
        start = std::max(start, end > capacity ? end - capacity : 0);
    }

    bool holds_at(uint64_t offset, const uint8_t* bytes, size_t size) const
    {
        if (offset < start || offset + size > end)
            return false;
        for (size_t i = 0; i < size; ++i)
            if (ring[static_cast<size_t>((offset + i) % capacity)] != bytes[i])
                return false;
        return true;
    }
};

// Where each packet's bytes lie in the input. libavformat gives a packet the
// position of the block or chunk that holds it: in Matroska the block's
// track number, time code and flags, and the sizes of laced frames, come
// before the frame data, and the frames of one lace share the position. So
// the packet's first bytes are looked for in the bytes just read, from that
// position (or from the end of the lace's previous frame) on; where they are
// not found, the position given stands.
struct packet_offsets {
    static constexpr uint64_t block_header_reach = 1024;

    int64_t last_position = -1;
    uint64_t last_end = 0;

    uint64_t locate(const recent_bytes& recent, int64_t position, const uint8_t* data, size_t size)
    {
        const uint64_t from = position < 0                ? recent.end
                              : position == last_position ? std::max(last_end, static_cast<uint64_t>(position))
                                                          : static_cast<uint64_t>(position);
        const size_t compared = std::min<size_t>(size, 32);
        uint64_t found = from;
        for (uint64_t at = from; at <= from + block_header_reach && at + compared <= recent.end; ++at)
            if (recent.holds_at(at, data, compared)) {
                found = at;
                break;
            }
        last_position = position;
        last_end = found + size;
        return found;
    }
};

void check_index(const mp4_sample_tally& tally, const container_type& type)
{
    if (tally.compressed_index)
        refuse(refusal_kind::not_read, a_file_of(type) + " whose index is compressed (cmov atom), which is not read");
    if (tally.samples * index_bytes_per_sample + 2 * tally.index_bytes > index_memory)
        refuse(refusal_kind::not_read, a_file_of(type) + " whose index lists " + std::to_string(tally.samples) +
                     " samples, more than libavformat may hold of an index here (" +
                     std::to_string(index_memory >> 20) + " MiB)");
}

// What libavformat reads the input through. An exception cannot pass
// through libavformat's frames: one thrown in a callback is kept, the
// callback reports an exit, and it is thrown again once libavformat returns.
struct input_source {
    input_source(input_reader& reader, demux_sink& demux_sink, const container_type& container, bool sought)
        : in(reader), sink(demux_sink), type(container), seekable(sought)
    {
    }

    input_reader& in;
    demux_sink& sink;
    const container_type& type;
    bool seekable;          // whether libavformat may seek in the input
    uint64_t position = 0;  // of the next byte read
    recent_bytes recent;
    // For an MP4 file read front to back: its index counted as it passes.
    mp4_sample_tally* tally = nullptr;
    std::exception_ptr failure;

    void throw_failure() const
    {
        if (failure)
            std::rethrow_exception(failure);
    }
};

int read_input(void* opaque, uint8_t* bytes, int size)
{
    input_source& s = *static_cast<input_source*>(opaque);
    try {
        const size_t n = s.in.read(bytes, static_cast<size_t>(size));
        if (n == 0)
            return AVERROR_EOF;
        if (s.tally) {
            s.tally->read(bytes, n, s.position);
            check_index(*s.tally, s.type);
        }
        s.recent.add(bytes, n);
        s.position += n;
        // Progress, and the end of a search that reads too far without
        // audio, also while libavformat passes over other tracks. A file
        // that is sought in (an MP4 file) is not endless, and may be read
        // far ahead for its index: it reports by its packets.
        if (!s.seekable && s.sink.piece_done)
            s.sink.piece_done();
        return static_cast<int>(n);
    } catch (...) {
        s.failure = std::current_exception();
        return AVERROR_EXIT;
    }
}

int64_t seek_input(void* opaque, int64_t offset, int whence)
{
    input_source& s = *static_cast<input_source*>(opaque);
    const int64_t size = s.in.total_bytes;
    if (whence & AVSEEK_SIZE)
        return size;
    int64_t to = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: to = static_cast<int64_t>(s.position) + offset; break;
    case SEEK_END: to = size + offset; break;
    default: return AVERROR(EINVAL);
    }
    if (to < 0)
        return AVERROR(EINVAL);
    try {
        s.in.seek(static_cast<uint64_t>(to));
    } catch (...) {
        s.failure = std::current_exception();
        return AVERROR_EXIT;
    }
    s.position = static_cast<uint64_t>(to);
    s.recent.restart_at(s.position);
    return to;
}

// Reads the index boxes of an MP4 file that can be sought in, box by box,
// before libavformat does, wherever they lie.
void tally_index_ahead(input_reader& in, const container_type& type, uint8_t* buffer)
{
    mp4_sample_tally tally;
    const uint64_t size = static_cast<uint64_t>(in.total_bytes);
    while (!tally.lost && tally.next_wanted() < size) {
        const uint64_t from = tally.next_wanted();
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(read_size, std::min(tally.wanted_until(), size) - from));
        in.seek(from);
        size_t got = 0;
        for (size_t n = 1; got < wanted && n > 0; got += n)
            n = in.read(buffer + got, wanted - got);
        if (got == 0)
            break;
        tally.read(buffer, got, from);
        check_index(tally, type);
    }
    in.seek(0);
}

// Where an MP4 or QuickTime file keeps its index (the moov box) against the
// media data it describes (mdat), from the boxes at the top level the head
// holds.
enum class index_place { before_media, after_media, unknown };

uint64_t load_be(const uint8_t* b, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | b[i];
    return v;
}

index_place mp4_index_place(const std::vector<uint8_t>& head)
{
    uint64_t at = 0;
    while (at + 8 <= head.size()) {
        const uint8_t* b = head.data() + at;
        uint64_t size = load_be(b, 4);
        if (std::memcmp(b + 4, "moov", 4) == 0)
            return index_place::before_media;
        if (std::memcmp(b + 4, "mdat", 4) == 0)
            return index_place::after_media;
        if (size == 1 && at + 16 <= head.size())
            size = load_be(b + 8, 8);
        if (size < 8 || size > UINT64_MAX - at)
            break;  // a box that reaches to the end, or no box
        at += size;
    }
    return index_place::unknown;
}

bool is_mpeg_audio(const AVCodecParameters* p)
{
    return p->codec_type == AVMEDIA_TYPE_AUDIO &&
           (p->codec_id == AV_CODEC_ID_MP1 || p->codec_id == AV_CODEC_ID_MP2 || p->codec_id == AV_CODEC_ID_MP3);
}

// What a track that is not MPEG audio holds, for the message when a file has
// no MPEG audio: the usual kinds by name, the rest by their medium.
std::string track_content(const AVCodecParameters* p)
{
    switch (p->codec_id) {
    case AV_CODEC_ID_AAC: return "AAC audio";
    case AV_CODEC_ID_AC3: return "AC-3 audio";
    case AV_CODEC_ID_EAC3: return "E-AC-3 audio";
    case AV_CODEC_ID_DTS: return "DTS audio";
    case AV_CODEC_ID_TRUEHD: return "TrueHD audio";
    case AV_CODEC_ID_FLAC: return "FLAC audio";
    case AV_CODEC_ID_ALAC: return "ALAC audio";
    case AV_CODEC_ID_OPUS: return "Opus audio";
    case AV_CODEC_ID_VORBIS: return "Vorbis audio";
    default: break;
    }
    switch (p->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
        // The PCM codes come first among the audio codes, ADPCM after them.
        return p->codec_id >= AV_CODEC_ID_PCM_S16LE && p->codec_id < AV_CODEC_ID_ADPCM_IMA_QT ? "PCM audio" : "audio";
    case AVMEDIA_TYPE_VIDEO: return "video";
    case AVMEDIA_TYPE_SUBTITLE: return "subtitles";
    default: return "data";
    }
}

// Tracks are numbered from 1 in the order the file lists them, in every
// container alike: as Matroska and MP4 files number them where they are
// made in the usual way, and as AVI counts its streams (from 0, in the
// names of their chunks: "01wb" is track 2).
stream_label track_label(const libavformat_functions& av, const AVStream* st)
{
    stream_label label;
    label.track = st->index + 1;
    label.name = "track " + std::to_string(label.track);
    // An ISO 639-2 code; "und" says none is given.
    const AVDictionaryEntry* e = av.dict_get(st->metadata, "language", nullptr, 0);
    std::string code = e ? e->value : "";
    bool letters = code.size() == 3;
    for (char& c : code) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        letters = letters && c >= 'a' && c <= 'z';
    }
    if (letters && code != "und")
        label.language = code;
    return label;
}

// libavformat's records, freed however reading ends. The input is read
// through a context of our own, which libavformat does not free.
struct libavformat_reading {
    const libavformat_functions& av;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    AVDictionary* options = nullptr;

    explicit libavformat_reading(const libavformat_functions& functions) : av(functions) {}
    ~libavformat_reading()
    {
        av.packet_free(&packet);
        av.close_input(&format);
        if (io)
            av.freep(&io->buffer);
        av.avio_context_free(&io);
        av.dict_free(&options);
    }
    libavformat_reading(const libavformat_reading&) = delete;
    libavformat_reading& operator=(const libavformat_reading&) = delete;
};

const libavformat_functions& loaded_libavformat(const container_type& type)
{
    std::string why;
    const libavformat_functions* av = load_libavformat(&why);
    if (!av)
        refuse(refusal_kind::not_read, a_file_of(type) + ": MPEG audio in " + type.name +
                     " is read through libavformat, which cannot be loaded: " + why);
    av->log_set_callback(keep_logged_error);
    av->max_alloc(largest_block);
    last_logged_error.clear();
    return *av;
}

}  // namespace

std::string demux_through_libavformat(input_reader& in, const container_type& type, const char* format,
                                      demux_sink& sink)
{
    const libavformat_functions& av = loaded_libavformat(type);
    const std::string file = a_file_of(type);
    // An MP4 file's index may follow the media data; libavformat then reads
    // the index first and comes back for the data, which only a file allows.
    // Matroska and AVI are read front to back like every other input: their
    // indexes, at the end, are not needed to read the packets in order.
    const bool mp4 = std::strcmp(format, "mov") == 0;
    const bool seekable = mp4 && in.seekable();
    const std::string from_pipe_refusal =
        file + " whose index (moov atom) follows its media data cannot be read from standard input; name the file instead";

    input_source source(in, sink, type, seekable);
    mp4_sample_tally tally;
    libavformat_reading r(av);
    uint8_t* buffer = static_cast<uint8_t*>(av.malloc(read_size));
    if (buffer)
        r.io = av.avio_alloc_context(buffer, read_size, 0, &source, read_input, nullptr, seekable ? seek_input : nullptr);
    if (!r.io) {
        av.freep(&buffer);
        throw std::bad_alloc();
    }
    index_place place = index_place::unknown;
    if (seekable) {
        tally_index_ahead(in, type, buffer);
    } else if (mp4) {
        std::vector<uint8_t> head;
        in.peek(&head, read_size);
        place = mp4_index_place(head);
        if (place == index_place::after_media)
            refuse(refusal_kind::not_read, from_pipe_refusal);
        source.tally = &tally;
    }
    r.io->seekable = seekable ? AVIO_SEEKABLE_NORMAL : 0;
    r.format = av.alloc_context();
    r.packet = av.packet_alloc();
    if (!r.format || !r.packet)
        throw std::bad_alloc();
    r.format->pb = r.io;
    // The packets as the file stores them: no parser joins or splits them
    // and no index is built for seeking. Every sample of an MP4 track is
    // read, whatever an edit list would leave out.
    r.format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN | (mp4 ? 0 : AVFMT_FLAG_IGNIDX);
    if (mp4) {
        av.dict_set(&r.options, "ignore_editlist", "1", 0);
        av.dict_set(&r.options, "ignore_chapters", "1", 0);
    }
    const int opened = av.open_input(&r.format, "", av.find_input_format(format), &r.options);
    source.throw_failure();
    if (opened < 0)
        refuse(refusal_kind::not_read, file + " that libavformat cannot read: " + error_text(av, opened));

    // The MPEG audio tracks, numbered in the order of the file's tracks;
    // libavformat passes over the others.
    std::vector<int> stream_of(r.format->nb_streams, -1);
    std::string others;
    size_t found = 0;
    for (unsigned i = 0; i < r.format->nb_streams; ++i) {
        AVStream* st = r.format->streams[i];
        const stream_label label = track_label(av, st);
        if (is_mpeg_audio(st->codecpar)) {
            // libavformat drops the index of an MP4 track that would need a
            // larger block than it may allocate.
            if (mp4 && st->nb_frames > 0 && av.index_entries(st) == 0)
                refuse(refusal_kind::not_read, file + " whose " + label.name + " lists " + std::to_string(st->nb_frames) +
                             " samples, more than libavformat may hold the index of here");
            stream_of[i] = static_cast<int>(found++);
            sink.stream_found(label);
        } else {
            others += (others.empty() ? "" : ", ") + label.name + " (" + track_content(st->codecpar) + ")";
        }
    }
    if (found == 0)
        refuse(refusal_kind::no_audio,
               others.empty() ? file + " without tracks" : file + " without MPEG audio; its tracks: " + others);
    for (unsigned i = 0; i < r.format->nb_streams; ++i)
        if (stream_of[i] < 0 || (sink.wanted && !sink.wanted(static_cast<size_t>(stream_of[i]))))
            r.format->streams[i]->discard = AVDISCARD_ALL;

    packet_offsets offsets;
    bool delivered = false;
    for (;;) {
        const int got = av.read_frame(r.format, r.packet);
        source.throw_failure();
        if (got < 0) {
            // Where libavformat gives up on a damaged file after some audio,
            // the audio ends there, as it ends with a cut file.
            if (got == AVERROR_EOF || delivered)
                break;
            // From standard input the index may have come after the media
            // data, beyond the head.
            if (mp4 && !seekable && place == index_place::unknown)
                refuse(refusal_kind::not_read, from_pipe_refusal);
            refuse(refusal_kind::not_read, file + " that libavformat cannot read: " + error_text(av, got));
        }
        const AVPacket& p = *r.packet;
        const int stream = p.stream_index >= 0 && static_cast<unsigned>(p.stream_index) < stream_of.size()
                               ? stream_of[static_cast<size_t>(p.stream_index)]
                               : -1;
        if (stream >= 0 && p.size > 0) {
            const size_t size = static_cast<size_t>(p.size);
            const uint64_t at = offsets.locate(source.recent, p.pos, p.data, size);
            delivered = true;
            sink.piece({static_cast<size_t>(stream), p.data, size, at});
            if (seekable && sink.piece_done)
                sink.piece_done();
        }
        av.packet_unref(r.packet);
    }
    return type.name;
}

}  // namespace media

// SPDX-License-Identifier: BSD-2-Clause
#include "support/stream_muxers.h"

#include <algorithm>

namespace testing_support {

namespace {

void append(bytes& out, std::initializer_list<uint8_t> b)
{
    out.insert(out.end(), b);
}

void append(bytes& out, const uint8_t* b, size_t n)
{
    out.insert(out.end(), b, b + n);
}

void put16(bytes& out, size_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
}

// A time stamp of 33 bits with its four-bit prefix and marker bits.
void put_timestamp(bytes& out, int prefix, uint64_t t)
{
    out.push_back(static_cast<uint8_t>((prefix << 4) | ((t >> 29) & 0x0E) | 1));
    out.push_back(static_cast<uint8_t>(t >> 22));
    out.push_back(static_cast<uint8_t>(((t >> 14) & 0xFE) | 1));
    out.push_back(static_cast<uint8_t>(t >> 7));
    out.push_back(static_cast<uint8_t>(((t << 1) & 0xFE) | 1));
}

// Audio payload sizes that vary from packet to packet.
size_t piece(size_t payload, size_t n)
{
    return payload - (n * 37) % (payload / 3);
}

bytes mpeg2_pes(int stream_id, const uint8_t* data, size_t n, size_t index)
{
    bytes header_data;
    put_timestamp(header_data, 2, 90000 + 2160 * index);
    header_data.insert(header_data.end(), index % 3, 0xFF);  // stuffing in the header data
    bytes p = {0x00, 0x00, 0x01, static_cast<uint8_t>(stream_id)};
    put16(p, 3 + header_data.size() + n);
    append(p, {0x81, 0x80, static_cast<uint8_t>(header_data.size())});
    p.insert(p.end(), header_data.begin(), header_data.end());
    append(p, data, n);
    return p;
}

bytes mpeg1_packet(int stream_id, const uint8_t* data, size_t n, size_t index)
{
    bytes h;
    h.insert(h.end(), index % 4, 0xFF);  // stuffing
    if (index % 2 == 0)
        append(h, {0x40 | 0x20, 0x20});  // buffer scale and size
    switch (index % 3) {
    case 0: put_timestamp(h, 2, 90000 + 2160 * index); break;
    case 1:
        put_timestamp(h, 3, 90000 + 2160 * index);
        put_timestamp(h, 1, 89000 + 2160 * index);
        break;
    default: h.push_back(0x0F); break;
    }
    bytes p = {0x00, 0x00, 0x01, static_cast<uint8_t>(stream_id)};
    put16(p, h.size() + n);
    p.insert(p.end(), h.begin(), h.end());
    append(p, data, n);
    return p;
}

bytes other_packet(int stream_id, size_t n)
{
    bytes p = {0x00, 0x00, 0x01, static_cast<uint8_t>(stream_id)};
    put16(p, n);
    for (size_t i = 0; i < n; ++i)
        p.push_back(static_cast<uint8_t>(0xFF - (i & 0x0F)));  // sync-like bytes the demuxer must pass over
    return p;
}

bytes interleave(const std::vector<bytes>& audio, size_t payload, bool mpeg1)
{
    bytes out;
    std::vector<size_t> pos(audio.size(), 0);
    size_t index = 0;
    for (bool more = true; more; ++index) {
        more = false;
        if (mpeg1)
            append(out, {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x83});
        else
            append(out, {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8});
        if (index == 0) {
            bytes system = other_packet(0xBB, 12);
            out.insert(out.end(), system.begin(), system.end());
        }
        bytes video = other_packet(0xE0, 300 + index % 50);
        out.insert(out.end(), video.begin(), video.end());
        for (size_t s = 0; s < audio.size(); ++s) {
            if (pos[s] >= audio[s].size())
                continue;
            const size_t n = std::min(piece(payload, index + s), audio[s].size() - pos[s]);
            const int id = 0xC0 + static_cast<int>(s);
            const bytes p = mpeg1 ? mpeg1_packet(id, audio[s].data() + pos[s], n, index)
                                  : mpeg2_pes(id, audio[s].data() + pos[s], n, index);
            out.insert(out.end(), p.begin(), p.end());
            pos[s] += n;
            more = more || pos[s] < audio[s].size();
        }
        if (index % 5 == 4) {
            bytes padding = other_packet(0xBE, 100);
            out.insert(out.end(), padding.begin(), padding.end());
        }
    }
    append(out, {0x00, 0x00, 0x01, 0xB9});
    return out;
}

uint32_t crc32_mpeg(const bytes& b, size_t from)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < b.size(); ++i) {
        crc ^= static_cast<uint32_t>(b[i]) << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

struct ts_writer {
    bytes out;
    int counters[0x2000] = {};

    // Splits `unit` into packets of one PID; the last one is filled up with
    // an adaptation field.
    void write(int pid, const bytes& unit, bool psi)
    {
        bytes data = unit;
        if (psi)
            data.insert(data.begin(), 0x00);  // pointer field
        size_t pos = 0;
        bool first = true;
        while (pos < data.size()) {
            const size_t room = 184;
            const size_t n = std::min(room, data.size() - pos);
            bytes p = {0x47, static_cast<uint8_t>((first ? 0x40 : 0) | (pid >> 8)), static_cast<uint8_t>(pid & 0xFF)};
            const bool stuffed = n < room;
            p.push_back(static_cast<uint8_t>((stuffed ? 0x30 : 0x10) | (counters[pid]++ & 0x0F)));
            if (stuffed) {
                const size_t field = room - n - 1;  // adaptation field length
                p.push_back(static_cast<uint8_t>(field));
                if (field > 0) {
                    p.push_back(0x00);
                    p.insert(p.end(), field - 1, 0xFF);
                }
            }
            append(p, data.data() + pos, n);
            out.insert(out.end(), p.begin(), p.end());
            pos += n;
            first = false;
        }
    }

    void section(int pid, int table_id, const bytes& body, int number = 1)
    {
        bytes s = {static_cast<uint8_t>(table_id)};
        put16(s, 0xB000 | (5 + body.size() + 4));
        put16(s, static_cast<size_t>(number));  // transport stream id, or program number
        append(s, {0xC1, 0x00, 0x00});
        s.insert(s.end(), body.begin(), body.end());
        const uint32_t crc = crc32_mpeg(s, 0);
        append(s, {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
                   static_cast<uint8_t>(crc)});
        write(pid, s, true);
    }
};

}  // namespace

bytes program_stream(const std::vector<bytes>& audio, size_t payload)
{
    return interleave(audio, payload, false);
}

bytes system_stream(const std::vector<bytes>& audio, size_t payload)
{
    return interleave(audio, payload, true);
}

bytes transport_stream(const std::vector<bytes>& audio, const transport_options& o)
{
    std::vector<int> pids = o.pids;
    for (size_t s = pids.size(); s < audio.size(); ++s)
        pids.push_back(0x101 + static_cast<int>(s));
    std::vector<int> order = o.table_order;
    for (size_t s = order.size(); s < audio.size(); ++s)
        order.push_back(static_cast<int>(s));

    ts_writer w;
    const int pmt_pid = 0x100;
    const int video_pid = 0x1E0;
    auto tables = [&]() {
        if (!o.tables)
            return;
        bytes pat;
        put16(pat, static_cast<size_t>(o.program));
        put16(pat, 0xE000 | pmt_pid);
        w.section(0, 0x00, pat);
        bytes pmt;
        put16(pmt, 0xE000 | video_pid);  // PCR PID
        put16(pmt, 0xF000);              // no program descriptors
        append(pmt, {0x02});
        put16(pmt, 0xE000 | video_pid);
        put16(pmt, 0xF000);
        for (int s : order) {
            pmt.push_back(s % 2 ? 0x04 : 0x03);
            put16(pmt, 0xE000 | pids[static_cast<size_t>(s)]);
            const std::string language =
                static_cast<size_t>(s) < o.languages.size() ? o.languages[static_cast<size_t>(s)] : std::string();
            if (language.empty()) {
                put16(pmt, 0xF000);
            } else {
                put16(pmt, 0xF000 | 6);
                append(pmt, {0x0A, 4});  // ISO 639 language descriptor
                pmt.insert(pmt.end(), language.begin(), language.end());
                pmt.push_back(0x00);  // audio type: undefined
            }
        }
        w.section(pmt_pid, 0x02, pmt, o.program);
    };

    std::vector<size_t> pos(audio.size(), 0);
    size_t index = 0;
    for (bool more = true; more; ++index) {
        more = false;
        // The first tables come after the first audio packets.
        if (index % 8 == 1)
            tables();
        w.write(video_pid, other_packet(0xE0, 400), false);
        for (size_t s = 0; s < audio.size(); ++s) {
            if (pos[s] >= audio[s].size())
                continue;
            const size_t n = std::min(piece(o.payload, index + 2 * s), audio[s].size() - pos[s]);
            w.write(pids[s], mpeg2_pes(0xC0 + static_cast<int>(s), audio[s].data() + pos[s], n, index), false);
            pos[s] += n;
            more = more || pos[s] < audio[s].size();
        }
    }
    return w.out;
}

bytes m2ts(const bytes& ts)
{
    bytes out;
    uint32_t clock = 0x47FFFF00u;  // arrival times whose bytes look like sync bytes
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        append(out, {static_cast<uint8_t>((clock >> 24) & 0x3F), static_cast<uint8_t>(clock >> 16),
                     static_cast<uint8_t>(clock >> 8), static_cast<uint8_t>(clock)});
        append(out, ts.data() + at, 188);
        clock += 0x01000123u;
    }
    return out;
}

namespace {

void put_le32(bytes& out, uint32_t v)
{
    append(out, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                 static_cast<uint8_t>(v >> 24)});
}

void put_le16(bytes& out, uint32_t v)
{
    append(out, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
}

uint8_t bcd(int v)
{
    return static_cast<uint8_t>((v / 10) << 4 | (v % 10));
}

}  // namespace

bytes riff_file(const std::string& form, const std::vector<riff_chunk>& chunks)
{
    bytes body(form.begin(), form.end());
    for (const riff_chunk& c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        put_le32(body, c.size_field != 0xFFFFFFFFu ? c.size_field : static_cast<uint32_t>(c.body.size()));
        body.insert(body.end(), c.body.begin(), c.body.end());
        if (c.body.size() % 2)
            body.push_back(0x00);
    }
    bytes out = {'R', 'I', 'F', 'F'};
    put_le32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bytes ebml_head(const std::string& doc_type)
{
    // Elements of an ID, a one-byte size with its marker bit and a body:
    // EBMLVersion and EBMLReadVersion, DocType, DocTypeVersion and
    // DocTypeReadVersion; then a Segment of unknown size.
    static const uint8_t versions[] = {0x42, 0x86, 0x81, 0x01, 0x42, 0xF7, 0x81, 0x01};
    static const uint8_t doc_type_versions[] = {0x42, 0x87, 0x81, 0x04, 0x42, 0x85, 0x81, 0x02};
    static const uint8_t segment[] = {0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    bytes header(versions, versions + sizeof versions);
    header.push_back(0x42);
    header.push_back(0x82);
    header.push_back(static_cast<uint8_t>(0x80 | doc_type.size()));
    header.insert(header.end(), doc_type.begin(), doc_type.end());
    header.insert(header.end(), doc_type_versions, doc_type_versions + sizeof doc_type_versions);
    bytes out = {0x1A, 0x45, 0xDF, 0xA3};
    out.push_back(static_cast<uint8_t>(0x80 | header.size()));
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), segment, segment + sizeof segment);
    return out;
}

bytes iso_box(const std::string& type, const bytes& body)
{
    bytes out;
    const uint32_t size = static_cast<uint32_t>(8 + body.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(size >> shift));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

namespace {

// An element of an ID and a body, its size written in eight bytes.
bytes ebml_element(const bytes& id, const bytes& body)
{
    bytes out = id;
    out.push_back(0x01);
    for (int shift = 48; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(body.size()) >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bytes joined(std::initializer_list<bytes> parts)
{
    bytes all;
    for (const bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

bytes matroska_open_cluster(const std::string& codec_id)
{
    const bytes track = joined({ebml_element({0xD7}, {0x01}), ebml_element({0x73, 0xC5}, {0x01}),
                                ebml_element({0x83}, {0x02}),  // audio
                                ebml_element({0x86}, bytes(codec_id.begin(), codec_id.end())),
                                // 48000 Hz as a 32-bit float, two channels
                                ebml_element({0xE1}, joined({ebml_element({0xB5}, {0x47, 0x3B, 0x80, 0x00}),
                                                             ebml_element({0x9F}, {0x02})}))});
    const bytes tracks = ebml_element({0x16, 0x54, 0xAE, 0x6B}, ebml_element({0xAE}, track));
    const bytes cluster = {0x1F, 0x43, 0xB6, 0x75, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return joined({ebml_head("matroska"), tracks, cluster, ebml_element({0xE7}, {0x00})});
}

bytes matroska_block_header(int track, uint64_t size)
{
    bytes out = {0xA3, 0x01};
    for (int shift = 48; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(size >> shift));
    // The track number, a time code of 0 and the flags of a key frame.
    append(out, {static_cast<uint8_t>(0x80 | track), 0x00, 0x00, 0x80});
    return out;
}

bytes avi_open_movi(int format_tag)
{
    auto chunk = [](const std::string& id, const bytes& body) {
        bytes out(id.begin(), id.end());
        put_le32(out, static_cast<uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    auto list = [&](const std::string& type, const bytes& body) {
        return chunk("LIST", joined({bytes(type.begin(), type.end()), body}));
    };
    bytes avih;  // 41.7 frames a second, one stream
    for (uint32_t v : {24000u, 24000u, 0u, 0x10u, 0u, 0u, 1u, 0x100000u, 0u, 0u, 0u, 0u, 0u, 0u})
        put_le32(avih, v);
    bytes strh = {'a', 'u', 'd', 's'};
    // handler, flags, priority and language, initial frames, scale, rate
    // (1152 samples a frame at 48000 Hz), start, length, buffer size,
    // quality, sample size, frame rectangle
    for (uint32_t v : {0u, 0u, 0u, 0u, 1152u, 48000u, 0u, 0u, 4096u, 0xFFFFFFFFu, 0u, 0u, 0u})
        put_le32(strh, v);
    const bytes header = list("hdrl", joined({chunk("avih", avih),
                                              list("strl", joined({chunk("strh", strh),
                                                                   chunk("strf", wave_format(format_tag, 2, 48000))}))}));
    static const uint8_t riff[] = {'R', 'I', 'F', 'F', 0xF0, 0xFF, 0xFF, 0xFF, 'A', 'V', 'I', ' '};
    static const uint8_t movi[] = {'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0xFF, 'm', 'o', 'v', 'i'};
    return joined({bytes(riff, riff + sizeof riff), header, bytes(movi, movi + sizeof movi)});
}

bytes mp4_listing(int tracks, uint32_t samples)
{
    bytes table(12, 0);
    table[6] = 576 >> 8;
    table[7] = 576 & 0xFF;
    for (int k = 0; k < 4; ++k)
        table[8 + static_cast<size_t>(k)] = static_cast<uint8_t>(samples >> (24 - 8 * k));
    const bytes trak = iso_box("trak", iso_box("mdia", iso_box("minf", iso_box("stbl", iso_box("stsz", table)))));
    bytes traks;
    for (int t = 0; t < tracks; ++t)
        traks.insert(traks.end(), trak.begin(), trak.end());
    const std::string brands("isom\0\0\2\0isommp41", 16);
    return joined({iso_box("ftyp", bytes(brands.begin(), brands.end())), iso_box("moov", traks)});
}

bytes wave_format(int format_tag, int channels, int sample_rate)
{
    bytes f;
    put_le16(f, static_cast<uint32_t>(format_tag));
    put_le16(f, static_cast<uint32_t>(channels));
    put_le32(f, static_cast<uint32_t>(sample_rate));
    put_le32(f, 24000);  // average bytes per second
    put_le16(f, 1);      // block alignment
    put_le16(f, 0);      // bits per sample
    put_le16(f, 22);     // the MPEG fields that follow
    f.insert(f.end(), 22, 0);
    return f;
}

bytes video_cd_file(const bytes& user_data, int form)
{
    const size_t data_bytes = form == 2 ? 2324 : 2048;
    const size_t check_bytes = form == 2 ? 4 : 4 + 276;
    bytes sectors;
    int lba = 150 * 75;  // two seconds in, as the first track of a disc starts
    for (size_t at = 0; at < user_data.size(); at += data_bytes, ++lba) {
        append(sectors, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});
        append(sectors, {bcd(lba / (60 * 75)), bcd(lba / 75 % 60), bcd(lba % 75), 0x02});
        const uint8_t submode = form == 2 ? 0x62 : 0x08;  // Form 2 real-time video, or Form 1 data
        append(sectors, {0x01, 0x01, submode, 0x0F, 0x01, 0x01, submode, 0x0F});
        const size_t n = std::min(data_bytes, user_data.size() - at);
        append(sectors, user_data.data() + at, n);
        sectors.insert(sectors.end(), data_bytes - n, 0x00);
        // Check bytes that look like the start of a free-format frame.
        for (size_t i = 0; i < check_bytes; i += 4)
            append(sectors, {0xFF, 0xFF, 0x00, 0x00});
    }
    bytes format = {'C', 'D', 'X', 'A'};
    format.resize(16, 0x00);
    return riff_file("CDXA", {{"fmt ", format}, {"data", sectors}});
}

}  // namespace testing_support

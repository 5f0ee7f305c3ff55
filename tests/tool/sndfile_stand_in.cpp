// SPDX-License-Identifier: BSD-2-Clause
// A stand-in for libsndfile-1.dll, for the Windows tool's test under Wine
// where no build of libsndfile is at hand: the six functions the tool loads,
// writing through the tool's virtual file functions a 32-byte header
// ("STANDIN1", the format, sampling rate and channels as 32-bit words, four
// zero bytes, the frame count as a 64-bit word, all little-endian) and the
// samples as they come. The frame count is written last, after a seek back,
// as a real encoder completes its header.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sndfile_api.h"

namespace {

struct stand_in_file {
    SF_VIRTUAL_IO* io;
    void* user_data;
    int channels;
    uint64_t frames;
    bool failed;
};

void put_le(uint8_t* p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

extern "C" {

__declspec(dllexport) SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user_data)
{
    const int format = info->format;
    if (mode != SFM_WRITE || (format != (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) && format != (SF_FORMAT_AIFF | SF_FORMAT_PCM_16)))
        return nullptr;
    uint8_t header[32] = {'S', 'T', 'A', 'N', 'D', 'I', 'N', '1'};
    put_le(header + 8, static_cast<uint32_t>(format), 4);
    put_le(header + 12, static_cast<uint32_t>(info->samplerate), 4);
    put_le(header + 16, static_cast<uint32_t>(info->channels), 4);
    if (io->write(header, sizeof header, user_data) != static_cast<sf_count_t>(sizeof header))
        return nullptr;
    stand_in_file* f = static_cast<stand_in_file*>(std::calloc(1, sizeof(stand_in_file)));
    if (!f)
        return nullptr;
    f->io = io;
    f->user_data = user_data;
    f->channels = info->channels;
    return reinterpret_cast<SNDFILE*>(f);
}

__declspec(dllexport) sf_count_t sf_write_short(SNDFILE* file, const short* samples, sf_count_t count)
{
    stand_in_file* f = reinterpret_cast<stand_in_file*>(file);
    const sf_count_t written = f->io->write(samples, 2 * count, f->user_data);
    if (written != 2 * count)
        f->failed = true;
    f->frames += static_cast<uint64_t>(written / 2 / f->channels);
    return written / 2;
}

__declspec(dllexport) void sf_write_sync(SNDFILE*) {}

__declspec(dllexport) int sf_close(SNDFILE* file)
{
    stand_in_file* f = reinterpret_cast<stand_in_file*>(file);
    uint8_t frames[8];
    put_le(frames, f->frames, 8);
    const sf_count_t end = f->io->tell(f->user_data);
    bool ok = !f->failed && end == f->io->get_filelen(f->user_data) && f->io->seek(24, SEEK_SET, f->user_data) == 24 &&
              f->io->write(frames, 8, f->user_data) == 8 && f->io->seek(0, SEEK_END, f->user_data) == end;
    std::free(f);
    return ok ? 0 : 1;
}

__declspec(dllexport) const char* sf_strerror(SNDFILE*)
{
    return "the stand-in refuses this format";
}

__declspec(dllexport) const char* sf_error_number(int)
{
    return "the stand-in could not complete the file";
}

}  // extern "C"

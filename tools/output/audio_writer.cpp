// SPDX-License-Identifier: BSD-2-Clause
#include "output/audio_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/platform_files.h"
#include "platform/signal_cleanup.h"
#include "tool_error.h"
#include "output/wav_header.h"

namespace tool {

namespace {

// Turns interleaved 16-bit samples into an output file, picking the route by format and by what
// the path names. The constructor opens the descriptors, start() puts a header in place or opens
// libsndfile, write() hands samples to the library or to a gathering buffer, and commit() finishes
// the output. They must run in that order, since commit() relies on the rate, channel count and
// byte count left by the earlier calls. fd_ is where bytes go now and shares out_fd_ when raw
// output is written in place; a filled target_ tells commit() to replace a file, an empty one to
// finish in place.
std::string lower(std::string s)
{
    // Only A to Z change, so the result does not depend on the locale and the bytes of UTF-8 names
    // pass through.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string extension_of(const std::string& path)
{
    const size_t slash = path.find_last_of(platform::path_separators);
    const size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder: "v1.2/song" has its dot at 2 and its
    // slash at 4, so it has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return lower(path.substr(dot + 1));
}

int sndfile_format(output_format format)
{
    switch (format) {
    case output_format::wav: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case output_format::flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case output_format::aiff: return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    // start() returns before asking for the raw format, so this 0 never reaches libsndfile.
    case output_format::raw: return 0;
    }
    return 0;
}

}  // namespace

// Case is ignored, and *format is left untouched when the name is unknown. Extension spellings
// such as "aif" or "pcm" are not accepted here.
bool output_format_from_name(const std::string& name, output_format* format)
{
    const std::string n = lower(name);
    if (n == "wav")
        *format = output_format::wav;
    else if (n == "flac")
        *format = output_format::flac;
    else if (n == "aiff")
        *format = output_format::aiff;
    else if (n == "raw")
        *format = output_format::raw;
    else
        return false;
    return true;
}

output_format output_format_from_path(const std::string& path)
{
    const std::string e = extension_of(path);
    if (e == "flac")
        return output_format::flac;
    if (e == "aif" || e == "aiff")
        return output_format::aiff;
    if (e == "raw" || e == "pcm")
        return output_format::raw;
    return output_format::wav;
}

// Tells a chosen WAV from a fallback: "song.mp3" gives WAV in output_format_from_path() but false
// here, while "song" gives WAV and true.
bool output_format_known_from_path(const std::string& path)
{
    const std::string e = extension_of(path);
    return e.empty() || e == "wav" || e == "wave" || e == "flac" || e == "aif" || e == "aiff" || e == "raw" ||
           e == "pcm";
}

const char* output_format_extension(output_format format)
{
    switch (format) {
    case output_format::wav: return ".wav";
    case output_format::flac: return ".flac";
    case output_format::aiff: return ".aiff";
    case output_format::raw: return ".raw";
    }
    return "";
}

namespace {

// The separator stays on the folder, so a name can be appended directly; a bare file name gives an
// empty folder.
std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of(platform::path_separators);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ".NAME.part-XXXXXX" beside `path`, NAME shortened where the whole would
// exceed the longest name the folder takes.
std::string temporary_pattern(const std::string& path)
{
    const std::string dir = folder_of(path);
    const std::string base = path.substr(dir.size());
    const size_t limit = platform::longest_name(dir);
    const std::string suffix = ".part-XXXXXX";
    // The leading dot and the 12-character suffix are taken off first: a limit of 255 leaves 242
    // for the name, and 1 + 242 + 12 is 255 again. At least one character is allowed however small
    // the limit is.
    const size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 1;
    return dir + "." + base.substr(0, room) + suffix;
}

}  // namespace

audio_writer::audio_writer(const std::string& path, output_format format) : format_(format)
{
    name = path == "-" ? "standard output" : path;
    own_wav_ = platform::own_wav_writer && format == output_format::wav;
    // Output through libsndfile leaves this buffer null, which write_pending() tolerates because
    // raw_fill_ then stays 0.
    if (format == output_format::raw || own_wav_)
        raw_pending_.reset(new uint8_t[raw_write_size]);  // not zero-filled
    const platform::file_kind kind = path == "-" ? platform::file_kind::other : platform::kind_of(path);
    if (path == "-") {
        // Descriptor 1 is not marked as owned, so neither commit() nor the destructor closes
        // standard output.
        out_fd_ = 1;
    } else if (kind != platform::file_kind::missing && kind != platform::file_kind::regular) {
        if (kind == platform::file_kind::directory)
            fail(name, "cannot write: it is a directory");
        // A device or a FIFO: written as standard output is.
        out_fd_ = platform::open_for_writing(path);
        if (out_fd_ < 0)
            fail(name, with_errno("cannot write"));
        owns_out_fd_ = true;
    } else {
        // An existing file is replaced only where the user may write it.
        if (!platform::follow_links(path, &target_) || platform::refuses_writing(target_))
            fail(name, with_errno("cannot write"));
        // The temporary file sits in the target's folder because a rename cannot cross file
        // systems.
        open_temporary(temporary_pattern(target_));
        return;
    }
    if (format == output_format::raw) {
        // Raw PCM streams straight out, so that a pipe gets it as it comes.
        fd_ = out_fd_;
        return;
    }
    // target_ stays empty on this route, which makes commit() copy the finished file to out_fd_.
    open_temporary(platform::temporary_folder() + "ro3dizorev-XXXXXX");
}

void audio_writer::open_temporary(const std::string& pattern)
{
    fd_ = create_removed_on_signal(pattern, &temp_path_);
    if (fd_ < 0)
        fail(name, with_errno("cannot write"));
}

audio_writer::~audio_writer()
{
    // The library comes first, because closing its file may still write to fd_.
    if (file_)
        sndfile_->close(file_);
    // When raw output streams in place both members hold the same descriptor, which must not be
    // closed twice.
    if (fd_ >= 0 && fd_ != out_fd_)
        platform::close_file(fd_);
    if (owns_out_fd_ && out_fd_ >= 0)
        platform::close_file(out_fd_);
    // A path still set here means that commit() was not reached, failed, or copied the contents
    // out, so the file is no longer wanted.
    if (!temp_path_.empty()) {
        keep_on_signal();
        platform::remove_file(temp_path_);
    }
}

void audio_writer::start(int sample_rate, int channels)
{
    channels_ = channels;
    sample_rate_ = sample_rate;
    if (format_ == output_format::raw)
        return;
    if (own_wav_) {
        // Sizes of nothing for now; commit() writes the header again.
        const auto header = wav_header(sample_rate, channels, 0);
        // These 44 bytes reserve the room before the samples and are counted in written_, which
        // commit() allows for.
        write_bytes(fd_, header.data(), header.size());
        return;
    }
    std::string why;
    sndfile_ = load_sndfile(&why);
    if (!sndfile_)
        fail(name, "cannot write: " + why);
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = channels;
    info.format = sndfile_format(format_);
    file_ = open_sndfile(sndfile_, fd_, &info);
    // No handle exists after a failed open, so the library is asked with null for its latest open
    // error.
    if (!file_)
        fail(name, std::string("cannot write: ") + sndfile_->strerror(nullptr));
}

void audio_writer::write_bytes(int fd, const uint8_t* bytes, size_t size)
{
    // One call may take only part of the bytes, so the loop goes on from where it stopped.
    while (size > 0) {
        const long n = platform::write_some(fd, bytes, size);
        if (n < 0)
            fail(name, with_errno("cannot write"));
        // Copying to out_fd_ in commit() is left out of the count, which describes the file behind
        // fd_.
        if (fd == fd_)
            written_ += static_cast<uint64_t>(n);
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

// count is in single samples over all channels, not frames: 1000 stereo frames are a count of 2000
// and 4000 bytes.
void audio_writer::write(const int16_t* samples, size_t count)
{
    if (file_) {
        if (sndfile_->write_short(file_, samples, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
            fail(name, std::string("cannot write: ") + sndfile_->strerror(file_));
        return;
    }
    // Raw output, little-endian whatever the machine, gathered into large
    // writes; a large piece goes out as it is, after what was gathered
    // before it.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (2 * count >= raw_direct_size) {
        // Gathered bytes are older than this piece and must reach the file before it.
        write_pending();
        write_bytes(fd_, reinterpret_cast<const uint8_t*>(samples), 2 * count);
        return;
    }
#endif
    while (count > 0) {
        // A full buffer is flushed only when more samples follow. The fill is always even, so at
        // least one sample fits after this and the loop moves on.
        if (raw_fill_ == raw_write_size)
            write_pending();
        const size_t take = std::min(count, (raw_write_size - raw_fill_) / 2);
        uint8_t* bytes = raw_pending_.get() + raw_fill_;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(bytes, samples, 2 * take);
#else
        for (size_t i = 0; i < take; ++i) {
            const uint16_t v = static_cast<uint16_t>(samples[i]);
            bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
            bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
#endif
        raw_fill_ += 2 * take;
        samples += take;
        count -= take;
    }
}

void audio_writer::write_pending()
{
    write_bytes(fd_, raw_pending_.get(), raw_fill_);
    raw_fill_ = 0;
}

void audio_writer::commit()
{
    // The last samples may still be in the buffer; they have to be written before the header's
    // size is worked out from written_.
    write_pending();
    if (fd_ == out_fd_) {
        finish_in_place();
        return;
    }
    if (own_wav_) {
        // For 2000 bytes of samples written_ is 2044 and the data size 2000. It is taken before
        // the header is rewritten, as that adds another 44 to written_.
        const auto header = wav_header(sample_rate_, channels_, written_ - wav_header_size);
        if (!platform::rewind(fd_))
            fail(name, with_errno("cannot write"));
        write_bytes(fd_, header.data(), header.size());
    }
    if (file_) {
        sndfile_->write_sync(file_);
        const int rc = sndfile_->close(file_);
        // The handle is gone whatever close() returned, so it is cleared before the check to keep
        // the destructor off it; the message then comes from the error number.
        file_ = nullptr;
        if (rc != 0)
            fail(name, std::string("cannot write: ") + sndfile_->error_number(rc));
    }
    if (target_.empty()) {
        // Made aside: now copied out in place.
        if (!platform::rewind(fd_))
            fail(name, with_errno("cannot write"));
        std::vector<uint8_t> piece(1 << 16);
        for (;;) {
            const long n = platform::read_some(fd_, piece.data(), piece.size());
            if (n < 0)
                fail(name, with_errno("cannot write"));
            if (n == 0)
                break;
            write_bytes(out_fd_, piece.data(), static_cast<size_t>(n));
        }
        platform::close_file(fd_);
        fd_ = -1;
        finish_in_place();
        return;  // the temporary file goes with the destructor
    }
    // The file gets the permissions of the one it replaces, or those a newly
    // created one would.
    const int fd = fd_;
    // put_in_place() closes the descriptor itself, so the destructor must no longer see it.
    // temp_path_ stays set until success, so that a failed replacement is still cleaned up.
    fd_ = -1;
    if (!platform::put_in_place(fd, temp_path_, target_))
        fail(name, with_errno("cannot write"));
    keep_on_signal();
    temp_path_.clear();  // it is the output now
}

void audio_writer::finish_in_place()
{
    if (owns_out_fd_) {
        const int fd = out_fd_;
        // Both members are cleared before closing, so the destructor does not close the number
        // again. The result matters because some write errors are reported only on close.
        out_fd_ = -1;
        if (fd_ == fd)
            fd_ = -1;
        if (platform::close_file(fd) != 0)
            fail(name, with_errno("cannot write"));
    }
}

}  // namespace tool

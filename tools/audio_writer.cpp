/*
 * Writes 16-bit PCM to a file, a device or standard output as WAV, FLAC, AIFF or raw samples, with
 * libsndfile loaded at run time for all but raw. The constructor decides where bytes go: a regular
 * target is built in a temporary file beside it that commit renames into place, while standard
 * output, devices and FIFOs take raw PCM directly and other formats by a copy from a temporary
 * file at commit. The calls run constructor, start, write as often as needed, then commit.
 * Destroying the writer without commit removes the temporary file and leaves a regular target as
 * it was.
 */
#include "audio_writer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "signal_cleanup.h"
#include "tool_error.h"

namespace tool {

// The libsndfile functions the writer uses.
struct sndfile_functions {
    // These signatures must match libsndfile's own, since the addresses come untyped from dlsym
    // and the compiler cannot check them.
    SNDFILE* (*open_fd)(int fd, int mode, SF_INFO* info, int close_desc);
    sf_count_t (*write_short)(SNDFILE* file, const short* samples, sf_count_t count);
    void (*write_sync)(SNDFILE* file);
    int (*close)(SNDFILE* file);
    const char* (*strerror)(SNDFILE* file);
    const char* (*error_number)(int error);
};

namespace {

// Leaves *f as it was when the library has no such function.
template <typename F>
bool find_function(void* library, const char* name, F* f)
{
    void* p = dlsym(library, name);
    if (p)
        std::memcpy(f, &p, sizeof p);  // an object pointer to a function pointer, as POSIX allows
    return p != nullptr;
}

// Loads libsndfile on first use; null, with the reason in *why, when it
// cannot be loaded. Never unloaded.
const sndfile_functions* load_sndfile(std::string* why)
{
    static sndfile_functions functions;
    static bool loaded = false;
    if (loaded)
        return &functions;
    // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load rather
    // than a later call in mid-output.
    void* library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* e = dlerror();
        *why = e ? e : "libsndfile.so.1 cannot be loaded";
        return nullptr;
    }
    if (!find_function(library, "sf_open_fd", &functions.open_fd) ||
        !find_function(library, "sf_write_short", &functions.write_short) ||
        !find_function(library, "sf_write_sync", &functions.write_sync) ||
        !find_function(library, "sf_close", &functions.close) ||
        !find_function(library, "sf_strerror", &functions.strerror) ||
        !find_function(library, "sf_error_number", &functions.error_number)) {
        *why = "libsndfile.so.1 lacks a function";
        return nullptr;
    }
    // Set only once every function is found, so a partly filled table is not handed out and a
    // failed load is tried again on the next call.
    loaded = true;
    return &functions;
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string extension_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "out.d/take" has no extension, while
    // "out.d/take.FLAC" gives "flac".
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
    // start returns before opening libsndfile for raw output, so this 0 is not used as a format
    // there.
    case output_format::raw: return 0;
    }
    return 0;
}

}  // namespace

// Takes the four names in any case and leaves *format alone on false. The spellings "aif" and
// "pcm" count only as path extensions.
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
    // Any other extension, or none, means WAV.
    return output_format::wav;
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

// Keeps the trailing slash, so that a name can be appended directly: "out/a.wav" gives "out/" and
// "a.wav" gives an empty string.
std::string folder_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a chain of symbolic links ends at, which need not exist yet.
std::string follow_links(const std::string& path)
{
    std::string p = path;
    // The limit ends a cycle of links, which would otherwise be followed forever.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = readlink(p.c_str(), target.data(), target.size() - 1);
        if (n <= 0)
            return p;
        const std::string t(target.data(), static_cast<size_t>(n));
        // A relative target counts from the link's own folder: "/a/x.wav" pointing to "b/y.wav"
        // leads to "/a/b/y.wav".
        p = t[0] == '/' ? t : folder_of(p) + t;
    }
    return p;
}

// ".NAME.part-XXXXXX" beside `path`, NAME shortened where the whole would
// exceed the longest name the folder takes.
std::string temporary_pattern(const std::string& path)
{
    const std::string dir = folder_of(path);
    const std::string base = path.substr(dir.size());
    const long longest = pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    const size_t limit = longest > 0 ? static_cast<size_t>(longest) : 255;
    const std::string suffix = ".part-XXXXXX";
    // One byte is for the leading dot. With a limit of 255 and the 12-byte suffix, NAME keeps at
    // most 242 bytes and the whole comes to 255.
    const size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 1;
    return dir + "." + base.substr(0, room) + suffix;
}

}  // namespace

audio_writer::audio_writer(const std::string& path, output_format format) : format_(format)
{
    name = path == "-" ? "standard output" : path;
    if (format == output_format::raw)
        raw_pending_.reset(new uint8_t[raw_write_size]);  // not zero-filled
    struct stat st;
    if (path == "-") {
        out_fd_ = 1;
    } else if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            fail(name, "cannot write: it is a directory");
        // A device or a FIFO: written as standard output is.
        out_fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (out_fd_ < 0)
            fail(name, with_errno("cannot write"));
        owns_out_fd_ = true;
    } else {
        // Renaming onto a symbolic link would replace the link itself, so the file it leads to
        // becomes the target.
        target_ = follow_links(path);
        // An existing file is replaced only where the user may write it.
        if (access(target_.c_str(), F_OK) == 0 && faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
            fail(name, with_errno("cannot write"));
        // Made in the target's folder so that the rename in commit stays within one file system.
        open_temporary(temporary_pattern(target_));
        return;
    }
    if (format == output_format::raw) {
        // Raw PCM streams straight out, so that a pipe gets it as it comes.
        fd_ = out_fd_;
        return;
    }
    const char* tmp = std::getenv("TMPDIR");
    // The encoded formats need a seekable file, as header fields such as lengths are filled in at
    // the end. target_ stays empty, which tells commit to copy the result out.
    open_temporary(std::string(tmp && *tmp ? tmp : "/tmp") + "/ro3dizorev-XXXXXX");
}

void audio_writer::open_temporary(const std::string& pattern)
{
    fd_ = create_removed_on_signal(pattern, &temp_path_);
    if (fd_ < 0)
        fail(name, with_errno("cannot write"));
}

audio_writer::~audio_writer()
{
    // Closed before its descriptor, which libsndfile may still write to while closing.
    if (file_)
        sndfile_->close(file_);
    if (fd_ >= 0 && fd_ != out_fd_)
        close(fd_);
    if (owns_out_fd_ && out_fd_ >= 0)
        close(out_fd_);
    // Still set after a copy to a device or standard output as well as after an abandoned write;
    // only a completed rename clears it.
    if (!temp_path_.empty()) {
        keep_on_signal();
        unlink(temp_path_.c_str());
    }
}

void audio_writer::start(int sample_rate, int channels)
{
    channels_ = channels;
    if (format_ == output_format::raw)
        return;
    std::string why;
    sndfile_ = load_sndfile(&why);
    if (!sndfile_)
        fail(name, "cannot write: " + why);
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = channels;
    info.format = sndfile_format(format_);
    // SF_FALSE leaves fd_ open when libsndfile closes its file, since commit still has to read it
    // back or set its permissions.
    file_ = sndfile_->open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
    if (!file_)
        fail(name, std::string("cannot write: ") + sndfile_->strerror(nullptr));
}

void audio_writer::write_bytes(int fd, const uint8_t* bytes, size_t size)
{
    // write may accept only part: if 600 of 1000 bytes go out, the next round sends the remaining
    // 400.
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(name, with_errno("cannot write"));
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

// count is in samples over all channels, not frames. For formats other than raw, start must come
// first, because without file_ the samples go to the gathering buffer, which only raw output
// allocates.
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
        write_pending();
        write_bytes(fd_, reinterpret_cast<const uint8_t*>(samples), 2 * count);
        return;
    }
#endif
    while (count > 0) {
        if (raw_fill_ == raw_write_size)
            write_pending();
        // Halving turns free bytes into samples. With 10 bytes free and 8 samples given, 5 are
        // taken now and 3 after the buffer is written out.
        const size_t take = std::min(count, (raw_write_size - raw_fill_) / 2);
        uint8_t* bytes = raw_pending_.get() + raw_fill_;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        std::memcpy(bytes, samples, 2 * take);
#else
        for (size_t i = 0; i < take; ++i) {
            // Converted to unsigned so that the shift is well defined: -2 becomes 0xFFFE and is
            // stored as FE FF.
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

// Does nothing when the buffer is empty, so commit can call it for every format.
void audio_writer::write_pending()
{
    write_bytes(fd_, raw_pending_.get(), raw_fill_);
    raw_fill_ = 0;
}

void audio_writer::commit()
{
    write_pending();
    if (fd_ == out_fd_) {
        finish_in_place();
        return;
    }
    if (file_) {
        sndfile_->write_sync(file_);
        const int rc = sndfile_->close(file_);
        // Cleared before the result is checked, so that the destructor does not close the file a
        // second time. The message then comes from the error number, as the handle is gone.
        file_ = nullptr;
        if (rc != 0)
            fail(name, std::string("cannot write: ") + sndfile_->error_number(rc));
    }
    if (target_.empty()) {
        // Made aside: now copied out in place.
        if (lseek(fd_, 0, SEEK_SET) < 0)
            fail(name, with_errno("cannot write"));
        std::vector<uint8_t> piece(1 << 16);
        for (;;) {
            const ssize_t n = ::read(fd_, piece.data(), piece.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(name, with_errno("cannot write"));
            if (n == 0)
                break;
            write_bytes(out_fd_, piece.data(), static_cast<size_t>(n));
        }
        close(fd_);
        fd_ = -1;
        finish_in_place();
        return;  // the temporary file goes with the destructor
    }
    // The file gets the permissions a newly created one would.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives the
    // file mode 0644.
    umask(mask);
    if (fchmod(fd_, 0666 & ~mask) != 0 || close(fd_) != 0) {
        fd_ = -1;
        fail(name, with_errno("cannot write"));
    }
    fd_ = -1;
    // Done only after a successful close, so a write error reported that late leaves the old file
    // in place.
    if (rename(temp_path_.c_str(), target_.c_str()) != 0)
        fail(name, with_errno("cannot write"));
    keep_on_signal();
    temp_path_.clear();  // it is the output now
}

void audio_writer::finish_in_place()
{
    if (owns_out_fd_) {
        const int fd = out_fd_;
        // Both descriptors are forgotten before the close, so that the destructor does not close
        // them again even if it fails. Standard output is not owned and stays open.
        out_fd_ = -1;
        if (fd_ == fd)
            fd_ = -1;
        if (close(fd) != 0)
            fail(name, with_errno("cannot write"));
    }
}

}  // namespace tool

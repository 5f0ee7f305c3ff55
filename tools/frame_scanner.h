// The tool's own walk over an MPEG-1 audio elementary stream: header fields,
// frame lengths and the CRC-16 of protected frames. Fed the same bytes as
// the decoder, it finds the same frames, in the same places, and so counts
// the frames that the decoder outputs as silence: words that look like a
// header but do not belong to the stream, and frames whose CRC fails.
#ifndef RO3DIZOREV_TOOL_FRAME_SCANNER_H
#define RO3DIZOREV_TOOL_FRAME_SCANNER_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "frame_tables.h"

namespace tool {

// The fields of one frame header word and the frame geometry they give.
struct frame_header {
    uint32_t word = 0;
    int id = 0;
    int layer_code = 0;
    int protection_bit = 0;
    int bitrate_index = 0;
    int sample_rate_index = 0;
    int padding_bit = 0;
    int private_bit = 0;
    int mode = 0;
    int mode_extension = 0;
    int copyright = 0;
    int original_copy = 0;
    int emphasis = 0;

    int layer = 0;             // 1, 2 or 3
    int sample_rate = 0;       // Hz
    int bitrate = 0;           // kbit/s; 500 for free format
    int channels = 0;
    int samples_per_frame = 0; // per channel
    int frame_bytes = 0;       // header, check word and padding included
    int sblimit = 0;
    int jsbound = 0;
    const layer2_table* table = nullptr;  // Layer II and III only
};

// The header that starts a stream: ID 1, a layer, a sampling frequency and
// a bitrate index other than 15. False when the word is refused.
bool parse_first_header(uint32_t word, frame_header* header);

// A later header: accepted only with the ID, layer and sampling frequency
// of the stream's first header.
bool parse_follow_up_header(uint32_t word, const frame_header& first, frame_header* header);

// The 32-bit word at `at`, most significant byte first; bytes beyond `size` read as 0.
uint32_t word_at(const uint8_t* bytes, size_t size, size_t at);

// One frame that the decoder outputs, muted or not.
struct scanned_frame {
    int channels;
    int samples_per_frame;  // per channel
};

struct scan_counts {
    uint64_t frames = 0;           // frames output, muted ones included
    uint64_t muted_frames = 0;     // refused header words and CRC failures
    uint64_t crc_errors = 0;
    uint64_t samples_per_channel = 0;
    int min_bitrate = 0;           // kbit/s over the frames with a listed bitrate; 0 when none
    int max_bitrate = 0;
    bool free_format = false;      // some frame has bitrate index 0
};

struct frame_scanner {
    // Starts on a stream whose first header has been accepted.
    explicit frame_scanner(const frame_header& first);

    // The next bytes of the stream, in any pieces.
    void feed(const uint8_t* bytes, size_t size);

    // End of stream: the last frame is completed with zero bytes, as the
    // decoder's end-of-stream flush does.
    void finish();

    scan_counts counts;
    // Every frame found, in order, until taken by the caller.
    std::deque<scanned_frame> frames;

private:
    // Searches b[0 .. n) from i on for the frames whose bytes are all there;
    // returns where the next search starts (beyond n after a frame whose
    // audio data runs past the bytes).
    size_t scan(const uint8_t* b, size_t n, size_t i);
    void keep(const uint8_t* bytes, size_t size);
    // Reads the frame's side information and returns where its audio data
    // ends, in bits from the start of `bytes`; counts a failed CRC.
    uint64_t walk_audio_data(const frame_header& h, size_t at);
    void add_frame(const frame_header& h, bool muted);

    frame_header first_;
    frame_header current_;  // the last accepted header
    std::vector<uint8_t> bytes_;  // held between pieces: what the next search needs
    size_t next_ = 0;             // where the next sync search starts, in bytes_
    const uint8_t* data_ = nullptr;  // the bytes the current search runs over
    size_t size_ = 0;
    bool finished_ = false;
};

// CRC-16 with the generator 0x8005, fed the low n bits of value, most
// significant first.
void crc16_update(int n, uint32_t value, uint32_t* crc);

}  // namespace tool

#endif

// SPDX-License-Identifier: BSD-2-Clause
// The samples an MP4 or QuickTime file lists, counted in its bytes as
// libavformat reads them. libavformat holds an index entry for every sample
// of every track from the moment it reads a track's sample tables (or a
// fragment's run of samples), and a table may list millions of samples in a
// few bytes. So the counts are taken from the bytes before libavformat
// parses them, and the file is refused before the index is built once they
// pass what the tool lets it hold.
//
// The boxes at the top level are walked; inside the index boxes (moov, and
// moof of a fragmented file) every sample size table (stsz, stz2) and
// fragment run (trun) is counted wherever it lies, since libavformat reads
// one wherever it is nested.
#ifndef RO3DIZOREV_MEDIA_MP4_SAMPLE_TALLY_H
#define RO3DIZOREV_MEDIA_MP4_SAMPLE_TALLY_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

struct mp4_sample_tally {
    // The bytes read at `offset` on. Reads may jump (seeks) over the body of a
    // box at the top level that is not an index, and go back over bytes
    // already looked at; a jump over bytes the count needs ends it (`lost`).
    void read(const uint8_t* bytes, size_t size, uint64_t offset);

    // The next bytes the count needs, from next_wanted() up to wanted_until():
    // for reading a file's index ahead of libavformat, box by box.
    uint64_t next_wanted() const;
    uint64_t wanted_until() const;

    uint64_t samples = 0;           // listed so far, in all tracks
    uint64_t index_bytes = 0;       // of the index boxes looked through
    bool compressed_index = false;  // a cmov box: an index compressed with zlib, whose tables are not seen
    bool lost = false;              // also at a top-level box that is none: nothing after it is read

private:
    void top_level_byte(uint8_t b, uint64_t at);
    void index_byte(uint8_t b);

    uint64_t seen_ = 0;           // the offset of the next byte to look at
    uint64_t next_box_ = 0;       // where the next top-level box begins
    std::vector<uint8_t> header_; // of that box, as it arrives
    uint64_t index_end_ = 0;      // the end of the index box being looked through, if any
    uint8_t recent_[20] = {};     // the index's last bytes, newest last
    uint64_t box_bytes_ = 0;      // looked at in this index box
};

}  // namespace media

#endif

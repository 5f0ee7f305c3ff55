// SPDX-License-Identifier: BSD-2-Clause
#include "input/riff_cdxa.h"

#include "input/container_demuxer.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace media {

namespace {

constexpr size_t sector_bytes = 2352;
constexpr uint8_t sector_sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr size_t mode_at = 15;
constexpr size_t submode_at = 18;        // in the Mode 2 subheader
constexpr uint8_t submode_form2 = 0x20;
constexpr size_t mode1_data_at = 16;
constexpr size_t mode2_data_at = 24;
constexpr size_t form1_data_bytes = 2048;
constexpr size_t form2_data_bytes = 2324;

}  // namespace

uint64_t riff_cdxa_demuxer::chunk_begin(const std::string& id, uint32_t size)
{
    in_data_ = id == "data";
    // Rips often give the sectors' chunk a size that does not match the file.
    return in_data_ ? riff_open_ended : size;
}

void riff_cdxa_demuxer::chunk_body(const uint8_t* bytes, size_t size, uint64_t input_offset)
{
    if (!in_data_)
        return;
    while (size > 0) {
        if (sector_.empty())
            sector_offset_ = input_offset;
        const size_t k = std::min(size, sector_bytes - sector_.size());
        sector_.insert(sector_.end(), bytes, bytes + k);
        bytes += k;
        size -= k;
        input_offset += k;
        if (sector_.size() == sector_bytes)
            take_sector();
    }
}

void riff_cdxa_demuxer::finish()
{
    walker_.finish();
    system_stream_.finish();
}

// A sector without its sync pattern is out of step: the gathering starts
// again at the next sync pattern.
void riff_cdxa_demuxer::take_sector()
{
    if (std::memcmp(sector_.data(), sector_sync, sizeof sector_sync) != 0) {
        size_t at = 1;
        while (at + sizeof sector_sync <= sector_.size() &&
               std::memcmp(sector_.data() + at, sector_sync, sizeof sector_sync) != 0)
            ++at;
        at = std::min(at, sector_.size() - sizeof sector_sync + 1);
        sector_.erase(sector_.begin(), sector_.begin() + static_cast<std::ptrdiff_t>(at));
        sector_offset_ += at;
        return;
    }
    size_t from = mode1_data_at;
    size_t size = form1_data_bytes;
    if (sector_[mode_at] == 2) {
        from = mode2_data_at;
        size = (sector_[submode_at] & submode_form2) ? form2_data_bytes : form1_data_bytes;
    }
    system_stream_.feed(sector_.data() + from, size, sector_offset_ + from);
    sector_.clear();
}

namespace {

bool is_cdxa_file(const std::vector<uint8_t>& head)
{
    return is_riff_file(head, "CDXA");
}

container_demuxer open_cdxa_file(demux_sink& sink)
{
    return demuxer_of(std::make_shared<riff_cdxa_demuxer>(sink));
}

}  // namespace

// RIFF CDXA: Video CD sectors holding an MPEG-1 system stream.
extern const container_type cdxa_file = {"Video CD (RIFF CDXA)", "a", is_cdxa_file, open_cdxa_file, nullptr, nullptr};

}  // namespace media

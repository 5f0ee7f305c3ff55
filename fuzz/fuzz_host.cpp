// SPDX-License-Identifier: BSD-2-Clause
#include "fuzz_host.h"

#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"
#include "code_path/code_path.h"

namespace fuzzing {

namespace {

// These counters are shared by the whole file because the allocator callbacks receive no context
// pointer. The constructor zeroes them, so two hosts alive at once would spoil each other's
// counts.
long host_allocations = 0;
long host_releases = 0;

void* RO3DIZOREV_CALL host_allocate(uint32_t byte_count)
{
    ++host_allocations;
    return std::malloc(byte_count);
}

void RO3DIZOREV_CALL host_release(void* block)
{
    ++host_releases;
    std::free(block);
}

audio_function RO3DIZOREV_CALL host_lookup(const char* name)
{
    if (std::strcmp(name, "malloc") == 0)
        return reinterpret_cast<audio_function>(host_allocate);
    if (std::strcmp(name, "free") == 0)
        return reinterpret_cast<audio_function>(host_release);
    return nullptr;
}

constexpr uint8_t canary = 0xA5;
// Calls on the same bytes that may make no progress in a row: one that only
// hands the bytes back is allowed, a second one would hang a host.
constexpr int stalls_allowed = 1;

// Length of the current run of calls without progress; step() raises it or sets it back to 0.
int stalls = 0;

}  // namespace

fuzz_host::fuzz_host(uint32_t choice)
{
    // With choice 11 (binary 1011), bit 0 selects the counted allocator, bit 1 accepts low
    // sampling frequencies, and 11 >> 2 = 2 is the path index before the modulo.
    const bool host_allocator = (choice & 1) != 0;
    accept_lsf = (choice & 2) != 0;
    const code_path path = static_cast<code_path>((choice >> 2) % code_path_count);
    FUZZ_REQUIRE(use_code_path(code_path_available(path) ? path : code_path_scalar));
    host_allocations = host_releases = 0;
    stalls = 0;
    decoder = host_allocator ? open_VADIdu_Audio_stream_ex(host_lookup, nullptr, nullptr) : open_VADIdu_Audio_stream();
    FUZZ_REQUIRE(decoder != nullptr);
    // Opening takes exactly one block through the lookup, and none is counted when the decoder
    // uses the standard allocator.
    FUZZ_REQUIRE(host_allocations == (host_allocator ? 1 : 0));
    if (accept_lsf)
        FUZZ_REQUIRE(enable_audio_lsf(decoder, 1) == 0);
}

fuzz_host::~fuzz_host()
{
    // Read before the free, so that the comparison afterwards also shows that freeing allocated
    // nothing.
    const long allocations = host_allocations;
    FUZZ_REQUIRE(free_audio_decoder(decoder) == 0);
    // One block per decoder, released by the allocator that made it, and
    // nothing allocated while decoding.
    FUZZ_REQUIRE(host_allocations == allocations && host_releases == allocations);
}

size_t fuzz_host::start(const uint8_t* bytes, size_t count)
{
    // Cleared first, so that a search that finds nothing leaves the host stopped even if an
    // earlier stream had started.
    started = false;
    const size_t at = host_loop::find_start(bytes, count, [this, bytes](size_t from, uint32_t n) {
        const int32_t r = init_audio_decoder(decoder, bytes + from, n);
        FUZZ_REQUIRE(r == 0 || r == 1);
        return r;
    });
    if (at < count) {
        started = true;
        check_header();
    }
    return at;
}

// A capacity of 0 still gets a one-byte buffer: the call has a real address to receive, and the
// canary loop has a byte that must stay untouched.
host_loop::step_result fuzz_host::step(const uint8_t* bytes, size_t count)
{
    // Exactly the capacity, so that a write past it is caught; the canary
    // shows writes past what the call reports.
    std::vector<uint8_t> pcm(capacity == 0 ? 1 : capacity, canary);
    const host_loop::step_result r = host_loop::step(decoder, reinterpret_cast<int16_t*>(pcm.data()), capacity, bytes,
                                                     static_cast<uint32_t>(count));
    FUZZ_REQUIRE(r.stored <= capacity && r.stored % 2 == 0);
    for (size_t i = r.stored; i < pcm.size(); ++i)
        FUZZ_REQUIRE(pcm[i] == canary);
    const int32_t state = get_audio_state(decoder);
    FUZZ_REQUIRE(state == 0 || state == 1);
    FUZZ_REQUIRE(r.consumed >= 0);
    if (bytes)
        FUZZ_REQUIRE(static_cast<size_t>(r.consumed) <= count);
    else
        FUZZ_REQUIRE(r.consumed <= 4096);  // undecoded held bytes
    last_stored = r.stored;
    last_result = r.consumed;
    // Counted over both channels at two bytes a sample, and before check_counts(), which holds
    // this total against the frames output.
    pcm_samples += r.stored / 2;

    // Only a call with input and room for a sample can stall; a flush, an empty call or a tiny
    // capacity ends the run. The first stall makes the count 1 and passes, a second in a row makes
    // it 2 and stops.
    if (bytes && count > 0 && capacity >= 2 && r.consumed == 0 && r.stored == 0)
        FUZZ_REQUIRE(++stalls <= stalls_allowed);
    else
        stalls = 0;
    check_header();
    check_counts();
    return r;
}

size_t fuzz_host::decode(const uint8_t* bytes, size_t count)
{
    const host_loop::step_result r = step(bytes, count);
    // A flush offers no bytes, so what it reports as consumed must not advance the caller's
    // position.
    return bytes ? static_cast<size_t>(r.consumed) : 0;
}

void fuzz_host::flush_all()
{
    // Below two bytes no sample fits, and a flush storing nothing would not show that the decoder
    // is empty. The caller's capacity is put back at the end.
    const uint32_t saved = capacity;
    if (capacity < 2)
        capacity = 4608;
    FUZZ_REQUIRE(host_loop::flush([this](const uint8_t* bytes, uint32_t count) { return step(bytes, count); }, 100000));
    // The flushes are over once one stores nothing: no later one finds more.
    decode(nullptr, 0);
    FUZZ_REQUIRE(last_stored == 0);
    capacity = saved;
}

void fuzz_host::reset()
{
    // A reset must keep the state and the frame totals while the synthesis offset returns to 64.
    const int32_t state = get_audio_state(decoder);
    FUZZ_REQUIRE(reset_audio_decoder(decoder) == 0);
    FUZZ_REQUIRE(get_audio_state(decoder) == state);
    FUZZ_REQUIRE(get_audio_header(decoder)->synthesis_offset == 64);
    // Copied because check_counts() overwrites counts. That check lets totals grow, whereas here
    // they must be equal.
    const audio_statistics before = counts;
    check_counts();
    FUZZ_REQUIRE(counts.frames_output == before.frames_output && counts.frames_muted == before.frames_muted);
}

void fuzz_host::check_counts()
{
    audio_statistics now;
    // The fill exposes fields the call leaves unwritten, such as a nonzero reserved; size is set
    // after it, or it would be overwritten.
    std::memset(&now, 0xA5, sizeof now);
    now.size = sizeof now;
    FUZZ_REQUIRE(get_audio_statistics(decoder, &now) == static_cast<int32_t>(sizeof now));
    FUZZ_REQUIRE(now.size == sizeof now && now.reserved == 0);
    // Each muted frame has exactly one of three causes, so the causes add up to the total.
    FUZZ_REQUIRE(now.frames_muted == now.crc_failures + now.refused_headers + now.overlong_frames);
    FUZZ_REQUIRE(now.frames_muted <= now.frames_output);
    FUZZ_REQUIRE(now.frames_output >= counts.frames_output && now.crc_failures >= counts.crc_failures &&
                 now.refused_headers >= counts.refused_headers && now.overlong_frames >= counts.overlong_frames);
    // Every sample delivered belongs to a frame output, of at most 1152
    // samples for each of two channels.
    FUZZ_REQUIRE(pcm_samples <= now.frames_output * 2304);
    // Stored last, since the comparisons above need the previous reading.
    counts = now;
}

void fuzz_host::check_header() const
{
    const audio_header* h = get_audio_header(decoder);
    FUZZ_REQUIRE(h != nullptr && h == get_audio_header(decoder));
    // Holds before any stream is found too; the checks past the return need a started stream.
    FUZZ_REQUIRE(h->synthesis_offset % 32 == 0 && h->synthesis_offset >= 0 && h->synthesis_offset <= 480);
    if (!started)
        return;
    static const int32_t rates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    FUZZ_REQUIRE(h->id == 1 || (h->id == 0 && accept_lsf));
    // The code runs opposite to the layer: 3 means layer 1, and 1 means layer 3.
    FUZZ_REQUIRE(h->layer_code >= 1 && h->layer_code <= 3 && h->layer == 4 - h->layer_code);
    FUZZ_REQUIRE(h->sample_rate_index >= 0 && h->sample_rate_index <= 2);
    // The checks on id and index above keep this lookup inside the table; id 1 with index 1 gives
    // 48000.
    FUZZ_REQUIRE(h->sample_rate == rates[h->id][h->sample_rate_index]);
    FUZZ_REQUIRE(h->channels == (h->mode == 3 ? 1 : 2));
    FUZZ_REQUIRE(h->samples_per_frame == (h->layer == 1 ? 384 : h->layer == 3 && h->id == 0 ? 576 : 1152));
    // A frame and the four bytes after it must fit the staging area.
    FUZZ_REQUIRE(h->frame_bytes >= 4 && h->frame_bytes + 4 <= 4096);
    FUZZ_REQUIRE(h->bits_per_sample == 16);
    FUZZ_REQUIRE(h->bytes_per_sample_frame == 2 || h->bytes_per_sample_frame == 4);
    FUZZ_REQUIRE(h->output_ready == (h->layer <= 2 ? 1 : 0));
    if (h->layer == 1)
        FUZZ_REQUIRE(h->sblimit == 32);
    else if (h->id == 0)
        FUZZ_REQUIRE(h->sblimit == 30);
    else
        FUZZ_REQUIRE(h->sblimit == 8 || h->sblimit == 12 || h->sblimit == 27 || h->sblimit == 30);
    // In mode 1 the bound is 4, 8, 12 or 16 for extensions 0 to 3; in other modes it equals
    // sblimit.
    if (h->mode == 1)
        FUZZ_REQUIRE(h->jsbound == 4 * (h->mode_extension + 1));
    else
        FUZZ_REQUIRE(h->jsbound == h->sblimit);
}

}  // namespace fuzzing

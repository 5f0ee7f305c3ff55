// SPDX-License-Identifier: BSD-2-Clause
// ro3dizorev_raw IN OUT: decodes a Layer I/II stream into raw interleaved
// signed 16-bit little-endian PCM through the public entry points. The
// whole-process comparison with a peer decoder uses it when the command-line
// tool is not built.
#include <cstdio>

#include "bench_host.h"

namespace {

void write_pcm(void* context, const int16_t* pcm, uint32_t count)
{
    std::fwrite(pcm, 1, count, static_cast<FILE*>(context));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ro3dizorev_raw IN OUT\n");
        return 2;
    }
    bool ok = false;
    const std::vector<uint8_t> stream = bench::read_whole_file(argv[1], &ok);
    if (!ok) {
        std::fprintf(stderr, "ro3dizorev_raw: %s: cannot read\n", argv[1]);
        return 1;
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "ro3dizorev_raw: %s: cannot write\n", argv[2]);
        return 1;
    }
    // PCM a megabyte at a time: few, large writes.
    const bench::decode_totals t = bench::decode_stream(stream, 0, 1u << 20, write_pcm, out);
    const bool written = std::fclose(out) == 0;
    if (!t.started) {
        std::fprintf(stderr, "ro3dizorev_raw: %s: no MPEG audio frame found\n", argv[1]);
        return 1;
    }
    if (!written) {
        std::fprintf(stderr, "ro3dizorev_raw: %s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}

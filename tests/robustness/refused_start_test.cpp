// SPDX-License-Identifier: BSD-2-Clause
// A host that decodes although init_audio_decoder refused the stream's start
// (which the interface does not support) must still not make the decoder
// read outside its tables or stop consuming. The refused first header here
// has bitrate index 15: it is refused after its layer code is stored, on a
// decoder that has never accepted a header and so knows no layer.
#include <gtest/gtest.h>

#include "ro3dizorev.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

TEST(RefusedStart, DecodingAnywayAcceptsNoHeaderAndConsumesEverything)
{
    SKIP_WITHOUT_CONFORMANCE();
    const std::vector<uint8_t> stream = read_file(conformance_dir() + "/l2-fl11.bit");  // 44.1 kHz, Layer II
    const uint8_t forbidden_bitrate[] = {0xFF, 0xFD, 0xF0, 0x00};
    audio_stream* s = open_VADIdu_Audio_stream();
    ASSERT_EQ(init_audio_decoder(s, forbidden_bitrate, sizeof forbidden_bitrate), 1);

    std::vector<int16_t> pcm(8192);
    size_t pos = 0;
    size_t stored_total = 0;
    for (int calls = 0; pos < stream.size() && calls < 10000; ++calls) {
        uint32_t stored = 16384;
        pos += static_cast<size_t>(get_audio_samples(s, pcm.data(), &stored, stream.data() + pos,
                                                     static_cast<uint32_t>(stream.size() - pos)));
        stored_total += stored;
    }
    EXPECT_EQ(pos, stream.size());
    EXPECT_EQ(stored_total, 0u) << "no header belongs to a stream that never started";
    EXPECT_EQ(get_audio_header(s)->layer, 0);
    free_audio_decoder(s);
}

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
// The conformance streams through the entry points, as a host decodes them.
#include <gtest/gtest.h>

#include "support/host_loop.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

class HostConformance : public ::testing::TestWithParam<conformance_stream> {};

TEST_P(HostConformance, OneShotMeetsFullAccuracyWithTheExpectedFigures)
{
    SKIP_WITHOUT_CONFORMANCE();
    const conformance_stream& cs = GetParam();
    const host_result r = decode_one_shot(read_conformance_stream(cs));
    // Ends the test here if decoding never started, so the header and PCM checks below run only on
    // a started decode.
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.header.layer, cs.layer);
    EXPECT_EQ(r.header.sample_rate, cs.sample_rate);
    EXPECT_EQ(r.header.channels, cs.channels);
    expect_conformance_figures(r.pcm, cs);
}

TEST_P(HostConformance, RandomPiecesAndCapacitiesGiveTheOneShotPcm)
{
    SKIP_WITHOUT_CONFORMANCE();
    const std::vector<uint8_t> stream = read_conformance_stream(GetParam());
    const host_result whole = decode_one_shot(stream);
    for (uint32_t trial = 1; trial <= 3; ++trial) {
        // The trial number picks both size sequences, so trial 2 uses 2 for the pieces and 102 for
        // the capacities, and a failing trial can be repeated. Pieces start at 1 byte, but
        // capacities start at 0, so a call may offer no room for PCM.
        const host_result pieces =
            decode_with_host_loop(stream, random_sizes(trial, 1, 5000), random_sizes(trial + 100, 0, 20000));
        // Compared inside EXPECT_TRUE, so a mismatch reports the trial rather than sample values,
        // and later trials still run.
        EXPECT_TRUE(pieces.pcm == whole.pcm) << "trial " << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, HostConformance, ::testing::ValuesIn(conformance_streams()),
                         conformance_test_name);

}  // namespace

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
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.header.layer, cs.layer);
    EXPECT_EQ(r.header.sample_rate, cs.sample_rate);
    EXPECT_EQ(r.header.channels, cs.channels);
    ASSERT_EQ(r.pcm.size(), cs.samples);

    const pcm_comparison c = compare_pcm(r.pcm, read_reference_pcm(cs), cs.samples);
    EXPECT_LT(c.rms, 0.2887) << "full accuracy";
    EXPECT_LE(c.max_abs, 2) << "full accuracy";
    EXPECT_NEAR(c.rms, cs.rms, 0.00005);
    EXPECT_EQ(c.max_abs, cs.max_abs);
    EXPECT_EQ(c.differing, cs.differing);
}

TEST_P(HostConformance, RandomPiecesAndCapacitiesGiveTheOneShotPcm)
{
    SKIP_WITHOUT_CONFORMANCE();
    const std::vector<uint8_t> stream = read_conformance_stream(GetParam());
    const host_result whole = decode_one_shot(stream);
    for (uint32_t trial = 1; trial <= 3; ++trial) {
        const host_result pieces =
            decode_with_host_loop(stream, random_sizes(trial, 1, 5000), random_sizes(trial + 100, 0, 20000));
        EXPECT_TRUE(pieces.pcm == whole.pcm) << "trial " << trial;
    }
}

std::string stream_name(const ::testing::TestParamInfo<conformance_stream>& info)
{
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Streams, HostConformance, ::testing::ValuesIn(conformance_streams()), stream_name);

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
#include "support/test_files.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace testing_support {

// Ties a fixed table of expected figures to the files on disk. A test takes an entry from the
// table, reads its .bit file, decodes it and hands the samples to expect_conformance_figures,
// which reads the matching .pcm file and compares the two. The folder is looked up anew on each
// call, so tests should first check that conformance_dir is not empty.
const std::vector<conformance_stream>& conformance_streams()
{
    // The sample count is frames times 384 (Layer I) or 1152 (Layer II) times channels: 49 * 384 *
    // 2 = 37632 for l1-fl1. As the largest difference is 1 throughout, rms is the root of
    // differing / samples: sqrt(71 / 37632) = 0.0434.
    static const std::vector<conformance_stream> streams = {
        {"l1-fl1", 1, 32000, 384, 2, true, 49, 37632, 0.0434, 1, 71},
        {"l1-fl2", 1, 44100, 384, 2, true, 49, 37632, 0.0440, 1, 73},
        {"l1-fl3", 1, 48000, 384, 2, true, 49, 37632, 0.0434, 1, 71},
        {"l1-fl4", 1, 32000, 32, 1, false, 49, 18816, 0.0372, 1, 26},
        {"l1-fl5", 1, 48000, 448, 2, true, 49, 37632, 0.0103, 1, 4},
        {"l1-fl6", 1, 44100, 384, 2, true, 49, 37632, 0.0422, 1, 67},
        {"l1-fl7", 1, 44100, 384, 2, true, 63, 48384, 0.0380, 1, 70},
        {"l1-fl8", 1, 44100, 384, 2, false, 49, 37632, 0.0461, 1, 80},
        {"l2-fl10", 2, 32000, 192, 2, true, 49, 112896, 0.0276, 1, 86},
        {"l2-fl11", 2, 44100, 192, 2, true, 49, 112896, 0.0337, 1, 128},
        {"l2-fl12", 2, 48000, 192, 2, true, 49, 112896, 0.0371, 1, 155},
        {"l2-fl13", 2, 32000, 32, 1, false, 49, 56448, 0.0471, 1, 125},
        {"l2-fl14", 2, 48000, 384, 2, true, 16, 36864, 0.0701, 1, 181},
        {"l2-fl15", 2, 48000, 384, 2, true, 16, 36864, 0.0466, 1, 80},
        {"l2-fl16", 2, 48000, 256, 2, true, 63, 145152, 0.0386, 1, 216},
    };
    return streams;
}

static bool is_directory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string conformance_dir_tried()
{
    const char* env = std::getenv("RO3DIZOREV_CONFORMANCE_DIR");
    // A variable that is set but empty counts as unset, and the built-in path is used.
    return env && *env ? env : RO3DIZOREV_CONFORMANCE_DIR;
}

std::string conformance_dir()
{
    const std::string dir = conformance_dir_tried();
    return is_directory(dir) ? dir : std::string();
}

std::string window_table_path()
{
    return RO3DIZOREV_WINDOW_TABLE;
}

// A file that cannot be opened marks the running test as failed but does not stop it; the caller
// goes on with an empty vector.
std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << "cannot read " << path;
        return bytes;
    }
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

std::vector<uint8_t> read_conformance_stream(const conformance_stream& s)
{
    return read_file(conformance_dir() + "/" + s.name + ".bit");
}

std::vector<int16_t> read_reference_pcm(const conformance_stream& s)
{
    const std::vector<uint8_t> bytes = read_file(conformance_dir() + "/" + s.name + ".pcm");
    // Samples are 16-bit, low byte first, whatever the host's order: FF FF reads as -1. An odd
    // last byte is dropped.
    std::vector<int16_t> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return pcm;
}

pcm_comparison compare_pcm(const std::vector<int16_t>& decoded, const std::vector<int16_t>& reference,
                           size_t count)
{
    pcm_comparison c;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const int a = i < decoded.size() ? decoded[i] : 0;
        const int b = i < reference.size() ? reference[i] : 0;
        // Taken in int, where the widest gap, 32767 - (-32768) = 65535, fits; its square would
        // not, hence the double in the sum.
        const int d = a - b;
        sum += static_cast<double>(d) * d;
        if (std::abs(d) > c.max_abs)
            c.max_abs = std::abs(d);
        if (d != 0)
            ++c.differing;
    }
    c.compared = count;
    c.rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    return c;
}

// GoogleTest takes only letters, digits and underscores in parameter names, so the dash has to go.
std::string conformance_test_name(const ::testing::TestParamInfo<conformance_stream>& info)
{
    std::string name = info.param.name;
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    return name;
}

void expect_conformance_figures(const std::vector<int16_t>& pcm, const conformance_stream& s)
{
    // A wrong length ends this function only, not the test that called it.
    ASSERT_EQ(pcm.size(), s.samples) << s.name;
    const pcm_comparison c = compare_pcm(pcm, read_reference_pcm(s), s.samples);
    EXPECT_LT(c.rms, 0.2887) << s.name << ": full accuracy";
    EXPECT_LE(c.max_abs, 2) << s.name << ": full accuracy";
    // Half a unit of the table's fourth decimal: 0.0434 admits about 0.04335 to 0.04345.
    EXPECT_NEAR(c.rms, s.rms, 0.00005) << s.name;
    EXPECT_EQ(c.max_abs, s.max_abs) << s.name;
    EXPECT_EQ(c.differing, s.differing) << s.name;
}

std::string test_work_dir()
{
    const std::string dir = RO3DIZOREV_TEST_WORK_DIR;
    // Fails harmlessly when the folder already exists. Only the last part of the path is made, so
    // its parent must be there.
    mkdir(dir.c_str(), 0755);
    return dir;
}

}  // namespace testing_support

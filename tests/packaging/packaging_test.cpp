// SPDX-License-Identifier: BSD-2-Clause
// What the project hands to others: the example host, the installed tree
// and its two ways in, pkg-config and the CMake package.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/host_loop.h"
#include "support/test_files.h"

using namespace testing_support;

namespace {

std::string slurp(const std::string& path)
{
    const std::vector<uint8_t> b = read_file(path);
    return std::string(b.begin(), b.end());
}

bool exists(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link whose target was not installed counts as absent.
    return stat(path.c_str(), &st) == 0;
}

// Runs a shell command with its output in `log`; true when it succeeds.
bool run(const std::string& command, const std::string& log)
{
    // The parentheses make the redirection cover a whole chain: for "a && b", the output of both
    // lands in the log, standard error included.
    return std::system(("( " + command + " ) >'" + log + "' 2>&1").c_str()) == 0;
}

std::string fresh_dir(const std::string& name)
{
    // The process id keeps test processes running at the same time out of each other's
    // directories; the name separates the tests within one process.
    const std::string dir = test_work_dir() + "/packaging-" + name + "-" + std::to_string(getpid());
    run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'", "/dev/null");
    return dir;
}

// What the consumers print for the sample: rate, channels, samples.
std::string expected_summary()
{
    // The count is over all channels together, as in the consumer, which divides the PCM bytes by
    // two and not by the channel count.
    const host_result r = decode_one_shot(read_file(RO3DIZOREV_SAMPLE));
    return std::to_string(r.header.sample_rate) + " " + std::to_string(r.header.channels) + " " +
           std::to_string(r.pcm.size()) + "\n";
}

struct installed_tree {
    std::string dir;
    std::string prefix;
    std::string libdir;
};

// Installs the finished build under a prefix of its own, so each test sees only what the install
// step put there. A failed install is recorded without stopping the caller, since the fatal
// assertions cannot be used in a function that returns a value.
installed_tree install(const std::string& name)
{
    installed_tree t;
    t.dir = fresh_dir(name);
    t.prefix = t.dir + "/prefix";
    t.libdir = t.prefix + "/" + RO3DIZOREV_INSTALL_LIBDIR;
    const std::string log = t.dir + "/install.log";
    EXPECT_TRUE(run(std::string("'") + RO3DIZOREV_CMAKE + "' --install '" + RO3DIZOREV_BUILD_DIR + "' --prefix '" +
                        t.prefix + "'",
                    log))
        << slurp(log);
    return t;
}

TEST(Packaging, HostExampleDecodesTheSampleLikeTheLibrary)
{
    const std::string dir = fresh_dir("host");
    const std::string log = dir + "/host.log";
    ASSERT_TRUE(run(std::string("'") + RO3DIZOREV_HOST_EXAMPLE + "' '" + RO3DIZOREV_SAMPLE + "' '" + dir + "/out.raw'", log))
        << slurp(log);
    const std::vector<uint8_t> raw = read_file(dir + "/out.raw");
    std::vector<int16_t> pcm(raw.size() / 2);
    // The raw file is read as low byte first, whatever the machine's own order: bytes 34 12 give
    // 0x1234, and FF FF give 65535, which becomes -1.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)));
    const host_result library = decode_one_shot(read_file(RO3DIZOREV_SAMPLE));
    // Without this, two empty outputs would compare equal and the test would pass with nothing
    // decoded.
    ASSERT_FALSE(library.pcm.empty());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the sample vectors.
    EXPECT_TRUE(pcm == library.pcm);
}

TEST(Packaging, InstalledTreeHoldsTheToolItsManPageAndTheHeader)
{
    const installed_tree t = install("files");
    EXPECT_TRUE(exists(t.prefix + "/include/ro3dizorev.h"));
    EXPECT_TRUE(exists(t.libdir + "/libro3dizorev.so"));
    EXPECT_TRUE(exists(t.libdir + "/pkgconfig/ro3dizorev.pc"));
    EXPECT_TRUE(exists(t.libdir + "/cmake/ro3dizorev/ro3dizorevConfig.cmake"));
    EXPECT_TRUE(exists(t.prefix + "/share/man/man1/ro3dizorev.1"));
    // The installed tool finds the installed library by itself.
    const std::string log = t.dir + "/tool.log";
    // Both commands write to one log, so the exact comparison below also requires that the quiet
    // decode print nothing.
    ASSERT_TRUE(run("'" + t.prefix + "/bin/ro3dizorev' decode -q '" + RO3DIZOREV_SAMPLE + "' -o '" + t.dir +
                        "/tone.wav' && '" + t.prefix + "/bin/ro3dizorev' --version",
                    log))
        << slurp(log);
    EXPECT_EQ(slurp(log), "ro3dizorev 1.0.0\n");
    EXPECT_TRUE(exists(t.dir + "/tone.wav"));
}

TEST(Packaging, PkgConfigConsumerBuildsAndDecodes)
{
    const installed_tree t = install("pkg-config");
    const std::string log = t.dir + "/build.log";
    // The variable is set for this one pkg-config call, which runs inside the command substitution
    // below, and puts the fresh prefix ahead of the default search path.
    const std::string pc = "PKG_CONFIG_PATH='" + t.libdir + "/pkgconfig' pkg-config";
    // The rpath lets the consumer find the shared library in the private prefix at run time, with
    // no change to the environment.
    ASSERT_TRUE(run(std::string("'") + RO3DIZOREV_C_COMPILER + "' " + RO3DIZOREV_CONSUMER_FLAGS + " '" +
                        RO3DIZOREV_CONSUMER_DIR + "/consumer.c' $(" + pc + " --cflags --libs ro3dizorev) -Wl,-rpath,'" +
                        t.libdir + "' " + RO3DIZOREV_CONSUMER_LIBS + " -o '" + t.dir + "/consumer'",
                    log))
        << slurp(log);
    const std::string out = t.dir + "/out.txt";
    // The log takes standard error too, so a stray warning from the consumer would make the
    // comparison with the summary fail.
    ASSERT_TRUE(run("'" + t.dir + "/consumer' '" + RO3DIZOREV_SAMPLE + "'", out)) << slurp(out);
    EXPECT_EQ(slurp(out), expected_summary());
}

TEST(Packaging, CMakePackageConsumerBuildsAndDecodes)
{
    const installed_tree t = install("cmake");
    const std::string log = t.dir + "/build.log";
    const std::string cmake = std::string("'") + RO3DIZOREV_CMAKE + "'";
    // Configuring and building are chained, so a package that is not found stops the test here
    // with its message in the log. The prefix path points the search at the fresh installation.
    ASSERT_TRUE(run(cmake + " -S '" + RO3DIZOREV_CONSUMER_DIR + "' -B '" + t.dir + "/build' -G '" +
                        RO3DIZOREV_CMAKE_GENERATOR + "' -DCMAKE_PREFIX_PATH='" + t.prefix + "' -DCMAKE_C_COMPILER='" +
                        RO3DIZOREV_C_COMPILER + "' -DCONSUMER_FLAGS='" + RO3DIZOREV_CONSUMER_FLAGS + "' -DCONSUMER_LIBS='" +
                        RO3DIZOREV_CONSUMER_LIBS + "' && " + cmake + " --build '" +
                        t.dir + "/build'",
                    log))
        << slurp(log);
    const std::string out = t.dir + "/out.txt";
    ASSERT_TRUE(run("'" + t.dir + "/build/consumer' '" + RO3DIZOREV_SAMPLE + "'", out)) << slurp(out);
    EXPECT_EQ(slurp(out), expected_summary());
}

}  // namespace

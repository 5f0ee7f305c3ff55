// SPDX-License-Identifier: BSD-2-Clause
// Where the tool writes: a regular file is replaced only when complete and
// only where the user may write it; devices and FIFOs are written in place,
// as standard output is; links are followed; a signal or a file size limit
// leaves no temporary file behind; the longest name the folder takes works.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "support/encoder_streams.h"
#include "support/host_loop.h"
#include "support/test_files.h"
#include "tool_runner.h"

using namespace testing_support;
using namespace tool_testing;

namespace {

using bytes = std::vector<uint8_t>;

encoder_options news()
{
    encoder_options o;
    o.sample_rate = 48000;
    o.bitrate = 192;
    o.seconds = 1.0;
    return o;
}

// The PCM as a raw file holds it: 16 bits, low byte first, whatever the host's byte order. Going
// through uint16_t keeps sign bits out of the shift: -2 is 0xFFFE and becomes FE FF.
std::string raw_bytes_of(const std::vector<int16_t>& pcm)
{
    std::string s;
    for (const int16_t v : pcm) {
        s.push_back(static_cast<char>(static_cast<uint16_t>(v) & 0xFF));
        s.push_back(static_cast<char>(static_cast<uint16_t>(v) >> 8));
    }
    return s;
}

std::string slurp(const std::string& path)
{
    const bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

mode_t kind_of(const std::string& path)
{
    struct stat st;
    // lstat, not stat, so that a link reports itself and not its target. A path that cannot be
    // examined gives 0, which equals none of the kinds the tests expect.
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Base of the fixtures below: each test gets its own folder with one encoded second in news.mp2,
// and the library's decode of the same bytes as the reference for the tool's output. A derived
// fixture adds parameters through WithParamInterface, as ToolOutput already is a ::testing::Test.
class ToolOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_encoder())
            GTEST_SKIP() << "twolame not found; install the twolame package";
        es = encoder_stream(news());
        reference = raw_bytes_of(decode_one_shot(es).pcm);
        // A parameterised test is called something like LinkIsFollowedAndKept/ToAFile; left as it
        // is, the slash would make a nested folder path.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/')
                c = '-';
        dir = fresh_dir("output-" + name);
        input = dir + "/news.mp2";
        write_file(input, es);
    }

    bytes es;
    std::string reference;  // the raw PCM
    std::string dir;
    std::string input;
};

// Decodes into a FIFO of the folder with a reader on its other end; returns what it read.
std::string decode_into_fifo(const std::string& input, const std::string& fifo, tool_run* r)
{
    if (mkfifo(fifo.c_str(), 0644) != 0)
        return "(no FIFO)";
    std::string read_back;
    // Opening a FIFO blocks until its other end is opened too, so the reader needs a thread of its
    // own, started before the tool. read_back belongs to that thread until join returns.
    std::thread reader([&] { read_back = slurp(fifo); });
    *r = run_tool({"decode", input, "-o", fifo});
    reader.join();
    return read_back;
}

TEST_F(ToolOutput, FifoIsWrittenInPlaceAsItComes)
{
    tool_run r;
    const std::string read_back = decode_into_fifo(input, dir + "/out.raw", &r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_back == reference) << read_back.size() << " bytes";
    EXPECT_EQ(kind_of(dir + "/out.raw"), static_cast<mode_t>(S_IFIFO));
}

TEST_F(ToolOutput, WaveIntoAFifoComesOutWhole)
{
    tool_run r;
    const std::string read_back = decode_into_fifo(input, dir + "/out.wav", &r);
    ASSERT_EQ(r.status, 0) << r.err;
    // 44 bytes is the plain WAV header: 12 for RIFF and WAVE, 24 for the fmt chunk, 8 before the
    // data. ASSERT, since substr(44) below would throw on a shorter result.
    ASSERT_EQ(read_back.size(), 44 + reference.size());
    EXPECT_EQ(read_back.substr(0, 4), "RIFF");
    EXPECT_TRUE(read_back.substr(44) == reference);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"news.mp2", "out.wav"})) << "no temporary file";
}

// WAV to standard output is made in a temporary folder first: where TMPDIR
// names no folder, the system's is used.
TEST_F(ToolOutput, WaveToStandardOutputWithoutTheTemporaryFolderOfTmpdir)
{
    setenv("TMPDIR", (dir + "/no-such-folder").c_str(), 1);
    const tool_run r = run_tool({"decode", "-q", input, "-o", "-"});
    unsetenv("TMPDIR");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 44 + reference.size());
    EXPECT_TRUE(r.out.substr(44) == reference);
}

// Device nodes of the test's own, so that a fault never touches the system's.
struct device_case {
    const char* name;
    unsigned minor;  // of the memory devices: 3 null, 7 full
    int status;
    std::string message;
};

void PrintTo(const device_case& c, std::ostream* os)
{
    *os << c.name;
}

class ToolOutputDevice : public ToolOutput, public ::testing::WithParamInterface<device_case> {};

TEST_P(ToolOutputDevice, DeviceIsWrittenInPlaceAndStaysADevice)
{
    const std::string node = dir + "/" + GetParam().name;
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, GetParam().minor)) != 0)
        GTEST_SKIP() << "cannot make a device node here (not root?)";
    const tool_run r = run_tool({"decode", "-f", "raw", input, "-o", node});
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_EQ(r.err, GetParam().message.empty() ? "" : "ro3dizorev: " + node + ": " + GetParam().message + "\n");
    EXPECT_EQ(kind_of(node), static_cast<mode_t>(S_IFCHR));
    std::vector<std::string> expected = {"news.mp2", GetParam().name};
    // files_in is compared in sorted order, and the device's name can fall on either side of the
    // input: full before news.mp2, null after it.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_in(dir), expected);
}

// A full disk, as the full device gives it: one line, status 1.
INSTANTIATE_TEST_SUITE_P(Devices, ToolOutputDevice,
                         ::testing::Values(device_case{"null", 3, 0, ""},
                                           device_case{"full", 7, 1, "cannot write: No space left on device"}),
                         [](const ::testing::TestParamInfo<device_case>& info) { return std::string(info.param.name); });

TEST_F(ToolOutput, ClosedStandardOutputIsOneLineAndStatusOne)
{
    tool_options o;
    o.stdout_closed = true;
    const tool_run r = run_tool_with({"decode", "-f", "raw", input, "-o", "-"}, o);
    EXPECT_EQ(r.status, 1);
    // Writing to a pipe without a reader raises SIGPIPE, which by default would kill the tool
    // silently. The test wants the failed write reported instead, unlike the SIGPIPE sent from
    // outside in ToolOutputSignal, which must end with 141.
    EXPECT_EQ(r.err, "ro3dizorev: standard output: cannot write: Broken pipe\n");
}

struct link_case {
    const char* name;
    bool target_exists;
};

class ToolOutputLink : public ToolOutput, public ::testing::WithParamInterface<link_case> {};

TEST_P(ToolOutputLink, LinkIsFollowedAndKept)
{
    ASSERT_EQ(mkdir((dir + "/elsewhere").c_str(), 0755), 0);
    const std::string target = dir + "/elsewhere/target.raw";
    if (GetParam().target_exists)
        write_file(target, bytes(100, 0x55));
    const std::string link = dir + "/link.raw";
    // The target is relative to the link's folder, not to the working directory, so the tool has
    // to resolve it from there. Without target_exists the link dangles and decoding must create
    // the target.
    ASSERT_EQ(symlink("elsewhere/target.raw", link.c_str()), 0);
    const tool_run r = run_tool({"decode", input, "-o", link});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kind_of(link), static_cast<mode_t>(S_IFLNK));
    EXPECT_TRUE(slurp(target) == reference);
    EXPECT_EQ(files_in(dir + "/elsewhere"), std::vector<std::string>{"target.raw"}) << "no temporary file";
}

INSTANTIATE_TEST_SUITE_P(Links, ToolOutputLink,
                         ::testing::Values(link_case{"ToAFile", true}, link_case{"ToNoFileYet", false}),
                         [](const ::testing::TestParamInfo<link_case>& info) { return std::string(info.param.name); });

// Run as another user, a file of root's that the user may not write stays as it is.
TEST_F(ToolOutput, FileTheUserMayNotWriteIsNotReplaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the tool as another user";
    const int nobody = 65534;
    // With the folder open to all, the user could rename a new file over out.raw; only the file's
    // own mode 0444 speaks against it, and that is what the tool must heed.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(input.c_str(), 0644), 0);
    const std::string out = dir + "/out.raw";
    write_file(out, bytes(100, 0x55));
    ASSERT_EQ(chmod(out.c_str(), 0444), 0);
    tool_options o;
    o.uid = nobody;
    const tool_run r = run_tool_with({"decode", input, "-o", out}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ro3dizorev: " + out + ": cannot write: Permission denied\n");
    EXPECT_EQ(read_file(out), bytes(100, 0x55));
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"news.mp2", "out.raw"}));
}

// A replaced file keeps its permissions, and its owner and group where the
// process may give them: a private file stays private, a read-only one
// read-only (root may still replace it), another user's stays theirs.
TEST_F(ToolOutput, ReplacedFileKeepsItsModeAndOwner)
{
    const struct {
        mode_t mode;
        uid_t owner;  // -1: the test's own
        gid_t group;
    } cases[] = {
        {0600, static_cast<uid_t>(-1), static_cast<gid_t>(-1)},
        {0640, static_cast<uid_t>(-1), static_cast<gid_t>(-1)},
        {0444, static_cast<uid_t>(-1), static_cast<gid_t>(-1)},
        {0664, 1234, 5678},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.owner));
        if ((c.owner != static_cast<uid_t>(-1) || (c.mode & 0200) == 0) && geteuid() != 0)
            continue;  // only root may give files away or write a read-only one
        const std::string out = dir + "/out.raw";
        write_file(out, bytes(100, 0x55));
        ASSERT_EQ(chmod(out.c_str(), c.mode), 0);
        if (c.owner != static_cast<uid_t>(-1)) {
            ASSERT_EQ(chown(out.c_str(), c.owner, c.group), 0);
        }
        struct stat before;
        ASSERT_EQ(stat(out.c_str(), &before), 0);
        const tool_run r = run_tool({"decode", input, "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(slurp(out) == reference);
        struct stat after;
        ASSERT_EQ(stat(out.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written over";
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        ASSERT_EQ(unlink(out.c_str()), 0);
    }
}

// A loop of symbolic links names no file: an error, and the links stay.
TEST_F(ToolOutput, LinkLoopIsAnError)
{
    const std::string a = dir + "/a.raw";
    const std::string b = dir + "/b.raw";
    ASSERT_EQ(symlink("b.raw", a.c_str()), 0);
    ASSERT_EQ(symlink("a.raw", b.c_str()), 0);
    const tool_run r = run_tool({"decode", input, "-o", a});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ro3dizorev: " + a + ": cannot write: Too many levels of symbolic links\n");
    EXPECT_EQ(kind_of(a), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(kind_of(b), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"a.raw", "b.raw", "news.mp2"}));
}

TEST_F(ToolOutput, LongestNameTheFolderTakes)
{
    const long longest = pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 20);
    // With the usual limit of 255, that is 251 letters and .raw. A temporary name made by adding
    // to the output's name would no longer fit.
    const std::string name = std::string(static_cast<size_t>(longest) - 4, 'n') + ".raw";
    const tool_run r = run_tool({"decode", input, "-o", dir + "/" + name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(slurp(dir + "/" + name) == reference);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"news.mp2", name}));
}

// A signal ends the tool with 128 + its number and takes the temporary file along.
class ToolOutputSignal : public ToolOutput, public ::testing::WithParamInterface<int> {};

TEST_P(ToolOutputSignal, RemovesTheTemporaryFile)
{
    const std::string out = dir + "/out.wav";
    running_tool t = start_tool_with_pipe({"decode", "-", "-o", out});
    ASSERT_GT(t.pid, 0);
    // Half the stream, about 12000 bytes at 192 kbit/s, fits in a pipe's usual buffer, so write
    // does not block. The pipe stays open, so the tool waits for more and its output is unfinished
    // when the signal comes.
    ASSERT_EQ(write(t.input, es.data(), es.size() / 2), static_cast<ssize_t>(es.size() / 2));
    // Until the temporary file is there.
    for (int i = 0; i < 2000 && files_in(dir).size() < 2; ++i)
        usleep(1000);
    // The wait above gives up after 2000 tries of at least 1 ms; a signal sent before the file
    // exists would prove nothing about its removal.
    ASSERT_EQ(files_in(dir).size(), 2u) << "the temporary file";
    kill(t.pid, GetParam());
    const tool_run r = wait_for_tool(t);
    EXPECT_EQ(r.status, 128 + GetParam()) << "signal " << r.signal;
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"news.mp2"});
}

INSTANTIATE_TEST_SUITE_P(Signals, ToolOutputSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

TEST_F(ToolOutput, FileSizeLimitRemovesTheTemporaryFile)
{
    tool_options o;
    // One second of 16-bit stereo at 48000 Hz is 192000 bytes, so the limit strikes about halfway;
    // a write past it raises SIGXFSZ.
    o.file_size_limit = 100000;
    const tool_run r = run_tool_with({"decode", input, "-o", dir + "/out.raw"}, o);
    EXPECT_EQ(r.status, 128 + SIGXFSZ) << "signal " << r.signal;
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"news.mp2"});
}

// A file name that is not UTF-8 still gives valid JSON: U+FFFD in its place
// in "input", and the name's bytes in hex in "input_bytes".
TEST_F(ToolOutput, JsonIsUtf8WhateverTheFileName)
{
    // A hex escape takes all the hex digits that follow it, so the space, the next backslash and
    // the dot are needed to end the three here.
    const std::string odd = dir + "/caf\xE9 \x01\xFF.mp2";
    write_file(odd, es);
    const tool_run r = run_tool({"info", "--json", odd});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json_field(r.out, "input"), "\"" + dir + "/caf\\ufffd \\u0001\\ufffd.mp2\"");
    std::string hex;
    for (const char c : odd) {
        char h[3];
        // Without the cast, a signed char of 0xE9 would be widened to a negative int and print as
        // ffffffe9.
        std::snprintf(h, sizeof h, "%02x", static_cast<unsigned char>(c));
        hex += h;
    }
    EXPECT_EQ(json_field(r.out, "input_bytes"), "\"" + hex + "\"");
    for (const char c : r.out)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "only ASCII here, the odd bytes escaped";
}

}  // namespace

// SPDX-License-Identifier: BSD-2-Clause
#include "support/ffmpeg_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/test_files.h"

namespace testing_support {

namespace {

bool non_empty_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// Names without quotes or spaces, made by the tests themselves.
std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

}  // namespace

bool have_ffmpeg()
{
    const std::string path = RO3DIZOREV_FFMPEG;
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

std::string work_file(const std::string& name, const std::vector<uint8_t>& content)
{
    const std::string path = test_work_dir() + "/" + name;
    // Unique names keep tests that run in parallel out of each other's way.
    const std::string tmp = path + "." + std::to_string(getpid());
    {
        std::ofstream f(tmp, std::ios::binary);
        f.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    }
    std::rename(tmp.c_str(), path.c_str());
    return path;
}

std::string remuxed_file(const std::string& name, const std::vector<std::string>& arguments)
{
    const std::string dir = test_work_dir() + "/remuxed";
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    if (non_empty_file(path))
        return path;
    // The temporary name keeps the extension, which tells ffmpeg the container.
    const std::string tmp = dir + "/" + std::to_string(getpid()) + "-" + name;
    std::string cmd = quoted(RO3DIZOREV_FFMPEG) + " -nostdin -v error -y";
    for (const std::string& a : arguments)
        cmd += " " + quoted(a);
    cmd += " -c copy " + quoted(tmp);
    if (std::system(cmd.c_str()) != 0 || !non_empty_file(tmp)) {
        ADD_FAILURE() << "ffmpeg failed: " << cmd;
        std::remove(tmp.c_str());
        return "";
    }
    std::rename(tmp.c_str(), path.c_str());
    return path;
}

}  // namespace testing_support

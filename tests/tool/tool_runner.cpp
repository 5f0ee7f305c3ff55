#include "tool_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/test_files.h"

namespace tool_testing {

namespace {

std::string slurp(const std::string& path)
{
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return s;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        s.append(chunk, n);
    std::fclose(f);
    return s;
}

void remove_tree(const std::string& dir)
{
    const std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0)
        std::perror(cmd.c_str());
}

}  // namespace

std::string fresh_dir(const std::string& name)
{
    const std::string dir = testing_support::test_work_dir() + "/tool-" + name + "-" + std::to_string(getpid());
    remove_tree(dir);
    mkdir(dir.c_str(), 0755);
    return dir;
}

tool_run run_tool(const std::vector<std::string>& args, const std::string& stdin_path)
{
    const std::string dir = fresh_dir("run");
    const std::string out_path = dir + "/stdout";
    const std::string err_path = dir + "/stderr";
    tool_run r;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(stdin_path.empty() ? "/dev/null" : stdin_path.c_str(), O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        std::string program = RO3DIZOREV_TOOL;
        argv.push_back(&program[0]);
        std::vector<std::string> copy = args;
        for (std::string& a : copy)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    remove_tree(dir);
    return r;
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<std::string> files_in(const std::string& dir)
{
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return names;
    while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<int16_t> pcm_of(const std::string& raw)
{
    std::vector<int16_t> pcm(raw.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(raw[2 * i]) |
                                                            (static_cast<uint8_t>(raw[2 * i + 1]) << 8)));
    return pcm;
}

}  // namespace tool_testing

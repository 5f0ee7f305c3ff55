// SPDX-License-Identifier: BSD-2-Clause
#include "tool_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "support/test_files.h"

namespace tool_testing {

namespace {

// Runs the tool in a child process and turns its end into a tool_run. A run collects standard
// output and error in files of its own folder rather than in pipes, so a large output cannot block
// the tool while the test is still feeding it. start_tool forks and sets up the child; finish_run
// reads the files back and removes the folder. The piped runs share a running_tool, whose child
// must be reaped exactly once, by wait_for_tool or by the polling in run_tool_fed.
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

// Also succeeds where nothing exists yet, since rm -f ignores missing paths; a failure is printed
// and the test goes on.
void remove_tree(const std::string& dir)
{
    const std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0)
        std::perror(cmd.c_str());
}

}  // namespace

std::string fresh_dir(const std::string& name)
{
    // The process id keeps test processes running side by side apart. Within one process the same
    // name gives the same path, so a second call empties the first one's folder.
    const std::string dir = testing_support::test_work_dir() + "/tool-" + name + "-" + std::to_string(getpid());
    remove_tree(dir);
    mkdir(dir.c_str(), 0755);
    return dir;
}

namespace {

// Starts the tool with standard input from `in_fd` and its output into files
// of `dir`; `other_fd` (the pipe's other end) is closed in the child.
pid_t start_tool(const std::vector<std::string>& args, int in_fd, int other_fd, const std::string& dir,
                 const tool_options& options = {})
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open((dir + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open((dir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit leaves the stdio buffers and exit handlers inherited from the test alone. Status
        // 127 stands for a failed setup or a failed execv.
        if (in_fd < 0 || out < 0 || err < 0)
            _exit(127);
        dup2(in_fd, 0);
        dup2(out, 1);
        dup2(err, 2);
        int closed[2];
        // This replaces the output file on descriptor 1, so the file stays empty and tool_run::out
        // with it.
        if (options.stdout_closed && pipe(closed) == 0) {
            close(closed[0]);
            dup2(closed[1], 1);
        }
        if (options.stdout_terminal) {
            // A pseudo-terminal of the child's own; it keeps the master end.
            const int master = posix_openpt(O_RDWR | O_NOCTTY);
            // The terminal end can be opened only after grantpt and unlockpt.
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
                _exit(127);
            const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
            if (terminal < 0)
                _exit(127);
            dup2(terminal, 1);
        }
        // If the child kept its copy of the write end, the tool would never see the end of its
        // standard input.
        if (other_fd >= 0)
            close(other_fd);
        // The limit survives execv and covers the redirected stdout and stderr files too.
        if (options.file_size_limit) {
            const rlimit limit{options.file_size_limit, options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The groups go first: after setuid the process may no longer have the right to change
        // them. Status 126 tells this failure from the 127 of the others.
        if (options.uid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(options.uid)) != 0 ||
                                 setuid(static_cast<uid_t>(options.uid)) != 0))
            _exit(126);
        // The test's own dispositions are not the tool's.
        signal(SIGPIPE, SIG_DFL);
        // execv wants writable, null-terminated strings, hence the copies; the pointers are taken
        // once the copy is complete and no longer moves.
        std::vector<char*> argv;
        std::string program = options.program.empty() ? RO3DIZOREV_TOOL : options.program;
        argv.push_back(&program[0]);
        std::vector<std::string> copy = args;
        for (std::string& a : copy)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

tool_run finish_run(int wstatus, const rusage& usage, const std::string& dir)
{
    tool_run r;
    // An exit with 2 gives status 2 and signal 0; an end by a signal leaves status at -1.
    if (WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        r.signal = WTERMSIG(wstatus);
    r.peak_kib = usage.ru_maxrss;
    r.out = slurp(dir + "/stdout");
    r.err = slurp(dir + "/stderr");
    remove_tree(dir);
    return r;
}

tool_run wait_and_finish(pid_t pid, const std::string& dir)
{
    int wstatus = 0;
    rusage usage{};
    // wait4 gives the resource usage of this one child, from which the peak memory comes.
    wait4(pid, &wstatus, 0, &usage);
    return finish_run(wstatus, usage, dir);
}

}  // namespace

tool_run run_tool_with(const std::vector<std::string>& args, const tool_options& options)
{
    const std::string dir = fresh_dir("run");
    const int in = open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(), O_RDONLY);
    const pid_t pid = start_tool(args, in, -1, dir, options);
    if (in >= 0)
        close(in);
    return wait_and_finish(pid, dir);
}

tool_run run_tool(const std::vector<std::string>& args, const std::string& stdin_path)
{
    tool_options options;
    options.stdin_path = stdin_path;
    return run_tool_with(args, options);
}

running_tool start_tool_with_pipe(const std::vector<std::string>& args)
{
    // A tool that stops reading early must not end the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    running_tool t;
    t.dir = fresh_dir("piped");
    int fds[2];
    if (pipe(fds) != 0)
        return t;
    t.pid = start_tool(args, fds[0], fds[1], t.dir);
    // With the test's read end closed, writing fails once the tool has gone, instead of filling a
    // pipe that nobody reads.
    close(fds[0]);
    t.input = fds[1];
    return t;
}

tool_run wait_for_tool(running_tool& t)
{
    if (t.input >= 0)
        close(t.input);
    t.input = -1;
    return wait_and_finish(t.pid, t.dir);
}

tool_run run_tool_fed(const std::vector<std::string>& args, const std::vector<uint8_t>& input,
                      std::function<uint32_t()> piece_sizes)
{
    running_tool t = start_tool_with_pipe(args);
    int wstatus = 0;
    rusage usage{};
    bool exited = false;
    for (size_t pos = 0; pos < input.size() && !exited;) {
        // A size of 0 counts as 1, so the loop always advances, and the last piece is cut to what
        // is left: size 300 with 10 bytes to go writes 10.
        const size_t n = std::min<size_t>(std::max<uint32_t>(1, piece_sizes()), input.size() - pos);
        if (write(t.input, input.data() + pos, n) != static_cast<ssize_t>(n))
            break;
        pos += n;
        // Until the tool has read the piece, or has ended.
        for (int pending = 1; pending > 0 && !exited;) {
            // FIONREAD counts the bytes still unread in the pipe; if it fails, the wait for this
            // piece ends.
            if (ioctl(t.input, FIONREAD, &pending) != 0)
                pending = 0;
            // Polled because a tool that has ended would leave its piece pending for ever. Success
            // reaps the child, so its status is kept for finish_run below and not waited for
            // again.
            exited = wait4(t.pid, &wstatus, WNOHANG, &usage) == t.pid;
            if (pending > 0)
                usleep(20);
        }
    }
    if (!exited)
        return wait_for_tool(t);
    close(t.input);
    return finish_run(wstatus, usage, t.dir);
}

tool_run run_tool_generated(const std::vector<std::string>& args, std::function<size_t(uint8_t*, size_t)> produce)
{
    running_tool t = start_tool_with_pipe(args);
    std::vector<uint8_t> chunk(1 << 16);
    for (;;) {
        const size_t n = produce(chunk.data(), chunk.size());
        if (n == 0)
            break;
        size_t done = 0;
        // A write may take only part of the chunk; the next one goes on from there.
        while (done < n) {
            const ssize_t w = write(t.input, chunk.data() + done, n - done);
            if (w <= 0)
                return wait_for_tool(t);  // the tool has stopped reading
            done += static_cast<size_t>(w);
        }
    }
    return wait_for_tool(t);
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
    // readdir promises no order, and sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string json_field(const std::string& json, const std::string& name)
{
    const std::string key = "\"" + name + "\": ";
    const size_t at = json.find(key);
    if (at == std::string::npos)
        return "(missing)";
    const size_t from = at + key.size();
    // The value ends at the first comma or closing brace, so "frames": 42, gives 42; with neither,
    // the rest of the text is returned.
    return json.substr(from, json.find_first_of(",}", from) - from);
}

std::vector<int16_t> pcm_of(const std::string& raw)
{
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<int16_t> pcm(raw.size() / 2);
    // Going through uint8_t keeps a negative char from spreading its sign: bytes 0x34 0xFF give
    // 0xFF34, which is -204.
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(raw[2 * i]) |
                                                            (static_cast<uint8_t>(raw[2 * i + 1]) << 8)));
    return pcm;
}

}  // namespace tool_testing

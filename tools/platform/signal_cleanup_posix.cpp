// SPDX-License-Identifier: BSD-2-Clause
#include "platform/signal_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tool {

namespace {

const int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

// Read by the handler: the name is complete before `armed` is set.
char removal_path[PATH_MAX + 1];
volatile sig_atomic_t armed = 0;

void on_ending_signal(int sig, siginfo_t* info, void*)
{
    if (sig == SIGPIPE && info && info->si_code == SI_USER && info->si_pid == getpid())
        return;  // the write that raised it fails with EPIPE and is reported
    if (armed)
        unlink(removal_path);
    _exit(128 + sig);
}

struct blocked_signals {
    sigset_t old;
    blocked_signals()
    {
        sigset_t all;
        sigemptyset(&all);
        for (const int s : ending_signals)
            sigaddset(&all, s);
        sigprocmask(SIG_BLOCK, &all, &old);
    }
    ~blocked_signals() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

}  // namespace

void install_signal_cleanup()
{
    struct sigaction a;
    std::memset(&a, 0, sizeof a);
    a.sa_sigaction = on_ending_signal;
    a.sa_flags = SA_SIGINFO;
    sigemptyset(&a.sa_mask);
    for (const int s : ending_signals)
        sigaction(s, &a, nullptr);
}

int create_removed_on_signal(const std::string& pattern, std::string* path)
{
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (name.size() > sizeof removal_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // No signal between the file's creation and its registration.
    const blocked_signals blocked;
    const int fd = mkstemp(name.data());
    if (fd >= 0) {
        armed = 0;
        std::memcpy(removal_path, name.data(), name.size());
        armed = 1;
        *path = name.data();
    }
    return fd;
}

void keep_on_signal()
{
    armed = 0;
}

}  // namespace tool

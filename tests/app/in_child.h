#pragma once
// Runs a piece of the file layer in a forked child: unprivileged when asked, and
// cut off by an alarm and a memory bound, so that a read that blocks on a FIFO or
// never ends on a device fails the test instead of hanging it or filling memory.

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "app/ini_file.h"

struct ChildOptions {
    bool as_user = false;          // as uid and gid 65534 when the tests run as root
    bool limit_file_size = false;  // the disk takes no more than 16 bytes
};

// What the child reported: "none" when fn returned, the message of the
// SettingsFileError it threw, "another exception", "skip" when root's privileges
// could not be dropped, "ended by signal N" when it was cut off or crashed.
inline std::string RunInChild(const std::function<void()>& fn, ChildOptions options = {}) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        std::string report;
        // Generous: a call of the file layer takes milliseconds.
        ::alarm(30);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const rlimit memory{rlim_t{1} << 30, rlim_t{1} << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        if (options.limit_file_size) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.as_user && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            report = "skip";
        }
        if (report.empty()) {
            try {
                fn();
                report = "none";
            } catch (const SettingsFileError& e) {
                report = e.what();
            } catch (...) {
                report = "another exception";
            }
        }
        (void)!::write(pipe_fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string report;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return report;
}

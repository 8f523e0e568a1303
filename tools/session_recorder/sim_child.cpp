/*
 * Starts the simulator with its stdin and stdout on pipes, waits for its first line, passes it
 * commands and ends it with SIGTERM. A pid_ above zero means a process still has to be waited for;
 * Stop resets it, so the destructor's second call does nothing.
 */
#include "tools/session_recorder/sim_child.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sessionrec {

SimChild::~SimChild() {
    Stop();
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

bool SimChild::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        error = "cannot make pipes";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose the close-on-exec flag, so the child keeps its stdin and stdout
    // while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_fd_ = in[1];
    stdout_fd_ = out[0];
    if (rc != 0) {
        pid_ = -1;
        error = "cannot start " + program;
        return false;
    }
    pollfd p{stdout_fd_, POLLIN, 0};
    char c = 0;
    // The ten seconds bound the wait for each byte, not for the whole line. Reading single bytes
    // takes nothing beyond the newline. After a failure here pid_ stays set, so Stop still ends
    // the child.
    for (std::string line; ::poll(&p, 1, 10'000) > 0 && ::read(stdout_fd_, &c, 1) == 1;) {
        if (c == '\n') return true;
        line += c;
    }
    error = program + " printed no device line";
    return false;
}

void SimChild::Command(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = ::write(stdin_fd_, text.data(), text.size());
}

bool SimChild::Stop() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Only a normal exit with status 0 counts; a simulator killed by the signal itself gives
    // false.
    const bool ok = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pid_ = -1;
    return ok;
}

}  // namespace sessionrec

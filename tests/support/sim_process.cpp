/*
 * Runs the simulator as a child process and talks to it over two pipes, and gives tests the
 * client's end of the serial line. SimProcess holds the child's pid and pipe ends; pid_ above zero
 * means the child has not been reaped yet, and signalling and waiting both depend on that.
 * ClientLine wraps one non-blocking descriptor, with poll doing the waiting. Timed waits fix a
 * deadline once and pass poll or the sleep loop only what is left of it.
 */
#include "tests/support/sim_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because a negative time-out makes poll wait for ever; at zero, poll still
// reports what is ready now.
int MsLeft(Clock::time_point deadline) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms < 0 ? 0 : static_cast<int>(ms);
}

}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args, bool stdin_null) {
    int in[2], out[2];
    // With O_CLOEXEC the child keeps only the copies made by dup2 below. If it inherited the write
    // end of its own stdin, it would never see that pipe end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_null) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    static char program[] = VIMK_ECU_SIM_PATH;
    argv.push_back(program);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawn returns the error instead of setting errno, and may leave pid_ unspecified on
    // failure, so it is reset to "not running".
    if (posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here; while this process held out[1], reading stdout could not
    // report the end after the simulator exits.
    close(in[0]);
    close(out[1]);
    stdin_fd_ = in[1];
    stdout_fd_ = out[0];
}

SimProcess::~SimProcess() {
    // SIGTERM first: the simulator then ends the ordinary way, with its exit checks
    // (a leak check in a sanitized build) run. SIGKILL only if it does not.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        WaitExit(kPatience);
    }
    // WaitExit sets pid_ to -1 once it has reaped the child, so this runs only if SIGTERM was not
    // enough.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (stdin_fd_ >= 0) close(stdin_fd_);
    if (stdout_fd_ >= 0) close(stdout_fd_);
}

std::optional<std::string> SimProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // One read may bring several lines, so buffered text is served first. After "a\nb\nc"
        // arrives, two calls return "a" and "b", and "c" stays in pending_ until its newline
        // comes, even across a time-out.
        if (const auto eol = pending_.find('\n'); eol != std::string::npos) {
            std::string line = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            return line;
        }
        pollfd p{stdout_fd_, POLLIN, 0};
        if (poll(&p, 1, MsLeft(deadline)) <= 0) return std::nullopt;
        char buffer[256];
        const ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
        if (n <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

void SimProcess::Command(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = write(stdin_fd_, text.data(), text.size());
}

void SimProcess::Signal(int signo) {
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (pid_ > 0) kill(pid_, signo);
}

std::optional<int> SimProcess::WaitExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (pid_ > 0) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            // Forgotten at once, because the system may give a reaped pid to another process.
            pid_ = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return std::nullopt;
        }
        if (Clock::now() >= deadline) return std::nullopt;  // the destructor kills it
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// O_NOCTTY keeps the device from becoming the test's controlling terminal. A failed open passes -1
// on, and the object is then simply not open.
ClientLine::ClientLine(const std::string& path, std::chrono::milliseconds read_timeout)
    : ClientLine(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC), read_timeout) {}

ClientLine::ClientLine(int fd, std::chrono::milliseconds read_timeout) : fd_(fd), read_timeout_(read_timeout) {
    if (fd_ < 0) return;
    termios t{};
    if (tcgetattr(fd_, &t) == 0) {
        // Without raw mode the terminal would hold bytes back until a newline, echo them or
        // translate some of them.
        cfmakeraw(&t);
        cfsetspeed(&t, B4800);
        tcsetattr(fd_, TCSANOW, &t);
    }
}

ClientLine::~ClientLine() { Close(); }

void ClientLine::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

std::size_t ClientLine::Read(std::uint8_t* buffer, std::size_t n) {
    // The deadline covers the whole request, not each piece, so bytes that trickle in do not
    // extend it.
    const auto deadline = Clock::now() + read_timeout_;
    std::size_t got = 0;
    while (got < n && fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        const int rc = poll(&p, 1, MsLeft(deadline));
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) break;
        const ssize_t k = read(fd_, buffer + got, n - got);
        if (k > 0) {
            got += static_cast<std::size_t>(k);
        } else if (k < 0 && errno == EAGAIN) {
            continue;
        } else {
            break;  // hang-up: the bytes so far, never a busy loop
        }
    }
    return got;
}

std::size_t ClientLine::Write(const std::uint8_t* buffer, std::size_t n) {
    const ssize_t k = fd_ < 0 ? -1 : write(fd_, buffer, n);
    // A failed write and a closed line both count as 0 bytes; a partial write is not continued.
    return k < 0 ? 0 : static_cast<std::size_t>(k);
}

std::vector<std::uint8_t> ClientLine::ReadBytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    // Shrunk to what arrived, so a size below n tells the caller of a time-out or hang-up.
    bytes.resize(Read(bytes.data(), n));
    return bytes;
}

bool ClientLine::WriteBytes(const std::vector<std::uint8_t>& bytes) {
    return Write(bytes.data(), bytes.size()) == bytes.size();
}

bool ClientLine::WaitForHangUp(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        const int rc = poll(&p, 1, MsLeft(deadline));
        if (rc <= 0) return false;
        if (p.revents & (POLLHUP | POLLERR)) return true;
        // Waiting input is read and dropped, or poll would keep returning at once for the same
        // bytes. Read whatever the test still needs before calling this.
        std::uint8_t byte;
        const ssize_t k = read(fd_, &byte, 1);
        if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return false;
}

std::vector<std::uint8_t> InitRequestBytes() { return {0x80, 0x10, 0xF0, 0x01, 0xBF, 0x40}; }

std::vector<std::uint8_t> ReadRequestBytes() {
    return {0x80, 0x10, 0xF0, 0x0E, 0xA8, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x10, 0x00, 0x00, 0x20, 0x83};
}

}  // namespace simtest

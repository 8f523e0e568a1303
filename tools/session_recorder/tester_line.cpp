/*
 * Moves bytes between the device and the caller and logs them with their times. Collect is the one
 * place that reads the device; Read and Pause both go through it, so what arrives during a pause
 * is logged and stays in waiting_ for the next Read. Open empties that queue and clears the
 * hang-up flag, which otherwise stays set and stops further collecting.
 */
#include "tools/session_recorder/tester_line.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace sessionrec {

TesterLine::~TesterLine() {
    if (fd_ >= 0) ::close(fd_);
}

std::int64_t TesterLine::Ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
}

bool TesterLine::Open(const std::string& path) {
    // Non-blocking, so a read that finds nothing after a wake-up returns EAGAIN instead of hanging
    // past the deadline.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    termios t{};
    if (tcgetattr(fd_, &t) == 0) {
        cfmakeraw(&t);
        cfsetspeed(&t, B4800);
        tcsetattr(fd_, TCSANOW, &t);
    }
    hung_up_ = false;
    waiting_.clear();
    log_.Opened(Ms());
    return true;
}

void TesterLine::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    waiting_.clear();
    log_.Closed(Ms());
}

bool TesterLine::Write(const std::vector<std::uint8_t>& bytes) {
    if (fd_ < 0) return false;
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) log_.Wrote(Ms(), bytes.data(), static_cast<std::size_t>(n));
    return n == static_cast<ssize_t>(bytes.size());
}

void TesterLine::Collect(Clock::time_point deadline, std::size_t want) {
    while (fd_ >= 0 && !hung_up_ && waiting_.size() < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0) return;
        pollfd p{fd_, POLLIN, 0};
        // left is cut to whole milliseconds; the extra one keeps poll from spinning on a zero
        // timeout when, say, 0.4 ms remain.
        const int rc = ::poll(&p, 1, static_cast<int>(left) + 1);
        if (rc < 0 && errno == EINTR) continue;
        if (rc == 0) continue;  // the loop's deadline check ends it
        std::uint8_t buffer[256];
        const ssize_t k = rc > 0 ? ::read(fd_, buffer, sizeof buffer) : -1;
        if (k > 0) {
            log_.Arrived(Ms(), buffer, static_cast<std::size_t>(k));
            waiting_.insert(waiting_.end(), buffer, buffer + k);
        } else if (k < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        } else {
            hung_up_ = true;  // read 0 or EIO: the adapter is gone
            log_.HungUp(Ms());
        }
    }
}

std::size_t TesterLine::Read(std::uint8_t* buffer, std::size_t n) {
    // Bytes beyond n stay queued for the next call, and those already queued are still handed out
    // after a hang-up.
    Collect(Clock::now() + kReadTimeout, n);
    std::size_t got = 0;
    for (; got < n && !waiting_.empty(); ++got) {
        buffer[got] = waiting_.front();
        waiting_.pop_front();
    }
    return got;
}

void TesterLine::Pause(std::chrono::milliseconds how_long) {
    const auto until = Clock::now() + how_long;
    if (fd_ >= 0 && !hung_up_) Collect(until, static_cast<std::size_t>(-1));
    // Collect returns early on a hang-up and is not called on a closed line; the sleep makes up
    // the rest of the time.
    std::this_thread::sleep_until(until);
}

void TesterLine::End() { log_.Ended(Ms()); }

}  // namespace sessionrec

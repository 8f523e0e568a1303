// The serial device on POSIX: a termios terminal.
//
// Exclusive use: TIOCEXCL refuses a second open to everyone but root, so an
// advisory flock(LOCK_EX | LOCK_NB) on the open device is what refuses a second
// user whoever it is. The descriptor is non-blocking: an open never waits for a
// carrier, and every read and write is bounded by its own deadline with poll().
// A hang-up shows as POLLHUP without data, a read of 0 bytes or EIO.

#include "platform/serial_device.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

using clock = std::chrono::steady_clock;

int RemainingMs(clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The events on fd right now, without waiting.
short PollNow(int fd, short events) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, 0);
        if (r > 0) return p.revents;
        if (r == 0) return 0;
        if (errno != EINTR) return POLLERR;
    }
}

// Waits for events on fd until the deadline; returns the events seen, 0 at the
// deadline. At the deadline it still takes one look, so what arrived by then counts.
short WaitFor(int fd, short events, clock::time_point deadline) {
    for (;;) {
        const int ms = RemainingMs(deadline);
        if (ms == 0) return PollNow(fd, events);
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, ms);
        if (r > 0) return p.revents;
        if (r == 0) return 0;
        if (errno != EINTR) return POLLERR;
    }
}

}  // namespace

int OpenSerialDevice(const std::string& name) {
    int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (fd == 0) {
        // 0 stands for "no port" in the window's handle: move it out of the way.
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        ::close(fd);
        if (moved < 0) return -1;
        fd = moved;
    }
    // The flock refuses a second user, root included; TIOCEXCL then keeps other
    // programs that do not flock away. Not every device is a terminal; one that
    // is not fails at the settings read.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    (void)::ioctl(fd, TIOCEXCL);
    return fd;
}

bool SetSerialLine(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return false;
    // Raw mode: what raw mode does not fix (hardware flow control) stays as read.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, B4800) != 0 || ::cfsetospeed(&t, B4800) != 0) return false;
    return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

bool SetSerialTimeouts(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    return (flags & O_NONBLOCK) != 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

SerialRead ReadSerial(int fd, std::uint8_t* buffer, std::size_t n, std::size_t capacity,
                      clock::time_point deadline) {
    capacity = std::max(capacity, n);
    SerialRead result;
    if (deadline <= clock::now()) {
        // A look: one read takes what is there. In raw mode without a minimum a
        // read of an empty line returns 0 as a hung-up one does, so only then does
        // a poll tell the two apart (below).
        for (;;) {
            const ssize_t r = ::read(fd, buffer, capacity);
            if (r > 0) {
                result.count = static_cast<std::size_t>(r);
                if (result.count >= n) return result;
                break;
            }
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && errno != EAGAIN) {
                result.hung_up = true;  // EIO: the far side is gone
                return result;
            }
            break;
        }
    }
    while (result.count < n) {
        const short ev = WaitFor(fd, POLLIN, deadline);
        if (ev == 0) break;  // deadline
        if (!(ev & POLLIN)) {
            result.hung_up = true;  // hang-up or error without data
            break;
        }
        const ssize_t r = ::read(fd, buffer + result.count, capacity - result.count);
        if (r > 0) {
            result.count += static_cast<std::size_t>(r);
        } else if (r < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        } else {
            // Readable but nothing to read is the mark of a hang-up (so is EIO):
            // the next read would say the same at once, so the read ends here.
            result.hung_up = true;
            break;
        }
    }
    return result;
}

std::size_t WriteSerial(int fd, const std::uint8_t* buffer, std::size_t n, std::chrono::milliseconds timeout) {
    const auto deadline = clock::now() + timeout;
    std::size_t put = 0;
    while (put < n) {
        const ssize_t r = ::write(fd, buffer + put, n - put);
        if (r > 0) {
            put += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN) break;  // EIO after a hang-up, among others
        const short ev = WaitFor(fd, POLLOUT, deadline);
        if (ev == 0 || !(ev & POLLOUT)) break;
    }
    return put;
}

bool FlushSerial(int fd) { return ::tcdrain(fd) == 0; }

void CloseSerialDevice(int fd) {
    if (fd <= 0) return;
    // A pseudo-terminal keeps the exclusive flag after the last close (a real port
    // drops it), so without this a user other than root could never reopen it.
    (void)::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

}  // namespace platform

#include "tools/ecu_sim/line_device.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace ecusim {
namespace {

speed_t SpeedConstant(int baud) {
    switch (baud) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return B0;
    }
}

// Raw 8N1 with the receiver on: no byte is translated, no echo, no signals.
bool SetRaw(int fd, int baud) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (const speed_t s = SpeedConstant(baud); s != B0) {
        cfsetispeed(&t, s);
        cfsetospeed(&t, s);
    }
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

LineDevice::~LineDevice() { Close(); }

bool LineDevice::OpenPseudoTerminal(int baud, std::string& error) {
    Close();
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = SystemError("posix_openpt");
        return false;
    }
    char name[128];
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
        error = SystemError("pseudo-terminal set-up");
        ::close(fd);
        return false;
    }
    if (!SetRaw(fd, baud)) {
        error = SystemError("raw mode on the pseudo-terminal");
        ::close(fd);
        return false;
    }
    const int keeper = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (keeper < 0 || watch < 0 || inotify_add_watch(watch, name, IN_OPEN | IN_CLOSE) < 0) {
        error = SystemError(std::string("watching ") + name);
        if (keeper >= 0) ::close(keeper);
        if (watch >= 0) ::close(watch);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    keeper_fd_ = keeper;
    watch_fd_ = watch;
    clients_ = 0;
    pseudo_terminal_ = true;
    name_ = name;
    return true;
}

bool LineDevice::OpenPath(const std::string& path, int baud, std::string& error) {
    Close();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = SystemError(path);
        return false;
    }
    if (!isatty(fd)) {
        error = path + ": not a terminal device";
        ::close(fd);
        return false;
    }
    if (!SetRaw(fd, baud)) {
        error = SystemError(path + ": raw mode");
        ::close(fd);
        return false;
    }
    fd_ = fd;
    pseudo_terminal_ = false;
    name_ = path;
    return true;
}

void LineDevice::Close() {
    // The watch goes first, so closing the simulator's own slave descriptor is no event.
    if (watch_fd_ >= 0) ::close(watch_fd_);
    if (keeper_fd_ >= 0) ::close(keeper_fd_);
    if (fd_ >= 0) ::close(fd_);
    watch_fd_ = keeper_fd_ = fd_ = -1;
}

bool LineDevice::HandleClientEvents() {
    if (watch_fd_ < 0) return false;
    bool closed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(watch_fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (e->mask & IN_OPEN) ++clients_;
            if (e->mask & IN_CLOSE) {
                clients_ = clients_ > 0 ? clients_ - 1 : 0;
                closed = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    // Only when no one holds the line now: a client that already came back keeps
    // its flag and its fresh request.
    if (!closed || clients_ > 0) return false;
    ForgetDepartedClient();
    return true;
}

void LineDevice::ForgetDepartedClient() {
    ioctl(keeper_fd_, TIOCNXCL);
    tcflush(keeper_fd_, TCIFLUSH);  // what the simulator wrote and no client read
    tcflush(fd_, TCIFLUSH);         // what the client wrote and the simulator did not read
}

}  // namespace ecusim

/*
 * Opens the line, as a new pseudo-terminal or an existing device, and puts it in raw mode. Each
 * open call closes the previous line first and stores the new descriptor only after every step has
 * worked, so a failed open leaves the object closed. Once ClientAbsent tells that the client has
 * gone, DiscardUndelivered clears what it left behind; neither acts on an existing device.
 */
#include "tools/ecu_sim/line_device.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace ecusim {
namespace {

// B0 marks a rate that has no constant here. SetRaw then leaves the line's speed as it was,
// because setting B0 itself would ask for a hang-up.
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
    // CLOCAL ignores the modem control lines, so a missing carrier does not matter; CREAD turns
    // the receiver on.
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

// Reads errno, so it has to run before ::close, which may change it.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

LineDevice::~LineDevice() { Close(); }

bool LineDevice::OpenPseudoTerminal(int baud, std::string& error) {
    Close();
    // O_NOCTTY keeps the line from becoming the process's controlling terminal, and O_NONBLOCK
    // makes reads and writes return instead of waiting.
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
    fd_ = fd;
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
    // Only fd_ tells whether a line is open: the name and the pseudo-terminal flag keep their last
    // values after a close.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool LineDevice::ClientAbsent() const {
    if (fd_ < 0 || !pseudo_terminal_) return false;
    pollfd p{fd_, POLLIN, 0};
    // The zero time-out makes this a look, not a wait. Poll reports POLLHUP without being asked
    // for it, and a result with POLLIN alone means unread bytes, not an absent client.
    return poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

void LineDevice::DiscardUndelivered() {
    if (fd_ < 0 || !pseudo_terminal_) return;
    // A request the client wrote just before it closed is dropped too: its answer
    // would have no one to go to.
    tcflush(fd_, TCIFLUSH);
    // The slave's queue and flags are reachable only through the slave, so open it
    // for a moment.
    const int slave = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) {
        // EBUSY is what an exclusive-use mark gives a non-root caller. The warning is printed once
        // per object, however often the open fails.
        if (errno == EBUSY && !warned_exclusive_) {
            warned_exclusive_ = true;
            std::fprintf(stderr,
                         "ecu-sim: %s: the client closed it still marked for exclusive use (TIOCEXCL); "
                         "only root can open it again until a client clears that (TIOCNXCL) before closing\n",
                         name_.c_str());
        }
        return;
    }
    ioctl(slave, TIOCNXCL);  // a serial port forgets exclusive use at its last close
    // What the master wrote waits in the slave's input queue, so that is the queue to empty.
    tcflush(slave, TCIFLUSH);
    ::close(slave);
}

}  // namespace ecusim

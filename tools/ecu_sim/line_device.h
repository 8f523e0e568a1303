#pragma once
// The serial line the simulator serves: either a pseudo-terminal it creates (the
// client opens the slave side, the simulator holds the master) or an existing
// terminal device named on the command line.
//
// A pseudo-terminal whose client has closed the slave keeps reporting POLLHUP on
// the master until a client opens it again; the kernel gives no event for that
// open, so the caller looks again after a short pause instead of polling the
// master in a loop. Bytes the departed client never read would stay queued and
// greet the next client (and a request it wrote just before closing would be
// answered to its successor); a real port loses them, so DiscardUndelivered drops
// both. A pseudo-terminal also keeps a client's exclusive-use flag (TIOCEXCL)
// after its close, unlike a serial port; DiscardUndelivered clears it where it
// may (as root), and otherwise says so on stderr, since then only root can open
// the line until the client clears the flag itself before it closes.

#include <string>

namespace ecusim {

class LineDevice {
public:
    LineDevice() = default;
    LineDevice(const LineDevice&) = delete;
    LineDevice& operator=(const LineDevice&) = delete;
    ~LineDevice();

    // A new pseudo-terminal in raw mode (set through the master, so the slave's line
    // discipline alters no byte and echoes nothing). Name() is the slave's path.
    bool OpenPseudoTerminal(int baud, std::string& error);
    // An existing terminal device, opened non-blocking in raw mode 8N1.
    bool OpenPath(const std::string& path, int baud, std::string& error);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsPseudoTerminal() const { return pseudo_terminal_; }
    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }

    // Pseudo-terminal only: true when no client holds the slave side.
    bool ClientAbsent() const;
    // Pseudo-terminal only: drops whatever the simulator wrote that no client read,
    // and what the departed client wrote that the simulator did not read yet.
    void DiscardUndelivered();

private:
    int fd_ = -1;
    bool pseudo_terminal_ = false;
    bool warned_exclusive_ = false;
    std::string name_;
};

}  // namespace ecusim

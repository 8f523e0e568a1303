#pragma once
// The serial line the simulator serves: either a pseudo-terminal it creates (the
// client opens the slave side, the simulator holds the master) or an existing
// terminal device named on the command line.
//
// A pseudo-terminal does not forget its clients the way a serial port does. An
// exclusive-use flag (TIOCEXCL) that a client set stays after it closed, so no one
// but root could open the line again; bytes the client never read wait for the
// next one; a request it wrote just before closing would be answered to its
// successor. The simulator therefore keeps its own descriptor on the slave (so it
// can reach the slave's flag and queue) and watches the slave's opens and closes
// (inotify); when the last client has gone it clears the flag and drops both
// queues, as a real port's final close does. Holding the slave also means the
// master never reports a hang-up, so nothing has to poll for a client coming back.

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

    // Pseudo-terminal only: readable when a client opened or closed the slave; -1 otherwise.
    int WatchFd() const { return watch_fd_; }
    // Takes the open and close events; after the last client closed, resets the
    // line as a final close of a port does. Returns true when it did.
    bool HandleClientEvents();

private:
    void ForgetDepartedClient();

    int fd_ = -1;
    int keeper_fd_ = -1;  // the simulator's own descriptor on the slave
    int watch_fd_ = -1;   // inotify on the slave's device node
    int clients_ = 0;     // client descriptors open on the slave
    bool pseudo_terminal_ = false;
    std::string name_;
};

}  // namespace ecusim

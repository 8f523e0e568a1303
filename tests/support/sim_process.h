#pragma once
// Test support: the simulator as a real child process (stdin and stdout on pipes)
// and the client's end of its line as a ByteChannel over a raw terminal device.
// Qt-free, so the link tests that use it also run under ThreadSanitizer.
// Every wait has a generous deadline so a loaded machine slows the tests down
// but does not fail them.

#include "ecu/ecu_packet.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

using namespace std::chrono_literals;

// A generous bound for anything the simulator should do "at once".
inline constexpr std::chrono::milliseconds kPatience = 5000ms;

class SimProcess {
public:
    // Starts the simulator with these arguments. With stdin_null, stdin is
    // /dev/null (ended at once) instead of a pipe the test writes commands into.
    explicit SimProcess(const std::vector<std::string>& args, bool stdin_null = false);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The next line of stdout without its newline; nullopt on time-out or end.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = kPatience);
    void Command(const std::string& line);
    void Signal(int signo);
    // True once started, until WaitExit saw it end.
    bool running() const { return pid_ > 0; }
    // Waits for the process to end; its exit status, or nullopt if it did not end
    // in time (then it is killed) or was killed by a signal.
    std::optional<int> WaitExit(std::chrono::milliseconds timeout = kPatience);

private:
    int pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    std::string pending_;
};

// The client's end of the line: a terminal device opened raw, non-blocking.
class ClientLine : public ByteChannel {
public:
    explicit ClientLine(const std::string& path, std::chrono::milliseconds read_timeout = 2000ms);
    // Adopts an already open descriptor (the master of a pseudo-terminal the test made).
    explicit ClientLine(int fd, std::chrono::milliseconds read_timeout = 2000ms);
    ~ClientLine();
    ClientLine(const ClientLine&) = delete;
    ClientLine& operator=(const ClientLine&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    void Close();
    void SetReadTimeout(std::chrono::milliseconds t) { read_timeout_ = t; }

    // Reads until n bytes came, the time-out passed or the line hung up.
    std::size_t Read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t Write(const std::uint8_t* buffer, std::size_t n) override;

    std::vector<std::uint8_t> ReadBytes(std::size_t n);
    bool WriteBytes(const std::vector<std::uint8_t>& bytes);
    // True when the line reports a hang-up (POLLHUP/POLLERR, or a read that returns
    // 0 or fails) within the time-out.
    bool WaitForHangUp(std::chrono::milliseconds timeout = kPatience);

private:
    int fd_ = -1;
    std::chrono::milliseconds read_timeout_;
};

// The two requests as they go on the line, written out byte for byte rather than
// made by the program's packet code, which the tests check.
std::vector<std::uint8_t> InitRequestBytes();
std::vector<std::uint8_t> ReadRequestBytes();

}  // namespace simtest

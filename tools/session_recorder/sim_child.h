#pragma once
// ecu-sim as a child process: its stdin on a pipe for fault commands, its stdout
// read for the device line it prints at the start.

#include <chrono>
#include <string>
#include <vector>

namespace sessionrec {

class SimChild {
public:
    SimChild() = default;
    ~SimChild();
    SimChild(const SimChild&) = delete;
    SimChild& operator=(const SimChild&) = delete;

    // Starts the program and waits for its first line of output. False with a
    // message when it did not start or printed nothing in time.
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error);
    void Command(const std::string& line);
    // SIGTERM, then waits for the end; the simulator's files are complete after it.
    bool Stop();

private:
    int pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
};

}  // namespace sessionrec

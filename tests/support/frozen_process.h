#pragma once
// Test support: a process held stopped (SIGSTOP) for the life of the object, as a
// bus daemon that has hung would be: it keeps its sockets, so connections are still
// accepted by the system, but nothing is read or answered.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

class FrozenProcess {
  public:
    // Stops `pid` and waits (generously) until the system shows it stopped.
    explicit FrozenProcess(pid_t pid) : pid_(pid) {
        if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) return;
        stopped_ = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ShownStopped() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FrozenProcess() { Resume(); }
    FrozenProcess(const FrozenProcess&) = delete;
    FrozenProcess& operator=(const FrozenProcess&) = delete;

    // True while the process is held and the system shows it stopped.
    bool Stopped() const { return stopped_ && ShownStopped(); }
    // Lets it run again (SIGCONT); also done when the object goes.
    void Resume() {
        if (stopped_) ::kill(pid_, SIGCONT);
        stopped_ = false;
    }

  private:
    // The state field of /proc/PID/stat, after the command name in parentheses.
    bool ShownStopped() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        const std::size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
    }

    pid_t pid_;
    bool stopped_ = false;
};

}  // namespace testsupport

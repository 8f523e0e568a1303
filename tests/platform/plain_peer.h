#pragma once
// Test support without a toolkit, for the tests of the system layer's bus clients
// that also run under ThreadSanitizer: a child process whose standard output is
// read line by line and whose standard input takes commands, and a dbus-daemon of
// the test's own on a socket in a temporary folder. Every wait has a generous bound.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace plainpeer {

class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        ::fcntl(stdout_, F_SETFL, O_NONBLOCK);
    }
    ~Child() {
        Stop();
        if (stdin_ >= 0) ::close(stdin_);
        if (stdout_ >= 0) ::close(stdout_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Every whole line the child wrote so far.
    const std::vector<std::string>& Lines() {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(stdout_, buffer, sizeof buffer)) > 0) pending_.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            lines_.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
        return lines_;
    }
    int Count(const std::string& line) {
        int count = 0;
        for (const std::string& l : Lines()) count += l == line;
        return count;
    }
    void Send(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t n = ::write(stdin_, text.data(), text.size());
    }
    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 1000 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string pending_;
    std::vector<std::string> lines_;
};

// A dbus-daemon on a socket of its own; Address() is empty when it did not start.
class Bus {
public:
    Bus() {
        char dir[] = "/tmp/vimk-bus-XXXXXX";
        if (::mkdtemp(dir) == nullptr) return;
        dir_ = dir;
        const std::string config = dir_ + "/bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
                              << dir_ << "/bus</listen>\n"
                              << "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
        daemon_ = std::make_unique<Child>("dbus-daemon",
                                          std::vector<std::string>{"--config-file=" + config, "--nofork", "--print-address"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (daemon_->Started() && daemon_->Lines().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!daemon_->Lines().empty()) address_ = daemon_->Lines().front();
    }
    ~Bus() {
        daemon_.reset();
        if (!dir_.empty()) {
            ::unlink((dir_ + "/bus.conf").c_str());
            ::unlink((dir_ + "/bus").c_str());
            ::rmdir(dir_.c_str());
        }
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    const std::string& Address() const { return address_; }
    pid_t DaemonPid() const { return daemon_ ? daemon_->Pid() : -1; }

private:
    std::string dir_;
    std::unique_ptr<Child> daemon_;
    std::string address_;
};

}  // namespace plainpeer

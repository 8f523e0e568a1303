// Time from starting the program to its first tick. The first tick opens the
// port and starts the reader thread, whose first act is the init request; so the
// probe serves the program a pseudo-terminal and waits for the first byte on it.
// Usage: first_tick_probe PROGRAM_DIR RUNS   (PROGRAM_DIR holds a copy of vimk)

#include "app/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

double OneRun(const std::string& dir) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) return -1;
    IniFile ini = IniFile::Load(dir + "/vimk.ini");
    ini.Write("Main", "COM", name);
    ini.Save(dir + "/vimk.ini");
    ::fcntl(master, F_SETFL, O_NONBLOCK);

    const std::string program = dir + "/vimk";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    double ms = -1;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        unsigned char byte;
        if (::read(master, &byte, 1) == 1) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAM_DIR RUNS\n", argv[0]);
        return 2;
    }
    std::vector<double> runs;
    for (int i = 0; i < std::atoi(argv[2]); ++i) {
        const double ms = OneRun(argv[1]);
        if (ms < 0) {
            std::fprintf(stderr, "run %d: no first tick seen\n", i + 1);
            return 1;
        }
        runs.push_back(ms);
    }
    std::sort(runs.begin(), runs.end());
    std::printf("first tick: median %.1f ms over %zu runs (min %.1f, max %.1f)\n", runs[runs.size() / 2],
                runs.size(), runs.front(), runs.back());
    return 0;
}

#include "tests/long/soak/proc_sampler.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace soak {
namespace {

// utime + stime of a stat file (a process's or a thread's); -1 when it is gone.
long CpuTicks(const std::string& stat_path) {
    std::ifstream file(stat_path);
    std::string stat;
    if (!std::getline(file, stat)) return -1;
    // The command name in parentheses may hold blanks: count the fields after it.
    // Field 3 (state) follows it; utime and stime are fields 14 and 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) utime = std::stol(field);
        if (n == 15) stime = std::stol(field);
    }
    return utime + stime;
}

std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

}  // namespace

std::optional<ProcSample> SampleProcess(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    ProcSample s;
    std::ifstream status(dir + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) s.rss_kb = std::stol(line.substr(6));
    }
    s.cpu_ticks = CpuTicks(dir + "/stat");
    if (s.cpu_ticks < 0 || s.rss_kb == 0) return std::nullopt;
    s.main_ticks = CpuTicks(dir + "/task/" + std::to_string(pid) + "/stat");
    if (DIR* tasks = opendir((dir + "/task").c_str())) {
        while (const dirent* task = readdir(tasks)) {
            const std::string tdir = dir + "/task/" + task->d_name;
            if (task->d_name[0] != '.' && FirstLine(tdir + "/comm") == "QDBusConnection")
                s.dbus_ticks = CpuTicks(tdir + "/stat");
        }
        closedir(tasks);
    }
    return s;
}

long TicksPerSecond() { return sysconf(_SC_CLK_TCK); }

}  // namespace soak

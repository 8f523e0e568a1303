// A power cut in the middle of a save: a saver process (power_cut.cpp) writes
// changing totals in a tight loop and is killed with SIGKILL at random moments.
// After every kill vimk.ini must hold one whole set of totals, the one of a
// save that finished, never a mixture of two, never zeros, and the lines the
// program does not own must be there as they were. The temporary file of a
// cut-off save may stay behind, but the next save that finishes removes it:
// after every kill at most one is there.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "app/settings_file.h"
#include "tests/app/temp_dir.h"

extern char** environ;

namespace {

constexpr int kKills = 200;

// Starts the saver on dir and waits until its first save is done.
pid_t StartSaver(const std::string& dir) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::string program = POWER_CUT_SAVER;
    std::string arg = dir;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);

    // Generous: the machine may be loaded and the saver built with a sanitizer.
    pollfd ready{pipe_fds[0], POLLIN, 0};
    char byte = 0;
    const bool started = pid > 0 && ::poll(&ready, 1, 60'000) == 1 && ::read(pipe_fds[0], &byte, 1) == 1;
    ::close(pipe_fds[0]);
    if (!started && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

TEST(SettingsPowerCut, AKilledSaveLeavesOneWholeSetOfTotals) {
    TempDir dir;
    const std::string path = SettingsFilePath();
    const std::string foreign = "; \xD0\xF3\xF7\xED\xE0\xFF \xEF\xF0\xE0\xE2\xEA\xE0\r\n[Other]\r\nkey = value\r\n";
    WriteBytes(path, foreign);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 3000);

    double last = 0;
    int cut_mid_save = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t pid = StartSaver(dir.path());
        ASSERT_GT(pid, 0) << "the saver did not start";
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "kill " << kill;
        const std::size_t leftovers = Leftovers(dir.path(), "vimk.ini").size();
        ASSERT_LE(leftovers, 1u) << "kill " << kill << ": temporary files pile up";
        if (leftovers == 1) ++cut_mid_save;

        const std::string text = ReadBytes(path);
        ASSERT_EQ(text.substr(0, foreign.size()), foreign) << "kill " << kill;
        const IniFile file(text);
        EngineSnapshot s;
        LoadAccumulator(file, "Total", s.Total, ',');
        LoadAccumulator(file, "Trip", s.Trip, ',');
        LoadAccumulator(file, "Traffic", s.Traffic, ',');
        LoadAccumulator(file, "Tank", s.Tank, ',');
        const double n = s.Total.inj;
        // The saver reported its first save done, so that save or a later one is there.
        ASSERT_GE(n, last + 1) << "kill " << kill << ": a finished save was lost\n" << text;
        const double values[] = {s.Total.inj,   s.Total.trip,   s.Total.time, s.Trip.inj,
                                 s.Trip.trip,   s.Trip.time,    s.Traffic.inj, s.Traffic.trip,
                                 s.Traffic.time, s.Tank.inj,    s.Tank.trip,  s.Tank.time};
        for (int k = 0; k < 12; ++k) {
            ASSERT_EQ(values[k], n + k / 16.0) << "kill " << kill << ", value " << k << "\n" << text;
        }
        last = n;
    }
    std::cout << kKills << " kills, " << cut_mid_save << " in the middle of a save, last save "
              << last << "\n";
}

}  // namespace

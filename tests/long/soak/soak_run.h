#pragma once
// One soak run: build/vimk in a folder of its own on Xvfb, on its readouts page,
// against build/ecu-sim (town profile, journal and event log), with the faults and
// front-end modes of the schedule, ended by SIGTERM. It only observes; the checks
// judge what it saw.

#include "app/ini_file.h"
#include "tests/long/soak/link_events.h"
#include "tests/long/soak/proc_sampler.h"
#include "tests/long/soak/soak_schedule.h"
#include "tests/support/program_folder.h"
#include "trip/trip_accumulator.h"

#include <QStringList>

#include <chrono>
#include <string>
#include <vector>

namespace soak {

struct SoakOptions {
    milliseconds run{600000};
    milliseconds fault_every{30000};
    milliseconds mode_every{40000};
    milliseconds sample_every{5000};
    milliseconds first_minute{60000};  // the figures of cost are taken after it
    QString keep_dir;                  // non-empty: the run's files are copied there
};

// The totals the program starts from, one accumulator per stored section.
struct StartTotals {
    const char* section;
    TripAccumulator initial;
};
inline constexpr StartTotals kStartTotals[] = {
    {"Total", {1234.5, 98765.25, 40.25}},
    {"Trip", {55.5, 4321.5, 1.5}},
    {"Traffic", {7.25, 3456.75, 2.75}},
    {"Tank", {222.0, 17500.5, 4.5}},
};

// A look at /proc, with the front-end's mode in the time since the previous one.
struct Sample {
    ProcSample proc;
    FrontEndMode mode;
};

struct Observations {
    QString setup_error;        // non-empty: the run could not be set up
    bool ran_to_the_end = false;  // still running when the run was over
    bool exited = false;        // ended within the wait after SIGTERM
    bool normal_exit = false;
    int exit_code = -1;
    double run_s = 0;
    double baseline_s = 0;      // when the figures of cost begin
    std::vector<Sample> samples;  // every few seconds, and at each front-end switch
    int looks = 0, main_missing = 0, box_looks = 0;
    QStringList boxes;          // the first few seen, described
    QStringList error_lines;    // lines of the program's error display on stderr
    QStringList sim_complaints; // the simulator's stderr
    std::vector<testsupport::JournalLine> journal;
    LinkEvents events;
    IniFile ini;
    QString ini_error;          // non-empty: vimk.ini could not be read at the end
    std::size_t frontend_commands = 0;
    Schedule schedule;
};

Observations RunSoak(const SoakOptions& options);

}  // namespace soak

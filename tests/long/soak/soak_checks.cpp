/*
 * Turns the observations of a run into the rows of one report. Judge passes the same Report
 * through four functions in turn, so their order is the order of the sections. Rows added with
 * Check carry a verdict and can fail the run, while those added with Note only inform. The
 * functions share nothing but the constant observations and the report, so none needs another's
 * result.
 */
#include "tests/long/soak/soak_checks.h"

#include <algorithm>
#include <cmath>

namespace soak {
namespace {

void JudgeRestarts(const Observations& o, Report& report) {
    report.Section(Format("Link restart after each fault: the next init request answered, after the line was good "
                          "again (%zu faults)",
                          o.events.faults.size()));
    // Fails when the event log holds fewer or more faults than were scheduled, even if the link
    // recovered from each logged one.
    report.Check("faults taken by the simulator", Format("%zu of %zu", o.events.faults.size(), o.schedule.faults.size()),
                 "all", o.events.faults.size() == o.schedule.faults.size());
    for (const Recovery& r : Recoveries(o.events)) {
        const std::string figure =
            Format("at %6.1f s: %-7s %-4ld", r.fault.ms / 1000, r.fault.kind.c_str(), r.fault.arg);
        const auto delay = r.DelayMs();
        std::string value;
        if (!r.good_ms) {
            value = "the fault never spoiled an answer";
        } else if (!delay) {
            value = "no restart";
        } else {
            value = Format("good at %.1f s, restart %.0f ms later", *r.good_ms / 1000, *delay);
        }
        // An empty delay fails the row, whether the fault spoiled nothing or no restart followed.
        // A delay of exactly 2000 ms passes.
        report.Check(figure, value, Format("<= %.0f ms", kRestartLimitMs), delay && *delay <= kRestartLimitMs);
    }
}

void JudgeTotals(const Observations& o, Report& report) {
    report.Section("Totals in vimk.ini after SIGTERM, less the starting totals, against the journal integrated "
                   "with one link per answered init");
    // Samples and link starts must come from the same events, so that an init sample added for a
    // stale start falls inside the link begun at that init.
    const testsupport::DrivenTotals driven =
        testsupport::IntegrateJournal(ProgramSamples(o.events, o.journal), LinkStarts(o.events));
    // The member pointers let one loop read the same field from the starting totals and from the
    // integrated journal.
    const struct {
        const char* name;
        double TripAccumulator::*field;
        const char* unit;
    } fields[] = {{"trip", &TripAccumulator::trip, "km"},
                  {"inj", &TripAccumulator::inj, "ms x rev"},
                  {"time", &TripAccumulator::time, "h"}};
    if (!o.ini_error.isEmpty()) report.Check("vimk.ini at the end", o.ini_error.toStdString(), "readable", false);
    // Stays at -1, which fails the last check below, unless the loop meets the Total time row.
    double saved_time = -1;
    for (const StartTotals& s : kStartTotals) {
        const TripAccumulator& truth = std::string(s.section) == "Traffic" ? driven.traffic : driven.all;
        for (const auto& f : fields) {
            const double saved = testsupport::ProgramFolder::Real(o.ini, s.section, f.name);
            const double grown = saved - s.initial.*f.field;
            const double want = truth.*f.field;
            // With 100 at the start, 150.4 saved and 50 wanted, grown is 50.4 and off is +0.8 %,
            // which passes. When nothing was wanted there is nothing to divide by: no growth
            // counts as 0 % and any other change as infinite, which fails.
            const double off = want != 0 ? 100 * (grown - want) / want : (grown == 0 ? 0 : INFINITY);
            if (std::string(s.section) == "Total" && std::string(f.name) == "time") saved_time = grown;
            // A negative saved value fails the row whatever its percentage.
            report.Check(Format("%s %s (%s)", s.section, f.name, f.unit),
                         Format("%+.6g against %.6g: %+.3f %%", grown, want, off),
                         Format("within %.0f %%", kTotalsLimitPercent),
                         saved >= 0 && std::abs(off) <= kTotalsLimitPercent);
        }
    }
    // In hours, like the saved time it is compared with; the factor 3600 only serves the printed
    // seconds.
    const double connected = ConnectedHours(o.events, o.journal);
    report.Check("Total time against the time the link was up",
                 Format("%.1f s of %.1f s", saved_time * 3600, connected * 3600), "not above",
                 saved_time >= 0 && saved_time <= connected);
}

void JudgeProgram(const Observations& o, Report& report) {
    report.Section("The program");
    report.Check("ran to the end of the run", Format("%s, %.0f s", o.ran_to_the_end ? "yes" : "no", o.run_s), "yes",
                 o.ran_to_the_end);
    report.Check("exit after SIGTERM",
                 !o.exited ? std::string("did not end") : Format("%s, code %d", o.normal_exit ? "normal" : "crashed",
                                                                 o.exit_code),
                 "normal, 0", o.normal_exit && o.exit_code == 0);
    // Requiring at least one look keeps a run that never looked at the screen from passing with 0
    // of 0.
    report.Check("looks at the screen with a box (a viewable window besides the main one)",
                 Format("%d of %d", o.box_looks, o.looks), "0", o.box_looks == 0 && o.looks > 0);
    for (const QString& box : o.boxes) report.Note("  box", box.toStdString());
    report.Check("looks without the main window viewable", Format("%d of %d", o.main_missing, o.looks), "0",
                 o.main_missing == 0);
    report.Check("error messages on stderr", Format("%lld", static_cast<long long>(o.error_lines.size())), "0",
                 o.error_lines.isEmpty());
    // The check above counts repeated messages too; the notes show at most five different ones.
    QStringList distinct = o.error_lines;
    distinct.removeDuplicates();
    for (const QString& line : distinct.mid(0, 5)) report.Note("  message", line.toStdString());

    const auto from = std::find_if(o.samples.begin(), o.samples.end(),
                                   [&](const Sample& s) { return s.proc.at_s >= o.baseline_s; });
    // Growth and shares need two samples from the baseline on, as a single one would give an
    // interval of 0 s to divide by. The early return also guarantees that from + 1 below is a real
    // sample.
    if (from == o.samples.end() || o.samples.size() < 2 || from == o.samples.end() - 1) {
        report.Check("resident memory and CPU samples", Format("%zu", o.samples.size()), "two after the first minute",
                     false);
        return;
    }
    const ProcSample& first = from->proc;
    const ProcSample& last = o.samples.back().proc;
    // Only the end points are judged; the peak is just shown. Going from 51200 to 52000 kB is
    // +0.78 MB and passes, even if the memory was higher in between.
    const double growth_mb = (last.rss_kb - first.rss_kb) / 1024.0;
    long peak_kb = 0;
    for (auto it = from; it != o.samples.end(); ++it) peak_kb = std::max(peak_kb, it->proc.rss_kb);
    report.Check(Format("resident memory growth, %.0f s to the end", first.at_s),
                 Format("%+.2f MB (%.1f to %.1f MB, peak %.1f MB)", growth_mb, first.rss_kb / 1024.0,
                        last.rss_kb / 1024.0, peak_kb / 1024.0),
                 Format("<= %.0f MB", kRssGrowthLimitMb), growth_mb <= kRssGrowthLimitMb);
    const double seconds = last.at_s - first.at_s;
    // At 100 ticks per second, 120 ticks over 600 s are 1.2 s of CPU time, or 0.2 % of one core.
    const auto share = [&](long ticks, double over_s) { return 100.0 * ticks / TicksPerSecond() / over_s; };
    const double cpu = share(last.cpu_ticks - first.cpu_ticks, seconds);
    report.Check("CPU on the readouts page after the first minute",
                 Format("%.2f %% of one core over %.0f s", cpu, seconds), Format("< %.0f %%", kCpuLimitPercent),
                 cpu < kCpuLimitPercent);
    const long main = last.main_ticks - first.main_ticks, dbus = last.dbus_ticks - first.dbus_ticks;
    const long all = last.cpu_ticks - first.cpu_ticks;
    // The last share is what remains of the process's ticks after the two named threads, so it
    // takes in any other thread as well.
    report.Note("  of it: main thread, D-Bus thread, reader threads",
                Format("%.2f %%, %.2f %%, %.2f %%", share(main, seconds), share(dbus, seconds),
                       share(all - main - dbus, seconds)));
    for (const FrontEndMode mode : {FrontEndMode::kAnswering, FrontEndMode::kFailing, FrontEndMode::kHung}) {
        long ticks = 0;
        double over_s = 0;
        // The time between two neighbouring samples is charged whole to the mode of the later one,
        // even if the mode changed in between. Each step needs a predecessor, so the loop starts
        // one past the baseline sample.
        for (auto it = from + 1; it != o.samples.end(); ++it) {
            if (it->mode != mode) continue;
            ticks += it->proc.cpu_ticks - (it - 1)->proc.cpu_ticks;
            over_s += it->proc.at_s - (it - 1)->proc.at_s;
        }
        // A mode with no sample after the baseline has no time to divide by and gets no row.
        if (over_s > 0)
            report.Note(Format("  while the front-end is %s", ModeName(mode)),
                        Format("%.2f %% over %.0f s", share(ticks, over_s), over_s));
    }
}

// Adds only notes, so nothing here can change the verdict.
void Inform(const Observations& o, Report& report) {
    report.Section("For information");
    const double connected = ConnectedHours(o.events, o.journal) * 3600;
    report.Note("samples answered (journal lines)", Format("%zu", o.journal.size()));
    report.Note("conversations begun (init requests answered)", Format("%zu", o.events.inits_ms.size()));
    report.Note("spoiled answers sent", Format("%zu", o.events.spoiled_ms.size()));
    report.Note("conversations begun with a stale answer",
                Format("%zu", StaleStarts(o.events, o.journal).size()));
    report.Note("link up", Format("%.1f s of %.1f s", connected, o.run_s));
    report.Note("front-end modes switched", Format("%zu (answering, failing, hung in turn)", o.schedule.modes.size()));
    report.Note("commands that reached the front-end", Format("%zu", o.frontend_commands));
    for (const QString& line : o.sim_complaints.mid(0, 5)) report.Note("  simulator said", line.toStdString());
}

}  // namespace

Report Judge(const Observations& o) {
    Report report;
    // The single failed row is enough to make AllPassed false, and the other sections are left
    // out.
    if (!o.setup_error.isEmpty()) {
        report.Check("set-up", o.setup_error.toStdString(), "done", false);
        return report;
    }
    JudgeRestarts(o, report);
    JudgeTotals(o, report);
    JudgeProgram(o, report);
    Inform(o, report);
    return report;
}

}  // namespace soak

#pragma once
// The simulator's event log read back, and what it tells about the link: when the
// line was good again after each fault (the end of a silence, the last spoiled
// answer of a burst, the replug), when the program then began its next conversation
// (an init request answered intact: every reader thread starts with one), and how
// long the link was up.

#include "tests/support/program_folder.h"
#include "tests/support/sim_record.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace soak {

using LinkEvents = ecurecord::Events;
LinkEvents ReadLinkEvents(const QString& path);

struct Recovery {
    LinkEvents::Fault fault;
    std::optional<double> good_ms;     // when the line was good again; none: the fault never bit
    std::optional<double> restart_ms;  // the first answered init from then on
    std::optional<double> DelayMs() const {
        if (!good_ms || !restart_ms) return std::nullopt;
        return *restart_ms - *good_ms;
    }
};
// One per fault, in order.
std::vector<Recovery> Recoveries(const LinkEvents& events);

// The samples the program took, on the journal's clock: the journal's, and the init
// answer of each conversation that began with a stale answer. Such a client takes
// the stale answer for the answer to its init request, and then the init answer for
// the answer to its first read request (nothing in an answer says which request it
// answers); from then on it reads every answer one request late.
std::vector<testsupport::JournalLine> ProgramSamples(const LinkEvents& events,
                                                     const std::vector<testsupport::JournalLine>& journal);
// The init answers that came after a stale answer, as above.
std::vector<double> StaleStarts(const LinkEvents& events, const std::vector<testsupport::JournalLine>& journal);
// Where each conversation begins, just before its first sample: the program's first
// sample of a conversation integrates nothing.
std::vector<double> LinkStarts(const LinkEvents& events);

// The time the link was up: from each answered init to the last sample answered
// before the next one. The program integrates a part of it (never the first
// exchange of a conversation), so its time total must not exceed this.
double ConnectedHours(const LinkEvents& events, const std::vector<testsupport::JournalLine>& journal);

}  // namespace soak

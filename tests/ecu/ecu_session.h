#pragma once
// The simulator's session as a Windows program under with_ecu_sim.sh sees it: the
// COM port the simulator's line is mapped to, and the run's folder, where the
// simulator keeps its journal and event log and takes commands appended to a file.

#include "tests/support/sim_record.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ecurecord {

class EcuSession {
public:
    // From VIMK_TEST_ECU_PORT and VIMK_TEST_ECU_DIR; none when either is missing
    // (the program was not started by with_ecu_sim.sh).
    static std::optional<EcuSession> FromEnvironment();

    const std::string& Port() const { return port_; }
    const std::filesystem::path& Folder() const { return folder_; }
    // A folder of this name in the run's folder, made anew.
    std::filesystem::path FreshFolder(const std::string& name) const;

    // One command line to the simulator ("silence 1500", "unplug 1000").
    bool Command(const std::string& line) const;
    std::vector<JournalLine> Journal() const { return ReadJournal(folder_ / "journal"); }
    Events LinkEvents() const { return ReadEvents(folder_ / "events"); }

private:
    EcuSession(std::string port, std::filesystem::path folder) : port_(std::move(port)), folder_(std::move(folder)) {}
    std::string port_;
    std::filesystem::path folder_;
};

}  // namespace ecurecord

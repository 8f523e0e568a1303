#pragma once
// The ECU simulator for the form's tests: a child process on a pseudo-terminal of
// its own, with its journal (one line per answered read) and its event log in a
// folder of the test, so a test can wait for what happened on the line.

#include "tests/support/sim_process.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

class SimEcu {
public:
    // Starts the simulator with its journal and events in dir, and any further
    // arguments; device() is empty when it did not come up.
    SimEcu(const std::string& dir, std::vector<std::string> args = {})
        : journal_(dir + "/sim-journal"), events_(dir + "/sim-events"), process_(Args(std::move(args))) {
        device_ = process_.ReadLine(std::chrono::seconds(30)).value_or("");
    }

    const std::string& device() const { return device_; }
    void Command(const std::string& line) { process_.Command(line); }

    std::size_t AnsweredReads() const { return Lines(journal_).size(); }
    // Waits (without serving the main thread) until n reads were answered.
    bool WaitForAnsweredReads(std::size_t n) const {
        return WaitFor([&] { return AnsweredReads() >= n; });
    }
    // Waits until the event log has a line containing text (" fault silence").
    bool WaitForEvent(const std::string& text) const {
        return WaitFor([&] {
            for (const std::string& line : Lines(events_)) {
                if (line.find(text) != std::string::npos) return true;
            }
            return false;
        });
    }
    // Silences the ECU for good (the adapter still echoes) and waits until the
    // simulator has taken the command: every request after this gets no answer.
    bool SilenceForGood() {
        Command("silence 3600000");
        return WaitForEvent(" fault silence ");
    }

private:
    std::vector<std::string> Args(std::vector<std::string> extra) const {
        std::vector<std::string> args{"--journal", journal_, "--events", events_};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    static std::vector<std::string> Lines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    template <typename Done>
    static bool WaitFor(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::string journal_;
    std::string events_;
    simtest::SimProcess process_;
    std::string device_;
};

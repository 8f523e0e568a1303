/*
 * Gives each link test a clean world and takes it down again in a safe order. SetUp claims the
 * main thread, points the program directory at an empty folder and installs the fake clock before
 * a test can start a reader thread. The test then waits through Pump, which runs the threads'
 * hand-overs, and TearDown removes clock and folder only after waiting for the threads to go.
 */
#pragma once
// What the link tests share: the test is the main thread and pumps the
// dispatcher; the program's directory (buffer.log) is a fresh directory per test;
// the reader threads' tick is a fake clock that moves one second per reading.

#include "ecu/link/read_thread.h"
#include "lib/program_dir.h"
#include "platform/main_thread.h"
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Atomic because reader threads advance it while the test's thread may also move it, as when it
// skips ten hours.
inline std::atomic<std::uint32_t> fake_tick_ms{0};

class LinkTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kTickStepMs = 1000;
    static constexpr auto kWait = std::chrono::seconds(30);

    void SetUp() override {
        platform::SetMainThread();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');  // a parameterized test's name
        // Process id and test name keep test programs running side by side out of each other's
        // folders.
        dir_ = std::filesystem::temp_directory_path() / ("vimk_link_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        lib::SetProgramDirectoryForTests(dir_.string());
        fake_tick_ms = 5000;
        // fetch_add returns the old value, so the step is added again to return the new one: the
        // first reading is 6000.
        TReadThread::SetTickSourceForTests([] { return fake_tick_ms.fetch_add(kTickStepMs) + kTickStepMs; });
    }
    void TearDown() override {
        // Must come first: a thread still running could read the tick source or write buffer.log
        // while they are being taken away.
        EXPECT_TRUE(platform::WaitForAllThreadsGone(std::chrono::seconds(60)));
        TReadThread::SetTickSourceForTests({});
        lib::SetProgramDirectoryForTests("");
        std::filesystem::remove_all(dir_);
    }

    std::string BufferLogPath() const { return (dir_ / "buffer.log").string(); }
    std::string BufferLog() const {
        std::ifstream in(BufferLogPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Pump(const std::function<bool()>& done) { return platform::PumpMainThreadUntil(done, kWait); }

    std::filesystem::path dir_;
};

inline double HoursOf(double ms) { return ms * 0.001 * (1.0 / 60.0) * (1.0 / 60.0); }

// Compares exactly, without a tolerance: totals carried from one thread to the next must not
// change by a single bit of rounding.
inline void ExpectSameAccumulator(const TripAccumulator& a, const TripAccumulator& b, const char* what) {
    EXPECT_EQ(a.trip, b.trip) << what;
    EXPECT_EQ(a.inj, b.inj) << what;
    EXPECT_EQ(a.time, b.time) << what;
}

inline void ExpectSameTotals(const EngineSnapshot& a, const EngineSnapshot& b) {
    ExpectSameAccumulator(a.Current, b.Current, "Current");
    ExpectSameAccumulator(a.Trip, b.Trip, "Trip");
    ExpectSameAccumulator(a.Total, b.Total, "Total");
    ExpectSameAccumulator(a.Traffic, b.Traffic, "Traffic");
    ExpectSameAccumulator(a.Tank, b.Tank, "Tank");
}

// Header, payload and checksum, parted by bars: the bytes before the last bar add up to 0x240,
// hence 0x40.
inline const char kInitLine[] = "Init 0x80 0x10 0xf0 0x01 | 0xbf | 0x40";

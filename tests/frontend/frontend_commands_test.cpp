#include "frontend/frontend_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A sample in which every source holds a value of its own, so a swapped source shows.
struct Sample {
    EngineSnapshot s;
    TripStats current{s.Current}, trip{s.Trip}, total{s.Total}, traffic{s.Traffic}, tank{s.Tank};
    Sample() {
        s.rpm = 850;
        s.speed_kmh = 63.25;
        s.Current.trip = 9.9;
        s.Trip.trip = 42.06;
        s.Total.trip = 123456.7;
        s.Tank.trip = 88.8;
        trip.fuel = 3.14;
        trip.consumption = 7.46;
        total.fuel = 9876.54;
        total.consumption = 8.04;
        current.fuel = 0.5;
        tank.fuel = 6.6;
    }
};

}  // namespace

TEST(FrontEndCommands, TenVariablesInOrderWithTheirSources) {
    Sample x;
    const std::vector<std::string> expected = {
        "SETVAR;vimk_rpm;850.0",       // snapshot rpm
        "SETVAR;vimk_speed;63.3",      // snapshot speed, half rounded away from zero
        "SETVAR;vimk_dstrem;625.0",    // rangeKm argument
        "SETVAR;vimk_ovrdst;123457.0", // Total distance, six significant digits
        "SETVAR;vimk_trpdst;42.1",     // Trip distance
        "SETVAR;vimk_ovrfuel;9876.5",  // Total fuel
        "SETVAR;vimk_trpfuel;3.1",     // Trip fuel
        "SETVAR;vimk_insfe;6.4",       // instantL100 argument
        "SETVAR;vimk_trpfe;7.5",       // Trip consumption
        "SETVAR;vimk_avgfe;8.0",       // Total consumption
    };
    EXPECT_EQ(FrontEndCommands(x.s, x.trip, x.total, 625, 6.4, '.'), expected);
}

TEST(FrontEndCommands, ValueTexts) {
    struct Row {
        const char* legend;
        double range_km;
        char sep;
        const char* dstrem;  // the whole command, nothing after the value
    } rows[] = {
        {"zero range (Tank consumption 0)", 0, '.', "SETVAR;vimk_dstrem;0.0"},
        {"zero range, comma", 0, ',', "SETVAR;vimk_dstrem;0,0"},
        {"negative range keeps its minus", -125, '.', "SETVAR;vimk_dstrem;-125.0"},
        {"negative range, comma", -12.34, ',', "SETVAR;vimk_dstrem;-12,3"},
        {"a tiny negative rounds to plain zero", -0.04, '.', "SETVAR;vimk_dstrem;0.0"},
        {"seven integer digits: exponent form", 1234567.8, '.', "SETVAR;vimk_dstrem;1.23457E6"},
        {"exponent form with a comma", 1234567.8, ',', "SETVAR;vimk_dstrem;1,23457E6"},
    };
    Sample x;
    for (const Row& row : rows) {
        const std::vector<std::string> commands =
            FrontEndCommands(x.s, x.trip, x.total, row.range_km, 6.4, row.sep);
        ASSERT_EQ(commands.size(), 10u) << row.legend;
        EXPECT_EQ(commands[2], row.dstrem) << row.legend;
    }
}

TEST(FrontEndCommands, CommaSeparatorInEveryValue) {
    Sample x;
    const std::vector<std::string> commands = FrontEndCommands(x.s, x.trip, x.total, 625, 6.4, ',');
    ASSERT_EQ(commands.size(), 10u);
    EXPECT_EQ(commands.front(), "SETVAR;vimk_rpm;850,0");
    EXPECT_EQ(commands.back(), "SETVAR;vimk_avgfe;8,0");
    for (const std::string& command : commands) {
        // Only the separator changes; the verb and the name keep their points-free form.
        EXPECT_EQ(command.find('.'), std::string::npos) << command;
    }
}

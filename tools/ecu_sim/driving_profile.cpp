/*
 * Computes engine values from the time alone, with no stored state, so equal times give equal
 * samples. ProfileSample picks the formula, and Town borrows Idle while the car stands.
 */
#include "tools/ecu_sim/driving_profile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ecusim {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

EngineValues Idle(double t) {
    return {800 + 15 * std::sin(kTwoPi * t / 2.5), 0, 2.3 + 0.05 * std::sin(kTwoPi * t / 4)};
}

// rpm per km/h in the gear a town driver uses at that speed.
double TownGearRatio(double speed_kmh) {
    if (speed_kmh < 15) return 110;
    if (speed_kmh < 30) return 65;
    return 45;
}

EngineValues Town(double t) {
    const double c = std::fmod(t, 50.0);
    if (c < 3) return Idle(t);
    if (c < 11) {  // accelerating 0 -> 45 km/h
        const double v = 45 * (c - 3) / 8;
        // The floor holds the engine above idle as the car pulls away: at c = 4, v is 5.625 and
        // 5.625 * 110 gives 619, raised to 900.
        return {std::max(900.0, v * TownGearRatio(v)), v, 6.5};
    }
    if (c < 35) {  // cruising 40..50 km/h
        // Two whole 12 s turns fill the 24 s, so cruising starts and ends at 45 km/h and joins its
        // neighbours without a jump.
        const double phase = kTwoPi * (c - 11) / 12;
        const double v = 45 + 5 * std::sin(phase);
        return {v * 45, v, 3.2 + 0.8 * std::cos(phase)};
    }
    if (c < 43) {  // braking 45 -> 0 km/h, fuel cut until the engine nears idle
        const double v = 45 * (43 - c) / 8;
        // Fuel returns at 10 km/h, where the engine turns at 800 + 10 * 30 = 1100 rpm.
        return {800 + v * 30, v, v > 10 ? 0.0 : 2.3};
    }
    return Idle(t);  // standing
}

EngineValues Motorway(double t) {
    const double phase = kTwoPi * t / 60;
    const double v = 120 + 10 * std::sin(phase);
    return {v * 25, v, 5.0 + 1.5 * std::cos(phase)};
}

}  // namespace

std::optional<DrivingProfile> DrivingProfileByName(std::string_view name) {
    if (name == "idle") return DrivingProfile::kIdle;
    if (name == "town") return DrivingProfile::kTown;
    if (name == "motorway") return DrivingProfile::kMotorway;
    return std::nullopt;
}

EngineValues ProfileSample(DrivingProfile profile, double seconds_since_start) {
    // Negative times and NaN both become 0.
    const double t = std::max(0.0, seconds_since_start);
    switch (profile) {
        case DrivingProfile::kIdle: return Idle(t);
        case DrivingProfile::kTown: return Town(t);
        case DrivingProfile::kMotorway: return Motorway(t);
    }
    return Idle(t);
}

}  // namespace ecusim

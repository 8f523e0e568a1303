#pragma once
// Built-in driving profiles: engine speed, vehicle speed and injector pulse width
// as deterministic functions of the time since the simulator started, so a run
// can be repeated and a test knows what it will get.
//
//   idle      engine at about 800 rpm, car standing (0 km/h).
//   town      a 50 s cycle: 3 s standing, 8 s accelerating to 45 km/h, 24 s
//             cruising between 40 and 50 km/h, 8 s braking (fuel cut), 7 s
//             standing; time below 7 km/h comes from every stop and the slow
//             ends of each acceleration and braking.
//   motorway  110 to 130 km/h at about 3000 rpm, slowly swinging over 60 s.

#include "tools/ecu_sim/engine_values.h"

#include <optional>
#include <string_view>

namespace ecusim {

enum class DrivingProfile { kIdle, kTown, kMotorway };

std::optional<DrivingProfile> DrivingProfileByName(std::string_view name);
EngineValues ProfileSample(DrivingProfile profile, double seconds_since_start);

}  // namespace ecusim

#pragma once
// Engine speed, vehicle speed and injector pulse width as the simulated engine has
// them: what a profile or a sample file asks for, and what an answer carried.

namespace ecusim {

struct EngineValues {
    double rpm = 0;
    double speed_kmh = 0;
    double inj_ms = 0;
};

}  // namespace ecusim

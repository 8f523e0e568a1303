#pragma once
// Subsystem: the front-end export.
// The names the car PC's front-end "RoadRunner" answers to: the title of its
// window, its automation object "RoadRunner.SDK" and that object's method
// "Execute", which takes one command text. The transport below is told them
// (platform/frontend_transport.h); it knows no front-end of its own.

#include "platform/frontend_transport.h"

inline platform::FrontEndNames RoadRunnerNames() { return {"RoadRunner", "RoadRunner.SDK", "Execute"}; }

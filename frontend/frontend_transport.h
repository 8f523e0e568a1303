#pragma once
// Delivery of command texts to the car PC's front-end over D-Bus.
//
// The front-end owns the bus name "RoadRunner.SDK" and serves Execute(s) on object
// "/", interface "RoadRunner.SDK". Delivery first asks the bus daemon whether that
// name has an owner, then makes one Execute call per command, in order, and throws
// each reply away. Every call has a 200 ms time-out and never starts the front-end
// by bus activation. The first failure of any kind (connection not up, no owner,
// no such object or method, an error reply, no answer in time) ends the delivery:
// the rest is not sent and nothing is reported.
//
// Main thread. The calls block without running an event loop, so the window's timer
// cannot fire inside them; a front-end that hangs costs one time-out per delivery.

#include <string>
#include <vector>

class QDBusConnection;

inline constexpr int kFrontEndCallTimeoutMs = 200;

// True when every command got a reply. Never throws.
bool SendFrontEndCommands(const QDBusConnection& bus, const std::vector<std::string>& commands);

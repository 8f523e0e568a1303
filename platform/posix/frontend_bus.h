#pragma once
// The front-end on D-Bus, the POSIX side of platform/frontend_transport.h.
//
// The front-end owns the bus name "RoadRunner.SDK" and serves Execute(s) on object
// "/", interface "RoadRunner.SDK". Delivery first asks the bus daemon whether that
// name has an owner, then makes one Execute call per command, in order, and throws
// each reply away. Every call has a 200 ms time-out and never starts the front-end
// by bus activation; opening the connection (the authentication, then the bus's
// greeting) is bounded the same way, so a bus daemon that has stopped costs a
// time-out, not the thread. The first failure of any kind (connection not up, no
// owner, no such object or method, an error reply, no answer in time, a bus that has
// not yet taken the calls sent before) ends the delivery: the rest is not sent and
// nothing is reported.
//
// Threads. The calls are made with libdbus on the calling thread and block it for
// up to a time-out each, without running an event loop. A FrontEndBus and
// SendFrontEndCommands on it are for one thread at a time; the senders of
// platform/frontend_transport.h own a bus each and are used by one thread.

#include <chrono>
#include <string>
#include <vector>

struct DBusConnection;

inline constexpr int kFrontEndCallTimeoutMs = 200;

// The connection to the bus the front-end is on. Opened at the first delivery and
// kept; one found broken is dropped and opened again at the next delivery, so a bus
// that comes up (or back) later is picked up (after a bus that did not answer, only
// once a growing wait has passed). Closed when the object goes.
class FrontEndBus {
  public:
    // The session bus: DBUS_SESSION_BUS_ADDRESS, else the user's bus socket in
    // XDG_RUNTIME_DIR, read at each opening. No session bus: nothing is delivered;
    // none is ever started on demand.
    FrontEndBus();
    // The bus at `address` (a D-Bus address such as "unix:path=/run/bus").
    explicit FrontEndBus(std::string address);
    ~FrontEndBus();
    FrontEndBus(const FrontEndBus&) = delete;
    FrontEndBus& operator=(const FrontEndBus&) = delete;

    // The open connection, opening it if need be; null when the bus cannot be reached.
    DBusConnection* Connection();

  private:
    void Drop();

    // After a bus that took the connection but did not answer: no new connection
    // before next_open_; the wait doubles from 1 s up to 60 s and starts again at
    // 1 s once a connection is up.
    static constexpr std::chrono::milliseconds kFirstOpenBackoff{1000};
    static constexpr std::chrono::milliseconds kMaxOpenBackoff{60000};
    std::chrono::steady_clock::time_point next_open_{};
    std::chrono::milliseconds open_backoff_ = kFirstOpenBackoff;

    bool session_;
    std::string address_;
    DBusConnection* connection_ = nullptr;
};

// True when every command got a reply. Never throws.
bool SendFrontEndCommands(FrontEndBus& bus, const std::vector<std::string>& commands);

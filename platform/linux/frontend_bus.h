#pragma once
// Subsystem: the front-end export.
// The front-end on D-Bus, the sender behind platform/frontend_transport.h on Linux
// (platform/linux/frontend_transport.cpp).
//
// The front-end owns the bus name of its object (FrontEndNames::object_name) and
// serves its method, taking one string, on object "/" in the interface of that same
// name. Delivery first asks the bus daemon whether that name has an owner, then
// makes one call of the method per command, in order, and throws each reply away.
//
// No front-end, no traffic. The connection asks the bus daemon once for the news of
// the front-end name's owner (a match on its NameOwnerChanged signal). Once the
// owner check has said the name has no owner, samples ask nothing of the bus until
// the daemon says it has one again: the messages that came are read at each
// delivery without waiting, so a front-end that starts gets the next sample.
//
// Call by call, or at once. Each call answered before the next is sent costs a
// round trip and a wake-up of the thread per command. So once a front-end has
// answered every call of a sample, the next sample's commands, after its owner
// check, are sent together in one write without waiting, and the answers then
// taken as they come, each within the time-out after the one before it. The owner check stays a call of its own: it is the bus daemon's
// answer, and a daemon that does not give it gets no command.
// A failure ends such a sample too, but the commands after the failed one have
// left already: they reach the front-end, and their answers are not waited for.
// After any failure samples go call by call again, so a front-end that refuses,
// fails or hangs sees every sample end at its first failed call, as before, and
// at most one sample's commands are ever sent after a failed one. Every call has a 200 ms time-out and never starts the front-end
// by bus activation; opening the connection (the authentication, then the bus's
// greeting) is bounded the same way, so a bus daemon that has stopped costs a
// time-out, not the thread. The first failure of any kind (connection not up, no
// owner, no such object or method, an error reply, no answer in time, a bus that has
// not yet taken the calls sent before) ends the delivery: the rest is not sent and
// nothing is reported.
//
// Threads. The messages are spoken on the bus's socket directly
// (platform/linux/bus_socket.h) on the calling thread, which waits up to a time-out
// for each answer, without running an event loop. A FrontEndBus and
// SendFrontEndCommands on it are for one thread at a time; the senders of
// platform/frontend_transport.h own a bus each and are used by one thread.

#include "platform/frontend_transport.h"

#include "platform/linux/bus_socket.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr int kFrontEndCallTimeoutMs = 200;

// The connection to the bus the front-end is on. Opened at the first delivery and
// kept; one found broken is dropped and opened again at the next delivery, so a bus
// that comes up (or back) later is picked up (after a bus that did not answer, only
// once a growing wait has passed). Closed when the object goes.
class FrontEndBus {
  public:
    // The front-end called `names` on the session bus: DBUS_SESSION_BUS_ADDRESS,
    // else the user's bus socket in XDG_RUNTIME_DIR, read at each opening. No
    // session bus: nothing is delivered; none is ever started on demand.
    explicit FrontEndBus(platform::FrontEndNames names);
    // The front-end called `names` on the bus at `address` (a D-Bus address such as
    // "unix:path=/run/bus").
    FrontEndBus(platform::FrontEndNames names, std::string address);
    ~FrontEndBus();
    FrontEndBus(const FrontEndBus&) = delete;
    FrontEndBus& operator=(const FrontEndBus&) = delete;

    const platform::FrontEndNames& Names() const { return names_; }
    // The open connection, opening it if need be, with the messages that came
    // since the last delivery taken in; null when the bus cannot be reached.
    platform::bus::BusSocket* Connection();
    // Whether the next sample is sent at once: the last one on this connection got
    // through whole.
    bool SendsAtOnce() const { return sends_at_once_; }
    void SetSendsAtOnce(bool at_once) { sends_at_once_ = at_once && connection_ && connection_->Connected(); }
    // Whether the front-end's name is known to have no owner: the bus daemon said
    // so, and has not said since that it has one. Nothing is asked of the bus then.
    bool KnownAbsent() const { return known_absent_; }
    // What the bus daemon just answered to the owner check.
    void NoteOwner(bool owned) { known_absent_ = !owned && watching_; }
    // The answer to call `serial` on the open connection, waited for until
    // `deadline` at most: true for a method reply (handed over in `reply` when
    // asked), false for an error reply, none in time or a broken connection. What
    // else comes meanwhile is taken in as between deliveries.
    bool Answered(std::uint32_t serial, platform::bus::Clock::time_point deadline,
                  platform::bus::Message* reply = nullptr);
    // The next answer to any call (a method reply or an error reply, with its
    // reply serial) on the open connection, waited for until `deadline` at most;
    // nothing when none came in time or the connection broke.
    std::optional<platform::bus::Message> NextAnswer(platform::bus::Clock::time_point deadline);

  private:
    void Drop();
    // Asks the daemon for the changes of the front-end name's owner; true once it
    // has agreed.
    bool Watch();
    // The daemon's news of the front-end name's owner, if `message` is that; other
    // messages (replies that came after their time-out, the bus's own signals) are
    // thrown away.
    void Take(const platform::bus::Message& message);

    // After a bus that took the connection but did not answer: no new connection
    // before next_open_; the wait doubles from 1 s up to 60 s and starts again at
    // 1 s once a connection is up.
    static constexpr std::chrono::milliseconds kFirstOpenBackoff{1000};
    static constexpr std::chrono::milliseconds kMaxOpenBackoff{60000};
    std::chrono::steady_clock::time_point next_open_{};
    std::chrono::milliseconds open_backoff_ = kFirstOpenBackoff;

    platform::FrontEndNames names_;
    bool session_;
    std::string address_;
    std::unique_ptr<platform::bus::BusSocket> connection_;
    bool sends_at_once_ = false;
    bool watching_ = false;      // the daemon sends this connection the owner's changes
    bool known_absent_ = false;  // see KnownAbsent
};

// True when every command got a reply. Never throws.
bool SendFrontEndCommands(FrontEndBus& bus, const std::vector<std::string>& commands);

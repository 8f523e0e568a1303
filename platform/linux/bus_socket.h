#pragma once
// Subsystem: the front-end export.
// A D-Bus connection spoken directly on its Unix socket, for the front-end export's
// few messages (platform/linux/bus_message.h has their bytes). A sample's calls then
// leave in one write and their answers come in as few reads as they arrive in,
// where a general library pays a write, a wake-up and a full check of every
// message for each call.
//
// Opening connects to the first Unix socket of the bus address that takes the
// connection, authenticates as this user (EXTERNAL) and sends the bus's greeting
// (Hello), all within a bound, so a bus daemon that has stopped costs the bound and
// no more. Nothing ever blocks beyond a deadline the caller gives: the socket does
// not block, and every wait is a poll up to that deadline.
//
// One thread at a time.

#include "platform/linux/bus_message.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::bus {

using Clock = std::chrono::steady_clock;

// The Unix socket addresses of a D-Bus address such as
// "unix:path=/run/user/1000/bus" or "unix:abstract=/tmp/dbus-x,guid=…;unix:path=…",
// in order; a path is a file name, an abstract name begins with '\0'. Other
// transports are left out. Values are unescaped (%xx); a bad escape leaves that
// address out.
std::vector<std::string> UnixSocketNames(std::string_view address);

class BusSocket {
  public:
    // The connection to the bus at `address`, authenticated and greeted within
    // `bound`; null otherwise. `accepted`, when given, tells whether a socket took
    // the connection at all: a null with it true is a daemon that is there but does
    // not answer.
    static std::unique_ptr<BusSocket> Open(std::string_view address, std::chrono::milliseconds bound,
                                           bool* accepted = nullptr);
    ~BusSocket();
    BusSocket(const BusSocket&) = delete;
    BusSocket& operator=(const BusSocket&) = delete;

    // False once the bus has closed the connection, broken the stream, or a write
    // or read failed: the connection is then of no further use.
    bool Connected() const { return fd_ >= 0; }

    // Appends `call` with the next serial to what is to be sent, and gives that
    // serial; 0 (and nothing appended) when the call cannot be built.
    std::uint32_t Queue(const MethodCall& call);
    // Writes what is queued as far as the socket takes it now; the rest stays
    // queued. False when the connection broke.
    bool Flush();
    // Whether something queued has not been taken by the socket yet.
    bool HasUnsent() const { return !out_.empty(); }

    // The next whole message that came, waiting for it until `deadline` at most
    // (not at all when it has passed). Nothing when none came in time or the
    // connection broke (Connected() tells which).
    std::optional<Message> Receive(Clock::time_point deadline);

  private:
    explicit BusSocket(int fd) : fd_(fd) {}
    void Break();
    // Reads what has come, waiting until `deadline` for something; false when
    // nothing came in time or the connection broke.
    bool ReadMore(Clock::time_point deadline);
    // The one whole message at the front of what was read, taken out.
    std::optional<Message> TakeMessage();
    // Waits until the socket is ready for `events` or the deadline passes.
    bool WaitFor(short events, Clock::time_point deadline);
    bool Authenticate(Clock::time_point deadline);

    int fd_ = -1;
    std::string in_;
    std::size_t in_start_ = 0;  // bytes of in_ already taken
    std::string out_;
    std::uint32_t serial_ = 0;
};

}  // namespace platform::bus

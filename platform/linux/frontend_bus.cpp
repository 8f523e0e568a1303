#include "platform/linux/frontend_bus.h"

#include "platform/linux/bus_connection.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

namespace bus = platform::bus;
using Clock = bus::Clock;

// The front-end's one object.
constexpr std::string_view kObjectPath = "/";
constexpr std::string_view kDaemon = "org.freedesktop.DBus";
constexpr std::string_view kDaemonPath = "/org/freedesktop/DBus";

const std::chrono::milliseconds kCallTimeout(kFrontEndCallTimeoutMs);

bus::MethodCall DaemonCall(std::string_view member, std::string_view argument) {
    return {kDaemon, kDaemonPath, kDaemon, member, argument, true};
}

// A call of the front-end's method with `command`.
bus::MethodCall Command(const platform::FrontEndNames& names, const std::string& command) {
    // A front-end that is not running stays not running: no bus activation.
    return {names.object_name, kObjectPath, names.object_name, names.method, command, true};
}

// Whether the bus has taken all that was sent before. One that has not (its daemon
// is stopped or hung) gets nothing more, so what waits to be sent cannot grow
// without end; the rest is given one chance to leave first: a healthy bus has none.
bool BusTookAll(bus::BusSocket& socket) { return !socket.HasUnsent() || (socket.Flush() && !socket.HasUnsent()); }

// `call` sent; its serial, or 0 when it cannot be built or the bus has not taken
// what was sent before.
std::uint32_t Send(bus::BusSocket& socket, const bus::MethodCall& call) {
    if (!BusTookAll(socket)) return 0;
    const std::uint32_t serial = socket.Queue(call);
    if (serial == 0 || !socket.Flush()) return 0;
    return serial;
}

}  // namespace

FrontEndBus::FrontEndBus(platform::FrontEndNames names) : names_(std::move(names)), session_(true) {}

FrontEndBus::FrontEndBus(platform::FrontEndNames names, std::string address)
    : names_(std::move(names)), session_(false), address_(std::move(address)) {}

FrontEndBus::~FrontEndBus() { Drop(); }

void FrontEndBus::Drop() {
    sends_at_once_ = false;
    watching_ = false;
    known_absent_ = false;
    connection_.reset();
}

bus::BusSocket* FrontEndBus::Connection() {
    if (connection_) {
        // Only what has come already: no wait.
        while (std::optional<bus::Message> message = connection_->Receive(Clock::time_point::min())) {
            Take(*message);
        }
        if (!connection_->Connected()) Drop();
    }
    if (connection_) return connection_.get();
    if (Clock::now() < next_open_) return nullptr;
    const std::string address = session_ ? platform::SessionBusAddress() : address_;
    if (address.empty()) return nullptr;

    // The authentication and then the bus's greeting, together as long as two calls may take.
    bool accepted = false;
    connection_ = bus::BusSocket::Open(address, 2 * kCallTimeout, &accepted);
    if (!connection_) {
        if (!accepted) return nullptr;
        // A daemon that takes connections but does not answer keeps every one we open
        // in its queue until it runs again: wait longer and longer before the next try.
        next_open_ = Clock::now() + open_backoff_;
        open_backoff_ = std::min(open_backoff_ * 2, kMaxOpenBackoff);
        return nullptr;
    }
    open_backoff_ = kFirstOpenBackoff;
    watching_ = Watch();
    return connection_ ? connection_.get() : nullptr;
}

bool FrontEndBus::Watch() {
    const std::string& name = names_.object_name;
    if (!bus::IsValidBusName(name)) return false;
    const std::string rule = std::string("type='signal',sender='") + std::string(kDaemon) + "',path='" +
                             std::string(kDaemonPath) + "',interface='" + std::string(kDaemon) +
                             "',member='NameOwnerChanged',arg0='" + name + "'";
    const std::uint32_t serial = Send(*connection_, DaemonCall("AddMatch", rule));
    return serial != 0 && Answered(serial, Clock::now() + kCallTimeout);
}

std::optional<bus::Message> FrontEndBus::NextAnswer(Clock::time_point deadline) {
    while (connection_ && connection_->Connected()) {
        if (connection_->HasUnsent() && !connection_->Flush()) break;
        std::optional<bus::Message> message = connection_->Receive(deadline);
        if (!message) break;
        if (message->reply_serial && (message->type == bus::MessageType::MethodReturn ||
                                      message->type == bus::MessageType::Error)) {
            return message;
        }
        Take(*message);
    }
    return std::nullopt;
}

bool FrontEndBus::Answered(std::uint32_t serial, Clock::time_point deadline, bus::Message* reply) {
    while (std::optional<bus::Message> answer = NextAnswer(deadline)) {
        if (answer->reply_serial != serial) continue;  // a call's that came after its time-out
        if (answer->type != bus::MessageType::MethodReturn) return false;
        if (reply != nullptr) *reply = std::move(*answer);
        return true;
    }
    return false;
}

void FrontEndBus::Take(const bus::Message& message) {
    if (!watching_ || message.type != bus::MessageType::Signal || message.sender != kDaemon ||
        message.interface != kDaemon || message.member != "NameOwnerChanged") {
        return;
    }
    std::vector<std::string> args;  // name, old owner, new owner
    if (bus::ReadStrings(message, args) && args.size() == 3 && args[0] == names_.object_name) {
        known_absent_ = args[2].empty();
    }
}

namespace {

// The owner check, its answer noted: a "no" from the daemon holds until it says otherwise.
bool OwnerChecked(FrontEndBus& frontend, bus::BusSocket& socket) {
    const std::uint32_t serial = Send(socket, DaemonCall("NameHasOwner", frontend.Names().object_name));
    bus::Message reply;
    bool owned = false;
    if (serial == 0 || !frontend.Answered(serial, Clock::now() + kCallTimeout, &reply) ||
        !bus::ReadBoolean(reply, owned)) {
        return false;  // no answer: nothing is known
    }
    frontend.NoteOwner(owned);
    return owned;
}

// After the owner check (answered by the bus daemon itself, so a daemon that does
// not answer gets no command), every command sent in one write, the answers then
// taken as they come (in order from a front-end that answers one call after the
// other; a front-end may also answer them in any order). Each answer is waited
// for at most the call time-out after the one before it, so a front-end taking up
// to that long for each call, one after another, still has every call answered in
// time. The first that fails ends the delivery; the calls still waiting have gone
// already and their answers are thrown away when they come.
bool SendAtOnce(FrontEndBus& frontend, bus::BusSocket& socket, const std::vector<std::string>& commands) {
    if (!OwnerChecked(frontend, socket) || !BusTookAll(socket)) return false;
    std::vector<std::uint32_t> waiting;
    waiting.reserve(commands.size());
    for (const std::string& command : commands) {
        const std::uint32_t serial = socket.Queue(Command(frontend.Names(), command));
        if (serial == 0) {
            socket.Flush();  // the commands before it go, as they would one by one
            return false;
        }
        waiting.push_back(serial);
    }
    if (!socket.Flush()) return false;
    while (!waiting.empty()) {
        const std::optional<bus::Message> answer = frontend.NextAnswer(Clock::now() + kCallTimeout);
        if (!answer) return false;
        const auto call = std::find(waiting.begin(), waiting.end(), *answer->reply_serial);
        if (call == waiting.end()) continue;  // an earlier sample's, come late
        if (answer->type != bus::MessageType::MethodReturn) return false;
        waiting.erase(call);
    }
    return true;
}

bool SendCallByCall(FrontEndBus& frontend, bus::BusSocket& socket, const std::vector<std::string>& commands) {
    if (!OwnerChecked(frontend, socket)) return false;
    for (const std::string& command : commands) {
        const std::uint32_t serial = Send(socket, Command(frontend.Names(), command));
        if (serial == 0 || !frontend.Answered(serial, Clock::now() + kCallTimeout)) return false;
    }
    return true;
}

}  // namespace

bool SendFrontEndCommands(FrontEndBus& frontend, const std::vector<std::string>& commands) {
    try {
        bus::BusSocket* connection = frontend.Connection();
        if (!connection) return false;
        // A front-end that has answered a whole sample gets the next one at once;
        // after any failure, samples go call by call until one gets through whole.
        bool whole = false;
        if (frontend.KnownAbsent()) {
            whole = false;  // no owner, as the daemon last said: nothing is asked of it
        } else if (frontend.SendsAtOnce()) {
            whole = SendAtOnce(frontend, *connection, commands);
        } else {
            whole = SendCallByCall(frontend, *connection, commands);
        }
        frontend.SetSendsAtOnce(whole);
        return whole;
    } catch (...) {
        frontend.SetSendsAtOnce(false);
        return false;
    }
}

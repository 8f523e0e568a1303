/*
 * Speaks D-Bus over a non-blocking Unix socket, from splitting the bus address to handing out
 * whole messages. Open tries the address's sockets in turn, authenticates on the first that
 * connects and gives the connection out only once Hello has been answered. Outgoing bytes gather
 * in out_ until Flush passes them to the kernel. Incoming bytes gather in in_, with in_start_
 * marking how far TakeMessage has got, and Receive alternates between it and ReadMore. A closed or
 * malformed stream ends in Break, after which the negative fd_ stops the loops.
 */
#include "platform/linux/bus_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::bus {

namespace {

constexpr std::string_view kDaemon = "org.freedesktop.DBus";
constexpr std::string_view kDaemonPath = "/org/freedesktop/DBus";
// What one read takes at most: a sample's answers come in well under it.
constexpr std::size_t kReadChunk = 16 * 1024;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %xx, so "%2f" becomes '/'. An escape cut short ("%2" at the end) or with a digit that is
// not hex voids the whole value.
std::optional<std::string> Unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        if (i + 2 >= value.size()) return std::nullopt;
        const int high = HexDigit(value[i + 1]), low = HexDigit(value[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Gives a connected descriptor that the caller must close, or -1. It only ever sets `accepted` to
// true, so the caller has to start it at false.
int Connect(const std::string& name, bool& accepted) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const bool abstract = !name.empty() && name[0] == '\0';
    // A path needs its terminating NUL inside sun_path; an abstract name does not.
    if (name.empty() || name.size() + (abstract ? 0 : 1) > sizeof where.sun_path) return -1;
    std::memcpy(where.sun_path, name.data(), name.size());
    // In an abstract name every byte within the length counts, so passing the whole structure's
    // size would name another socket. The path "/bus" counts 4 bytes plus its NUL.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&where), length) == 0) {
        accepted = true;
        return fd;
    }
    // A full queue of connections waiting is a daemon that is there but does not
    // take them: no use waiting for it.
    if (errno == EAGAIN || errno == EINPROGRESS) accepted = true;
    ::close(fd);
    return -1;
}

std::string HexOf(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : text) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0xF];
    }
    return out;
}

}  // namespace

std::vector<std::string> UnixSocketNames(std::string_view address) {
    std::vector<std::string> names;
    while (!address.empty()) {
        const std::size_t end = address.find(';');
        std::string_view one = address.substr(0, end);
        address = end == std::string_view::npos ? std::string_view() : address.substr(end + 1);
        if (one.substr(0, 5) != "unix:") continue;
        one.remove_prefix(5);
        std::optional<std::string> name;
        bool bad = false;
        while (!one.empty()) {
            const std::size_t comma = one.find(',');
            const std::string_view pair = one.substr(0, comma);
            one = comma == std::string_view::npos ? std::string_view() : one.substr(comma + 1);
            const std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos) continue;
            const std::string_view key = pair.substr(0, equals);
            std::optional<std::string> value = Unescaped(pair.substr(equals + 1));
            if (!value) {
                bad = true;
                break;
            }
            // The last key wins when an address gives several.
            if (key == "path") name = std::move(*value);
            if (key == "abstract") name = std::string(1, '\0') + *value;
        }
        if (!bad && name && !name->empty()) names.push_back(std::move(*name));
    }
    return names;
}

std::unique_ptr<BusSocket> BusSocket::Open(std::string_view address, std::chrono::milliseconds bound,
                                           bool* accepted) {
    const Clock::time_point deadline = Clock::now() + bound;
    bool took = false;
    if (accepted != nullptr) *accepted = false;
    for (const std::string& name : UnixSocketNames(address)) {
        const int fd = Connect(name, took);
        if (accepted != nullptr) *accepted = took;
        // A daemon that is there but not taking connections ends the search; the remaining
        // addresses are tried only after a plain failure.
        if (took && fd < 0) return nullptr;
        if (fd < 0) continue;
        std::unique_ptr<BusSocket> bus(new BusSocket(fd));
        if (!bus->Authenticate(deadline)) return nullptr;
        // The greeting: its answer gives the connection its name on the bus.
        const std::uint32_t hello = bus->Queue({kDaemon, kDaemonPath, kDaemon, "Hello", std::nullopt, false});
        if (hello == 0 || !bus->Flush()) return nullptr;
        while (std::optional<Message> reply = bus->Receive(deadline)) {
            if (reply->reply_serial != hello) continue;
            if (reply->type != MessageType::MethodReturn) return nullptr;
            return bus;
        }
        return nullptr;
    }
    return nullptr;
}

BusSocket::~BusSocket() { Break(); }

// Setting -1 keeps a second call, such as the destructor's, from closing a descriptor number that
// has since been reused. Unsent bytes stay in out_, so HasUnsent can still be true afterwards.
void BusSocket::Break() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool BusSocket::Authenticate(Clock::time_point deadline) {
    // The credentials byte, then the user id as the EXTERNAL mechanism asks for it:
    // its decimal digits, in hex.
    out_.assign(1, '\0');
    // User id 1000 goes out as 31303030.
    out_ += "AUTH EXTERNAL " + HexOf(std::to_string(::geteuid())) + "\r\n";
    while (HasUnsent()) {
        if (!Flush() || (HasUnsent() && !WaitFor(POLLOUT, deadline))) return false;
    }
    // One line back: "OK <guid>" or a refusal.
    std::size_t end = std::string::npos;
    while ((end = in_.find("\r\n")) == std::string::npos) {
        if (in_.size() > 512 || !ReadMore(deadline)) return false;
    }
    if (in_.compare(0, 3, "OK ") != 0) return false;
    // Nothing else is sent before BEGIN; what follows is the binary stream.
    in_.erase(0, end + 2);
    // The loop above has emptied out_, so nothing is lost here. Without a flush of its own, BEGIN
    // stays queued and goes out ahead of the Hello that Open appends.
    out_ = "BEGIN\r\n";
    return true;
}

std::uint32_t BusSocket::Queue(const MethodCall& call) {
    // Wraps from the largest value to 1, because 0 is no valid serial and is also how Queue
    // reports failure. serial_ moves on only after the call was built, so a refused call uses up
    // no number.
    const std::uint32_t serial = serial_ == UINT32_MAX ? 1 : serial_ + 1;
    if (!AppendMethodCall(out_, serial, call)) return 0;
    serial_ = serial;
    return serial;
}

bool BusSocket::Flush() {
    while (!out_.empty()) {
        if (fd_ < 0) return false;
        const ssize_t sent = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            out_.erase(0, static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A full socket is no failure: the unsent tail stays at the front of out_, and callers
            // look at HasUnsent to learn of it.
            return true;
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            Break();
            return false;
        }
    }
    return fd_ >= 0;
}

bool BusSocket::WaitFor(short events, Clock::time_point deadline) {
    while (fd_ >= 0 && deadline > Clock::now()) {
        // Rounded up, so 0.4 ms left waits 1 ms instead of polling with 0 and giving up early. The
        // clock may pass the deadline after the loop's test, and a negative timeout would make
        // poll wait forever, hence the clamp below.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{fd_, events, 0};
        const int got = ::poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0);
        // Also reached on a hang-up or socket error; the send or recv that follows finds out
        // which.
        if (got > 0) return true;
        if (got == 0) return false;
        if (errno != EINTR) return false;
    }
    return false;
}

bool BusSocket::ReadMore(Clock::time_point deadline) {
    // Dropping taken bytes here, not per message, lets several messages from one read be taken
    // without shifting the buffer each time.
    if (in_start_ > 0) {
        in_.erase(0, in_start_);
        in_start_ = 0;
    }
    char chunk[kReadChunk];
    while (fd_ >= 0) {
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            in_.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The deadline is tested only after recv found nothing, so a deadline already past
            // still collects what has arrived. FrontEndBus::Connection relies on this to drain
            // messages without waiting.
            if (deadline <= Clock::now() || !WaitFor(POLLIN, deadline)) return false;
            continue;
        }
        Break();  // the bus closed the connection, or the read failed
    }
    return false;
}

std::optional<Message> BusSocket::TakeMessage() {
    const std::string_view unread = std::string_view(in_).substr(in_start_);
    const std::optional<std::size_t> length = MessageLength(unread);
    if (!length) {
        Break();  // no D-Bus stream: nothing after it can be trusted
        return std::nullopt;
    }
    // Too few bytes to measure, or say 25 of a 40-byte message: they stay in in_ until another
    // read completes them.
    if (*length == 0 || *length > unread.size()) return std::nullopt;
    Message message;
    if (!ParseMessage(unread.substr(0, *length), message)) {
        Break();
        return std::nullopt;
    }
    in_start_ += *length;
    return message;
}

// Buffered messages come first, and the socket is read only when no whole one is left, so messages
// that arrived just before the bus closed are still delivered.
std::optional<Message> BusSocket::Receive(Clock::time_point deadline) {
    while (fd_ >= 0) {
        if (std::optional<Message> message = TakeMessage()) return message;
        if (fd_ < 0 || !ReadMore(deadline)) break;
    }
    return std::nullopt;
}

}  // namespace platform::bus

// The front-end export's own D-Bus connection: the bus addresses it reads, a real
// dbus-daemon answering it, and peers that are no bus (a refusal, silence, a broken
// stream), which must each cost a bounded wait and leave no connection behind.

#include "platform/linux/bus_socket.h"

#include "tests/platform/plain_peer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <functional>
#include <thread>

namespace {

using platform::bus::BusSocket;
using platform::bus::Clock;
using platform::bus::Message;
using platform::bus::MessageType;
using platform::bus::UnixSocketNames;
using namespace std::chrono_literals;

TEST(BusAddress, TheUnixSocketsOfAnAddressInOrder) {
    const struct {
        const char* legend;
        std::string address;
        std::vector<std::string> names;
    } rows[] = {
        {"a path", "unix:path=/run/user/1000/bus", {"/run/user/1000/bus"}},
        {"a path with the bus's id after it", "unix:path=/tmp/bus,guid=0123abcd", {"/tmp/bus"}},
        {"an abstract name", "unix:abstract=/tmp/dbus-x", {std::string("\0/tmp/dbus-x", 12)}},
        {"escapes unescaped", "unix:path=/tmp/%d0%9f%d0%b0%d0%bf%d0%ba%d0%b0%20x/bus", {"/tmp/Папка x/bus"}},
        {"several, others left out", "tcp:host=localhost,port=1;unix:path=/a;unix:path=/b", {"/a", "/b"}},
        {"a bad escape leaves that one out", "unix:path=/a%2;unix:path=/b%zz;unix:path=/c", {"/c"}},
        {"no path at all", "unix:guid=12", {}},
        {"nothing", "", {}},
    };
    for (const auto& row : rows) EXPECT_EQ(UnixSocketNames(row.address), row.names) << row.legend;
}

TEST(BusSocketOnADaemon, TheDaemonAnswersItsCallsAndAnErrorIsAnError) {
    plainpeer::Bus daemon;
    ASSERT_FALSE(daemon.Address().empty()) << "dbus-daemon did not start";
    bool accepted = false;
    std::unique_ptr<BusSocket> bus = BusSocket::Open(daemon.Address(), 5s, &accepted);
    ASSERT_TRUE(bus) << "not opened";
    EXPECT_TRUE(accepted);

    // Two calls in one write, their answers taken as they come.
    const std::uint32_t owned = bus->Queue({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "NameHasOwner", "org.freedesktop.DBus", true});
    const std::uint32_t nobody = bus->Queue({"RoadRunner.SDK", "/", "RoadRunner.SDK", "Execute", "Привет", true});
    ASSERT_NE(owned, 0u);
    ASSERT_NE(nobody, 0u);
    ASSERT_TRUE(bus->Flush());
    EXPECT_FALSE(bus->HasUnsent());
    std::optional<Message> owner_answer, nobody_answer;
    const Clock::time_point deadline = Clock::now() + 10s;
    while (!(owner_answer && nobody_answer)) {
        std::optional<Message> message = bus->Receive(deadline);
        ASSERT_TRUE(message) << "no answer";
        if (message->reply_serial == owned) owner_answer = message;
        if (message->reply_serial == nobody) nobody_answer = message;
    }
    bool value = false;
    EXPECT_EQ(owner_answer->type, MessageType::MethodReturn);
    EXPECT_TRUE(platform::bus::ReadBoolean(*owner_answer, value));
    EXPECT_TRUE(value);
    // No owner and no activation: the daemon refuses the call.
    EXPECT_EQ(nobody_answer->type, MessageType::Error);
    EXPECT_TRUE(bus->Connected());

    // A call that cannot be built is not queued.
    EXPECT_EQ(bus->Queue({"not a name", "/", "a.b", "C", std::nullopt, true}), 0u);
    EXPECT_FALSE(bus->HasUnsent());

    // Nothing more comes: no wait past the deadline, and the connection stays up.
    EXPECT_FALSE(bus->Receive(Clock::now() + 20ms));
    EXPECT_TRUE(bus->Connected());
}

// A peer on a Unix socket that plays `script` with the first connection it takes.
class FakePeer {
  public:
    explicit FakePeer(std::function<void(int)> script) {
        char dir[] = "/tmp/vimk-peer-XXXXXX";
        if (::mkdtemp(dir) == nullptr) return;
        dir_ = dir;
        path_ = dir_ + "/bus";
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        std::strncpy(where.sun_path, path_.c_str(), sizeof where.sun_path - 1);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(listener_, 4) != 0)
            return;
        thread_ = std::thread([this, script = std::move(script)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            script(fd);
            // Kept open until the test ends, so that only what the script did counts.
            char c;
            while (::recv(fd, &c, 1, 0) > 0) {
            }
            ::close(fd);
        });
    }
    ~FakePeer() {
        if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
        ::unlink(path_.c_str());
        if (!dir_.empty()) ::rmdir(dir_.c_str());
    }
    std::string Address() const { return "unix:path=" + path_; }

  private:
    std::string dir_, path_;
    int listener_ = -1;
    std::thread thread_;
};

// Reads up to and with the first "\r\n" (the authentication line).
void ReadLine(int fd) {
    std::string line;
    char c;
    while (line.size() < 1024 && ::recv(fd, &c, 1, 0) == 1) {
        line += c;
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) return;
    }
}

void Put(int fd, const std::string& bytes) { ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }

std::string U32(std::uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; }

// A method return to call 1 (the greeting), little-endian, with no body.
std::string HelloAnswer() { return std::string("l\x02\x00\x01", 4) + U32(0) + U32(1) + U32(8) + std::string("\x05\x01u\x00", 4) + U32(1); }

TEST(BusSocketOnAPeerThatIsNoBus, EachCostsABoundedWaitAndNoConnection) {
    const struct {
        const char* legend;
        std::function<void(int)> script;
    } rows[] = {
        {"refuses the authentication", [](int fd) { ReadLine(fd); Put(fd, "REJECTED EXTERNAL\r\n"); }},
        {"takes the connection and says nothing", [](int) {}},
        {"authenticates, then never greets", [](int fd) { ReadLine(fd); Put(fd, "OK 0123456789abcdef0123456789abcdef\r\n"); }},
        {"greets with bytes that are no message",
         [](int fd) { ReadLine(fd); Put(fd, "OK 0123456789abcdef0123456789abcdef\r\nHTTP/1.1 200 OK\r\n\r\n"); }},
        {"an authentication line without end", [](int fd) { ReadLine(fd); Put(fd, std::string(4096, 'O')); }},
    };
    for (const auto& row : rows) {
        FakePeer peer(row.script);
        bool accepted = false;
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(BusSocket::Open(peer.Address(), 300ms, &accepted)) << row.legend;
        EXPECT_TRUE(accepted) << row.legend;
        // Bounded: a generous margin over the bound, not a timing target.
        EXPECT_LT(Clock::now() - start, 20s) << row.legend;
    }
    bool accepted = true;
    EXPECT_FALSE(BusSocket::Open("unix:path=/nonexistent/vimk/bus", 300ms, &accepted));
    EXPECT_FALSE(accepted) << "no socket there: nothing took the connection";
}

TEST(BusSocketOnAPeerThatIsNoBus, AStreamThatBreaksAfterTheGreetingEndsTheConnection) {
    const struct {
        const char* legend;
        std::string after_greeting;
    } rows[] = {
        {"a message longer than any the bus sends", std::string("l\x04\x00\x01", 4) + U32(4u << 20) + U32(2) + U32(0)},
        {"a message of another protocol version", std::string("l\x04\x00\x02", 4) + U32(0) + U32(2) + U32(0)},
    };
    for (const auto& row : rows) {
        FakePeer peer([&row](int fd) {
            ReadLine(fd);
            Put(fd, "OK 0123456789abcdef0123456789abcdef\r\n" + HelloAnswer() + row.after_greeting);
        });
        std::unique_ptr<BusSocket> bus = BusSocket::Open(peer.Address(), 5s);
        ASSERT_TRUE(bus) << row.legend;
        EXPECT_FALSE(bus->Receive(Clock::now() + 5s)) << row.legend;
        EXPECT_FALSE(bus->Connected()) << row.legend;
        EXPECT_EQ(bus->Queue({"a.b", "/", "a.b", "C", std::nullopt, true}) != 0 && bus->Flush(), false) << row.legend;
    }
}

}  // namespace

// The conversation's floor: the program's exchange with the ECU at the program's
// rate and nothing else. The init request once, then for ever: the read request
// written, one sleep until its echo and the answer can all have come (the line's
// time for both and the ECU's response time), one read of all of it, and the
// pause between polls. Two wake-ups an exchange, and one read; no parsing beyond
// a count of the bytes, no hand-over to another thread. It runs at the reader
// thread's time-critical level where the system grants it (real-time scheduling
// as root), as the program's reader does: a real-time thread's wake-ups cost more.
//
// Usage: reference_poller DEVICE [RESPONSE_MS]   (runs until SIGTERM or SIGINT;
// prints the exchanges made and how many came short to stderr at the end)

#include "ecu/ecu_packet.h"
#include "platform/thread_priority.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

volatile std::sig_atomic_t stop = 0;
void Stop(int) { stop = 1; }

constexpr auto kByteTime = std::chrono::microseconds(10 * 1000000 / 4800);
constexpr auto kPause = std::chrono::milliseconds(50);
// The adapter hands the last byte back a little after the line has carried it.
constexpr auto kMargin = std::chrono::microseconds(10 * 1000000 / 4800);

std::vector<std::uint8_t> Wire(EcuPacket& p) {
    p.checksum = PacketChecksum(p);
    std::vector<std::uint8_t> w(4u + p.length + 1u);
    w[0] = p.marker;
    w[1] = p.destination;
    w[2] = p.source;
    w[3] = p.length;
    for (unsigned i = 0; i < p.length; ++i) w[4 + i] = p.payload[i];
    w.back() = p.checksum;
    return w;
}

// One exchange: `expect` bytes (echo and answer) after the request. Returns the
// bytes read; a short one waits up to 500 ms for the rest, so the next starts clean.
std::size_t Exchange(int fd, const std::vector<std::uint8_t>& request, std::size_t expect,
                     std::chrono::milliseconds response) {
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return 0;
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_until(start + kByteTime * static_cast<long>(expect) + response + kMargin);
    std::uint8_t buffer[256];
    ssize_t r = ::read(fd, buffer, sizeof buffer);
    std::size_t got = r > 0 ? static_cast<std::size_t>(r) : 0;
    const auto give_up = start + std::chrono::milliseconds(500);
    while (got < expect && std::chrono::steady_clock::now() < give_up) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        r = ::read(fd, buffer, sizeof buffer);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: reference_poller DEVICE [RESPONSE_MS]\n");
        return 2;
    }
    const auto response = std::chrono::milliseconds(argc > 2 ? std::atoi(argv[2]) : 25);
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B4800);
    ::cfsetospeed(&t, B4800);
    ::tcsetattr(fd, TCSANOW, &t);
    platform::RaiseCurrentThreadToTimeCritical();
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);

    EcuPacket init, read;
    MakeInitRequest(init);
    MakeReadRequest(read);
    const auto init_wire = Wire(init);
    const auto read_wire = Wire(read);
    // The answers: marker, header and checksum around 3 (init) and 5 (read) payload bytes.
    Exchange(fd, init_wire, init_wire.size() + 8, response);
    long exchanges = 0, short_ones = 0;
    const std::size_t expect = read_wire.size() + 10;
    while (!stop) {
        if (Exchange(fd, read_wire, expect, response) < expect) ++short_ones;
        ++exchanges;
        std::this_thread::sleep_for(kPause);
    }
    std::fprintf(stderr, "reference_poller: %ld exchanges, %ld short\n", exchanges, short_ones);
    ::close(fd);
    return 0;
}

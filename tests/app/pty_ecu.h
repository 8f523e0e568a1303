#pragma once
// An ECU on the master side of a pseudo-terminal that answers the init request
// (with the adapter's echo) and then stays silent: the reader thread's first poll
// runs into the read time-out and the thread ends with -95, deterministically,
// without a hand-over before it.

#include "ecu/ecu_packet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

class PtyEcuAnsweringInitOnly {
public:
    PtyEcuAnsweringInitOnly() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_name = ::ptsname(master_);
        worker_ = std::thread([this] { Serve(); });
    }
    ~PtyEcuAnsweringInitOnly() {
        stop_ = true;
        if (worker_.joinable()) worker_.join();
        if (master_ >= 0) ::close(master_);
    }
    std::string slave_name;
    std::atomic<int> inits_answered{0};

private:
    void Serve() {
        std::vector<std::uint8_t> got;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            std::uint8_t buffer[64];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) {  // no slave open at the moment
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            got.insert(got.end(), buffer, buffer + n);
            // The init request: 80 10 F0 01 BF 40.
            static const std::vector<std::uint8_t> init = {0x80, 0x10, 0xF0, 0x01, 0xBF, 0x40};
            for (std::size_t i = 0; i + init.size() <= got.size(); ++i) {
                if (!std::equal(init.begin(), init.end(), got.begin() + static_cast<long>(i))) continue;
                EcuPacket answer;
                answer.marker = kPacketMarker;
                answer.destination = kTesterAddress;
                answer.source = kEcuAddress;
                answer.length = 3;
                answer.payload[0] = 0xFF;
                answer.payload[1] = 0xE9;
                answer.payload[2] = 0x8F;
                answer.checksum = PacketChecksum(answer);
                std::vector<std::uint8_t> out = init;  // the adapter's echo first
                out.insert(out.end(), {answer.marker, answer.destination, answer.source, answer.length,
                                       answer.payload[0], answer.payload[1], answer.payload[2], answer.checksum});
                [[maybe_unused]] const ssize_t w = ::write(master_, out.data(), out.size());
                ++inits_answered;
                got.erase(got.begin(), got.begin() + static_cast<long>(i + init.size()));
                break;
            }
        }
    }

    int master_ = -1;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

#pragma once
// A small ECU behind a K-line adapter on the master side of a pseudo-terminal:
// it echoes every byte it receives, as the adapter does, and answers the init
// and read requests with well-formed packets. It can be told to stay silent, to
// answer the init request only (every poll then runs into the read time-out), to
// send wrong checksums, and to be unplugged (the master closed: a hang-up).

#include "tests/platform/pty_pair.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

class PtyEcuResponder {
public:
    // Payload bytes 1..4 of every read answer: engine speed (2), vehicle speed, injector.
    explicit PtyEcuResponder(std::uint8_t rpm_hi = 0x0C, std::uint8_t rpm_lo = 0x80, std::uint8_t speed = 60,
                             std::uint8_t inj = 0x64)
        : values_{rpm_hi, rpm_lo, speed, inj} {
        thread_ = std::thread([this] { Serve(); });
    }
    ~PtyEcuResponder() { Unplug(); }

    const std::string& device() const { return pty_.slave_name(); }
    void SetSilent(bool silent) { silent_ = silent; }
    // False: read requests still get the adapter's echo, but no answer.
    void SetAnswerReads(bool answer) { answer_reads_ = answer; }
    void SetBadChecksum(bool bad) { bad_checksum_ = bad; }
    // Read requests answered so far.
    int answered() const { return answered_.load(); }
    // Init requests answered so far.
    int inits_answered() const { return inits_answered_.load(); }
    // Closes the master side: the other end sees a hang-up.
    void Unplug() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        pty_.CloseMaster();
    }

private:
    static std::vector<std::uint8_t> Packet(const std::vector<std::uint8_t>& payload, bool bad_checksum) {
        std::vector<std::uint8_t> p;
        p.reserve(payload.size() + 5);
        for (std::uint8_t b : {std::uint8_t{0x80}, std::uint8_t{0xF0}, std::uint8_t{0x10}}) p.push_back(b);
        p.push_back(static_cast<std::uint8_t>(payload.size()));
        for (std::uint8_t b : payload) p.push_back(b);
        std::uint8_t sum = 0;
        for (std::uint8_t b : p) sum = static_cast<std::uint8_t>(sum + b);
        p.push_back(bad_checksum ? static_cast<std::uint8_t>(sum + 1) : sum);
        return p;
    }

    void Write(const std::vector<std::uint8_t>& bytes) {
        std::size_t put = 0;
        while (put < bytes.size()) {
            const ssize_t r = ::write(pty_.master(), bytes.data() + put, bytes.size() - put);
            if (r <= 0) return;
            put += static_cast<std::size_t>(r);
        }
    }

    void Serve() {
        std::vector<std::uint8_t> pending;
        while (!stop_) {
            pollfd p{pty_.master(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            if (!(p.revents & POLLIN)) {
                // Nobody has the slave open (before the open, after a close).
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::uint8_t buffer[256];
            const ssize_t r = ::read(pty_.master(), buffer, sizeof buffer);
            if (r <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (silent_) continue;
            Write(std::vector<std::uint8_t>(buffer, buffer + r));  // the adapter's echo
            pending.insert(pending.end(), buffer, buffer + r);
            // Whole requests: marker, destination, source, length, payload, checksum.
            while (pending.size() >= 4 && pending[0] == 0x80 && pending.size() >= 5u + pending[3]) {
                const std::uint8_t command = pending[4];
                pending.erase(pending.begin(), pending.begin() + 5 + pending[3]);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the ECU's response time
                if (command == 0xBF) {
                    Write(Packet({0xC1, 0xEF, 0x8F}, false));
                    ++inits_answered_;
                } else if (command == 0xA8 && answer_reads_) {
                    Write(Packet({0xE8, values_[0], values_[1], values_[2], values_[3]}, bad_checksum_));
                    ++answered_;
                }
            }
            while (!pending.empty() && pending[0] != 0x80) pending.erase(pending.begin());
        }
    }

    PtyPair pty_;
    std::uint8_t values_[4];
    std::atomic<bool> stop_{false}, silent_{false}, bad_checksum_{false}, answer_reads_{true};
    std::atomic<int> answered_{0}, inits_answered_{0};
    std::thread thread_;
};

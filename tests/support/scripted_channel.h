#pragma once
// A ByteChannel that plays back a scripted input stream and records every write.
// A read takes what the script still holds (a short count stands for the time-out);
// a flush is noted with the number of writes made before it.

#include "ecu/ecu_packet.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <vector>

class ScriptedChannel : public ByteChannel {
public:
    ScriptedChannel() = default;
    ScriptedChannel(std::initializer_list<std::uint8_t> bytes) : input(bytes) {}

    void Feed(const std::vector<std::uint8_t>& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }

    std::size_t Read(std::uint8_t* buffer, std::size_t n) override {
        ++reads;
        std::size_t got = 0;
        while (got < n && !input.empty()) {
            buffer[got++] = input.front();
            input.pop_front();
        }
        return got;
    }

    std::size_t Write(const std::uint8_t* buffer, std::size_t n) override {
        std::size_t accept = n;
        if (writes.size() == short_write_index) accept = std::min(n, short_write_count);
        writes.emplace_back(buffer, buffer + accept);
        return accept;
    }

    void Flush() override { flushes.push_back(writes.size()); }

    std::deque<std::uint8_t> input;
    std::vector<std::vector<std::uint8_t>> writes;
    std::size_t reads = 0;
    // One entry per Flush: how many writes had been made before it.
    std::vector<std::size_t> flushes;
    // The write with this index (0-based) accepts only short_write_count bytes.
    std::size_t short_write_index = static_cast<std::size_t>(-1);
    std::size_t short_write_count = 0;
};

#pragma once
// The packets' byte channel over the serial port: each read and write is bounded
// by the port's time-outs and judged by its count alone.

#include "ecu/ecu_packet.h"

class SerialChannel : public ByteChannel {
public:
    explicit SerialChannel(int port) : port_(port) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t Write(const std::uint8_t* buffer, std::size_t n) override;

private:
    int port_;
};

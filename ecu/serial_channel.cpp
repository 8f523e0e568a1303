/*
 * Each call goes straight to the device with a full time-out of its own; nothing is kept between
 * calls.
 */
#include "ecu/serial_channel.h"

#include "ecu/serial_port.h"
#include "platform/serial_device.h"

std::size_t SerialChannel::Read(std::uint8_t* buffer, std::size_t n) {
    return platform::ReadSerial(port_, buffer, n, kPortReadTimeout);
}

std::size_t SerialChannel::Write(const std::uint8_t* buffer, std::size_t n) {
    return platform::WriteSerial(port_, buffer, n, kPortWriteTimeout);
}

#pragma once
// Subsystem: the serial port.
// The serial device under the ECU port: opened for exclusive use, set to 4800
// baud 8N1, read and written against a deadline.
//
// A device is a handle: a positive number, never 0 (the window's "no port"); a
// failed open gives -1, the window's invalid-handle value. Every call is bounded:
// an open never waits for a carrier, a read or a write ends at its deadline at the
// latest, and a hang-up (the far side of the line gone: an adapter pulled, the
// other end of a pseudo-terminal closed) ends a read or a write at once with what
// was transferred so far, and every later one at once too.
//
// The calls make no read-ahead of their own and do not sleep for bytes to come:
// how long to wait before a read is the caller's choice.
//
// All calls are safe from any thread; one handle is read and written by one
// thread at a time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Opens name (unchanged) for reading and writing and takes it for exclusive use:
// no second open of it succeeds, in this process or another, whoever makes it,
// until it is closed. Returns the handle, or -1 when it cannot be opened or is held.
int OpenSerialDevice(const std::string& name);
// Reads the device's line settings and applies them with 4800 baud, 8 data bits,
// no parity and one stop bit, every other setting as the device had it (where the
// system's terminal defaults would alter the bytes, as a Linux terminal's cooked
// mode does, its raw mode takes their place). False when the device is no serial
// line, or its settings cannot be read or applied.
bool SetSerialLine(int device);
// Puts the device into the deadline mode the reads and writes below rely on.
bool SetSerialTimeouts(int device);
// How long one byte occupies the line at 4800 baud with a start and a stop bit.
inline constexpr std::chrono::microseconds kSerialByteTime{10 * 1000000 / 4800};

struct SerialRead {
    std::size_t count = 0;  // bytes read, 0..capacity
    bool hung_up = false;   // the read ended at a hang-up
};

// Returns once at least n bytes have arrived, taking what else has come
// by then up to capacity bytes in all (capacity >= n); at the deadline with what
// has come (a deadline already passed: what is there now, without waiting); or at
// a hang-up with what had come before it.
SerialRead ReadSerial(int device, std::uint8_t* buffer, std::size_t n, std::size_t capacity,
                      std::chrono::steady_clock::time_point deadline);
// Returns when n bytes are written, timeout after it began, or at a hang-up; the
// result is the count written (0..n).
std::size_t WriteSerial(int device, const std::uint8_t* buffer, std::size_t n, std::chrono::milliseconds timeout);
// Waits until everything written has gone out.
bool FlushSerial(int device);
void CloseSerialDevice(int device);

}  // namespace platform

#pragma once
// The serial device under the ECU port: a termios terminal opened for exclusive
// use, in raw mode at 4800 baud 8N1, read and written against a deadline.
//
// Exclusive use: TIOCEXCL refuses a second open to everyone but root, so an
// advisory flock(LOCK_EX | LOCK_NB) on the open device is what refuses a second
// user whoever it is. The descriptor is non-blocking: an open never waits for a
// carrier, and every read and write is bounded by its own deadline with poll().
// A hang-up (the far side of a pseudo-terminal closed, a USB adapter pulled) ends
// a read or write at once with what was transferred so far.
//
// All calls are safe from any thread; one descriptor is read and written by one
// thread at a time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <termios.h>

namespace platform {

// Opens name (unchanged) for reading and writing and takes it for exclusive use.
// Returns the descriptor (never 0), or -1 when it cannot be opened or is held.
int OpenSerialDevice(const std::string& name);
// The device's current line settings; false when it is not a terminal.
bool ReadSerialSettings(int fd, termios& settings);
// Applies settings made raw, 4800 baud, 8 data bits, no parity, one stop bit,
// receiver on and modem lines ignored; what raw mode does not fix (hardware
// flow control) stays as read.
bool WriteSerialSettings(int fd, termios settings);
// Puts the descriptor into the deadline mode the reads and writes below rely on.
bool SetSerialTimeouts(int fd);
// How long one byte occupies the line at 4800 baud with a start and a stop bit.
inline constexpr std::chrono::microseconds kSerialByteTime{10 * 1000000 / 4800};

// Returns when n bytes have arrived, timeout after it began, or at a hang-up;
// the result is the count read (0..n).
std::size_t ReadSerial(int fd, std::uint8_t* buffer, std::size_t n, std::chrono::milliseconds timeout);
// As ReadSerial, until the deadline, but it also takes what else has arrived by
// then, up to capacity bytes in all (capacity >= n): bytes read ahead save the
// next read a wait. Where it sleeps for missing bytes it sleeps `lookahead`
// bytes' time longer, so that many of the bytes that follow can come along; it
// still returns once n are there. The result is the count read (0..capacity).
std::size_t ReadSerialAhead(int fd, std::uint8_t* buffer, std::size_t n, std::size_t capacity,
                            std::chrono::steady_clock::time_point deadline, std::size_t lookahead = 0);
// Returns when n bytes are written, timeout after it began, or at a hang-up.
std::size_t WriteSerial(int fd, const std::uint8_t* buffer, std::size_t n, std::chrono::milliseconds timeout);
// Waits until everything written has gone out (tcdrain).
bool FlushSerial(int fd);
void CloseSerialDevice(int fd);

}  // namespace platform

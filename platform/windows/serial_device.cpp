// The serial device on Windows: a COM port opened by CreateFileW, plain
// synchronous reads and writes.
//
// The handle is the system's own: kernel handles are 32-bit values even in 64-bit
// processes (the system guarantees that they may be truncated to 32 bits and
// sign-extended back), positive, and never 0, so the int of the contract holds one
// as it is (HandleToLong, LongToHandle), and INVALID_HANDLE_VALUE is -1.
//
// Exclusive use is the open's share mode 0: the port driver refuses every further
// open until the handle is closed.
//
// The port's standing time-outs (SetCommTimeouts: a read ends 500 ms after it began
// or 500 ms after a byte, a write after 500 ms) are applied when the port is set
// up. Each read then sets the time-outs it needs for its own deadline: after
// taking at once what the driver holds already (ClearCommError tells how much), it
// reads the bytes still missing with a total time-out of what is left, which
// returns as soon as they are all there. A port that is gone (a USB adapter pulled)
// fails ClearCommError and the calls on it; that, and reads that return nothing at
// once again and again, are the hang-up: the read ends with what it had, and no
// read ever spins.

#include "platform/serial_device.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

using clock = std::chrono::steady_clock;

// How often in a row a read may come back empty at once before the port counts
// as gone.
constexpr int kEmptyReadsAtOnce = 3;
// The port's standing time-outs, in ms: each field that a call does not set for its
// own deadline keeps this.
constexpr DWORD kPortTimeoutMs = 500;

HANDLE HandleOf(int device) { return LongToHandle(device); }

DWORD RemainingMs(clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
    return left > 0 ? static_cast<DWORD>(std::min<long long>(left, MAXDWORD - 1)) : 0;
}

// The bytes the driver has received and not yet handed out; false when the port
// does not answer (it is gone).
bool Queued(HANDLE port, DWORD& queued) {
    DWORD errors = 0;
    COMSTAT status{};
    // Also clears a line error, after which a port set to abort on errors takes reads again.
    if (!ClearCommError(port, &errors, &status)) return false;
    queued = status.cbInQue;
    return true;
}

// A read that returns when `n` bytes are there or `wait_ms` has passed.
bool ReadWithin(HANDLE port, std::uint8_t* buffer, DWORD n, DWORD wait_ms, DWORD& got) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = wait_ms;
    timeouts.WriteTotalTimeoutConstant = kPortTimeoutMs;
    got = 0;
    return SetCommTimeouts(port, &timeouts) && ReadFile(port, buffer, n, &got, nullptr);
}

}  // namespace

// "COM10" and above open only through the device namespace ("\\.\COM10"); a bare
// device name gets that prefix, anything with a path in it is taken as it is. The
// name is the settings file's text: UTF-8, or the ANSI code page of a file written
// so, as WideText reads it.
int OpenSerialDevice(const std::string& name) {
    const bool bare = !name.empty() && name.find_first_of("\\/:") == std::string::npos;
    const std::string path = bare ? "\\\\.\\" + name : name;
    const HANDLE port = CreateFileW(WideText(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return -1;
    return HandleToLong(port);
}

bool SetSerialLine(int device) {
    DCB line{};
    line.DCBlength = sizeof line;
    if (!GetCommState(HandleOf(device), &line)) return false;
    line.BaudRate = CBR_4800;
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    // Windows knows no other mode; a driver that reports otherwise is told so.
    line.fBinary = TRUE;
    return SetCommState(HandleOf(device), &line) != 0;
}

bool SetSerialTimeouts(int device) {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = kPortTimeoutMs;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = kPortTimeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kPortTimeoutMs;
    return SetCommTimeouts(HandleOf(device), &timeouts) != 0;
}

SerialRead ReadSerial(int device, std::uint8_t* buffer, std::size_t n, std::size_t capacity,
                      clock::time_point deadline) {
    const HANDLE port = HandleOf(device);
    capacity = std::max(capacity, n);
    SerialRead result;
    int empty_at_once = 0;
    for (;;) {
        DWORD queued = 0;
        if (!Queued(port, queued)) {
            result.hung_up = true;
            break;
        }
        // What has come already, up to capacity: it is there, so the read returns at once.
        const DWORD now = static_cast<DWORD>(std::min<std::size_t>(queued, capacity - result.count));
        if (now > 0) {
            DWORD got = 0;
            if (!ReadFile(port, buffer + result.count, now, &got, nullptr)) {
                result.hung_up = true;
                break;
            }
            result.count += got;
        }
        if (result.count >= n) break;
        const DWORD wait_ms = RemainingMs(deadline);
        if (wait_ms == 0) break;  // the deadline

        const auto began = clock::now();
        DWORD got = 0;
        if (!ReadWithin(port, buffer + result.count, static_cast<DWORD>(n - result.count), wait_ms, got)) {
            result.hung_up = true;
            break;
        }
        result.count += got;
        // Nothing, and long before the time it was given: the port answers but
        // delivers nothing, as some drivers do once their device is gone.
        if (got == 0 && clock::now() - began < std::chrono::milliseconds(wait_ms) / 2) {
            if (++empty_at_once == kEmptyReadsAtOnce) {
                result.hung_up = true;
                break;
            }
        }
        // Once the missing bytes are in, the next round takes what came along.
    }
    return result;
}

std::size_t WriteSerial(int device, const std::uint8_t* buffer, std::size_t n, std::chrono::milliseconds timeout) {
    const HANDLE port = HandleOf(device);
    COMMTIMEOUTS timeouts{};
    timeouts.ReadTotalTimeoutConstant = kPortTimeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(std::max<long long>(timeout.count(), 1));
    if (!SetCommTimeouts(port, &timeouts)) return 0;
    DWORD put = 0;
    // A failed write (the port gone) still reports what went out before it.
    (void)WriteFile(port, buffer, static_cast<DWORD>(n), &put, nullptr);
    return put;
}

bool FlushSerial(int device) { return FlushFileBuffers(HandleOf(device)) != 0; }

void CloseSerialDevice(int device) {
    if (device <= 0) return;
    CloseHandle(HandleOf(device));
}

}  // namespace platform

#pragma once
// Subsystem: the serial port.
// The ECU's serial port as the main window holds it: one descriptor, opened and
// configured by OpenPort, closed by ClosePort, and lent to the reader thread,
// which reads and writes through its copy and never closes it. Main thread only.

#include "trip/trip_accumulator.h"

#include <chrono>
#include <string>

class TReadThread;

// The window's part of the link (the program's main window owns one; tests drive
// it without widgets). Touched on the main thread only.
struct LinkWindowState {
    int port = 0;                       // 0: no port; kInvalidPort after a failed open
    bool demo = false;                  // the `demo` setting
    TReadThread* read_thread = nullptr; // the running reader thread or null
    bool fresh_data = false;            // set by HandOver, cleared by StartReadThread and the main cycle
    EngineSnapshot snapshot;            // the window's copy
};

inline constexpr int kInvalidPort = -1;

// Every read on the port returns when all its bytes are there or this long after
// it began; every write gives up this long after it began.
inline constexpr std::chrono::milliseconds kPortReadTimeout{500};
inline constexpr std::chrono::milliseconds kPortWriteTimeout{500};

// Demo: true, the handle untouched. Otherwise opens name for exclusive use and sets
// 4800 baud 8N1 raw and the time-outs. A failed open leaves kInvalidPort in
// w.port; a failure after the open closes the port again (w.port 0). False on
// any failure: the name names no device, another user holds it, it is no terminal.
bool OpenPort(LinkWindowState& w, const std::string& name);
// Closes the port when one is open and sets the handle to 0; otherwise nothing.
void ClosePort(LinkWindowState& w);

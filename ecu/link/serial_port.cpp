/*
 * Opening sets the handle first and then configures the device through it, so a failed
 * configuration step can hand over to ClosePort for the undoing.
 */
#include "ecu/link/serial_port.h"

#include "platform/serial_device.h"

bool OpenPort(LinkWindowState& w, const std::string& name) {
    if (w.demo) return true;
    w.port = platform::OpenSerialDevice(name);
    if (w.port == kInvalidPort) return false;
    if (!platform::SetSerialLine(w.port)) {
        ClosePort(w);
        return false;
    }
    if (!platform::SetSerialTimeouts(w.port)) {
        ClosePort(w);
        return false;
    }
    return true;
}

void ClosePort(LinkWindowState& w) {
    // Both no-port values are skipped, so closing twice is harmless.
    if (w.port != 0 && w.port != kInvalidPort) {
        platform::CloseSerialDevice(w.port);
        w.port = 0;
    }
}

#pragma once
// Subsystem: the front-end export.
// Delivery of command texts to the car PC's front-end over COM automation.
//
// The front-end goes by the names it is given (platform::FrontEndNames). It is
// present when a top-level window of its title exists (of any window class). Its
// automation object is found by its ProgID (CLSIDFromProgID, then CoCreateInstance
// for IDispatch, in-process or local server), and its method by GetIDsOfNames. Each
// command is one Invoke of that method, with the text as its one BSTR argument; the
// result is thrown away. The first failure of any kind (no window, no class id for
// the name, no object, no such method, a failed call, a text that is not UTF-8)
// ends the delivery: the rest is not sent and nothing is reported.
//
// The object is kept from one delivery to the next, with the dispatch id of the
// method (which an object keeps for its life), so a healthy front-end costs one
// cross-process call per command. It is let go after any failed call, when the
// window has gone, and when the window found is another than the one the object
// was made for: a front-end that died or was restarted is then looked up again
// from the ProgID, and a restarted one (a new window) gets the very next delivery.
//
// Threads. Every COM call is made on the calling thread and blocks it until the
// front-end answers. A call to a front-end that has hung is not bounded (Wine cannot
// cancel a COM call at all): it holds its caller until that process ends, and then
// fails. In the program the caller is the export thread (frontend/frontend_exporter.h),
// never the main thread.
//
// COM is entered by the first Send, in the multithreaded apartment, and left when
// the object goes: the export thread runs no message loop, which a single-threaded
// apartment needs in order to be served, and in the multithreaded apartment a call
// simply blocks its thread instead of pumping that thread's messages in COM's modal
// loop while it waits. A thread that is already in a single-threaded apartment of
// someone else's keeps it, and the calls are made there.

#include "platform/frontend_transport.h"

#include <string>
#include <vector>

struct HWND__;
struct IDispatch;

class ComFrontEnd {
  public:
    // The front-end called `names` (UTF-8). Makes no COM call; the object may be
    // built on another thread than the one that sends.
    explicit ComFrontEnd(const platform::FrontEndNames& names);
    // Lets the object go and leaves COM; on the thread that called Send.
    ~ComFrontEnd();
    ComFrontEnd(const ComFrontEnd&) = delete;
    ComFrontEnd& operator=(const ComFrontEnd&) = delete;

    // Delivers `commands` (UTF-8 texts) in order; true when every one was accepted.
    // Always on one and the same thread. Never throws.
    bool Send(const std::vector<std::string>& commands) noexcept;

  private:
    bool EnterCom() noexcept;
    bool Connect(HWND__* window) noexcept;
    bool Call(wchar_t* text) noexcept;  // takes the BSTR `text`
    void Drop() noexcept;

    std::string window_title_;  // for FindWindowA
    std::wstring prog_id_;
    std::wstring method_;

    enum class Apartment { kNotEntered, kOwn, kForeign };
    Apartment apartment_ = Apartment::kNotEntered;

    IDispatch* object_ = nullptr;
    long method_id_ = 0;              // DISPID of the method on object_
    HWND__* object_window_ = nullptr;  // the window object_ was made for
};

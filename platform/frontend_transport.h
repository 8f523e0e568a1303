#pragma once
// Subsystem: the front-end export.
// Delivery of command texts to the car PC's front-end.
//
// A sender delivers one sample's commands, in order, and says whether every one
// got a reply. It first asks whether the front-end is there at all; the first
// failure of any kind (no front-end, no answer in time, an error reply, a way to
// it that is down) ends the delivery: the rest is not sent and nothing is
// reported. Every call on the way is bounded by a short time-out, and a front-end
// that is not running is never started. A sender never throws.
//
// Threads. A sender blocks its calling thread for up to a time-out per call and
// runs no event loop, so it belongs on a thread of its own (the export thread,
// frontend/frontend_exporter.h), never the main thread. It opens its way to the
// front-end at its first delivery, keeps it, and opens it again after a failure;
// it is for one thread at a time, and is destroyed on the thread that used it.

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The names a front-end answers to, which are the front-end's own and given by the
// export (UTF-8). On Windows the front-end is there when a top-level window of
// `window_title` is, its automation object is made from the ProgID `object_name`,
// and each command is a call of `method`. On D-Bus it is there when the bus name
// `object_name` has an owner, which serves `method` on object "/" in the interface
// of that same name; the window plays no part.
struct FrontEndNames {
    std::string window_title;
    std::string object_name;
    std::string method;
};

using FrontEndSender = std::function<bool(const std::vector<std::string>& commands)>;

// The front-end called `names` in the user's session, as the system reaches it. No
// such way (no session bus): every delivery fails at once.
FrontEndSender SessionFrontEndSender(FrontEndNames names);
// The front-end called `names` reached at `address`, in the system's own notation
// (on D-Bus the address of a bus such as "unix:path=/run/bus"; COM has only the
// session's, and takes no address).
FrontEndSender FrontEndSenderAt(FrontEndNames names, std::string address);

}  // namespace platform

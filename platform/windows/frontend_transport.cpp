// The front-end's senders on Windows: COM automation (platform/windows/frontend_com.h).
//
// COM keeps one class registry per session, so there is no other place to reach a
// front-end at: the sender "at" an address is the session's, and the address is
// not used. The COM object is made at the first delivery, on the thread that
// delivers (the export thread), which enters COM there; it goes with the last copy
// of the sender, on that thread too.

#include "platform/frontend_transport.h"

#include "platform/windows/frontend_com.h"

#include <memory>
#include <utility>

namespace platform {

namespace {

struct LazyFrontEnd {
    FrontEndNames names;
    std::unique_ptr<ComFrontEnd> com;
};

}  // namespace

FrontEndSender SessionFrontEndSender(FrontEndNames names) {
    auto front_end = std::make_shared<LazyFrontEnd>(LazyFrontEnd{std::move(names), nullptr});
    return [front_end](const std::vector<std::string>& commands) {
        try {
            if (!front_end->com) front_end->com = std::make_unique<ComFrontEnd>(front_end->names);
        } catch (...) {
            return false;  // no memory for it: this delivery fails
        }
        return front_end->com->Send(commands);
    };
}

FrontEndSender FrontEndSenderAt(FrontEndNames names, std::string /*address*/) {
    return SessionFrontEndSender(std::move(names));
}

}  // namespace platform

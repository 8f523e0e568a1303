// The front-end's senders on Linux: the front-end on D-Bus (platform/linux/frontend_bus.h).
// Each sender owns a bus connection of its own, opened at its first delivery on the
// thread that delivers, and closed with the last copy of the sender.

#include "platform/frontend_transport.h"

#include "platform/linux/frontend_bus.h"

#include <memory>
#include <utility>

namespace platform {

namespace {

FrontEndSender SenderOn(std::shared_ptr<FrontEndBus> bus) {
    return [bus = std::move(bus)](const std::vector<std::string>& commands) {
        return SendFrontEndCommands(*bus, commands);
    };
}

}  // namespace

FrontEndSender SessionFrontEndSender(FrontEndNames names) {
    return SenderOn(std::make_shared<FrontEndBus>(std::move(names)));
}

FrontEndSender FrontEndSenderAt(FrontEndNames names, std::string address) {
    return SenderOn(std::make_shared<FrontEndBus>(std::move(names), std::move(address)));
}

}  // namespace platform

// The power notifications in the Qt program: the logind adapter.

#include "platform/power.h"

#include "shell/qt/logind_power.h"

namespace platform {

struct PowerNotifications::Source {
    explicit Source(PowerEntry entry) : logind(std::move(entry)) {}
    LogindPower logind;
};

PowerNotifications::PowerNotifications(PowerEntry entry) : source_(std::make_unique<Source>(std::move(entry))) {}

PowerNotifications::~PowerNotifications() = default;

bool PowerNotifications::Active() const { return source_->logind.Active(); }

}  // namespace platform

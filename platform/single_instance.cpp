// What the user is told of a failed single-instance lock, the same on every system.

#include "platform/single_instance.h"

#include <cstring>

namespace platform {

std::string LockFailureText(const LockFileAttempt& failure) {
    const std::string reason = failure.problem != nullptr ? failure.problem : std::strerror(failure.error);
    return "Не удаётся захватить блокировку «" + failure.path + "»: " + reason +
           ".\nПрограмма не запущена, чтобы два её экземпляра не записывали один vimk.ini.";
}

}  // namespace platform

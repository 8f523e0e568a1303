// What the single-instance lock is the same in on every system: the lock beside
// the settings file, and what the user is told of a failure.

#include "platform/single_instance.h"

#include "platform/error_reason.h"
#include "platform/follow_links.h"

#include <cstring>
#include <system_error>

namespace platform {

std::string SettingsLockPath(const std::string& settings_path) {
    return FollowLinks(settings_path) + ".lock";
}

SingleInstance TakeSettingsLock(const std::string& settings_path) {
    std::string lock_path;
    try {
        lock_path = SettingsLockPath(settings_path);
    } catch (const std::system_error& error) {
        LockFileAttempt failure;
        failure.path = settings_path;
        failure.error = error.code().value();
        return {SingleInstance::Outcome::failed, std::move(failure)};
    }
    LockFileAttempt settings = TryExclusiveLock(lock_path);
    switch (settings.outcome) {
        case LockFileAttempt::Outcome::taken:
        case LockFileAttempt::Outcome::unwritable_directory:
            break;
        case LockFileAttempt::Outcome::held:
            return {SingleInstance::Outcome::another_running, {}};
        case LockFileAttempt::Outcome::failed:
            return {SingleInstance::Outcome::failed, std::move(settings)};
    }
    return {SingleInstance::Outcome::first, {}};
}

std::string LockFailureText(const LockFileAttempt& failure) {
    const std::string reason = failure.problem != nullptr ? failure.problem : ErrorReason(failure.error);
    return "Не удаётся захватить блокировку «" + PathText(failure.path) + "»: " + reason +
           ".\nПрограмма не запущена, чтобы два её экземпляра не записывали один vimk.ini.";
}

}  // namespace platform

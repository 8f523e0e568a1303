// What the single-instance lock is the same in on every system: the lock beside
// the settings file, and what the user is told of a failure.

#include "platform/single_instance.h"

#include "platform/error_reason.h"
#include "platform/follow_links.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {
constexpr char kLockSuffix[] = ".lock";
}  // namespace

std::string SettingsLockPath(const std::string& settings_path) {
    return FollowLinks(settings_path) + kLockSuffix;
}

std::string StartRefusalText(const SingleInstance& instance) {
    return instance.refusal.empty() ? LockFailureText(instance.failure) : instance.refusal;
}

SingleInstance TakeSettingsLock(const std::string& settings_path) {
    std::string real;
    try {
        real = FollowLinks(settings_path);
    } catch (const std::system_error& error) {
        LockFileAttempt failure;
        failure.path = settings_path;
        failure.error = error.code().value();
        return {SingleInstance::Outcome::failed, std::move(failure)};
    }
    const std::string lock_path = real + kLockSuffix;
    // Never a lock beside what is no file of ours: a link to /dev/zero would put one in
    // /dev. Nothing there yet is a file to be; what cannot be looked at is the lock's
    // own attempt's to report.
    std::error_code status_error;
    const std::filesystem::file_type type = std::filesystem::status(real, status_error).type();
    if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found &&
        type != std::filesystem::file_type::none) {
        LockFileAttempt failure;
        failure.path = lock_path;
        failure.problem = "vimk.ini ведёт не к обычному файлу, и рядом с ним блокировка не создаётся";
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

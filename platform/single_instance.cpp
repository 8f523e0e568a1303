// What the single-instance lock is the same in on every system: the order of the
// two locks and the lock beside the settings file.

#include "platform/single_instance.h"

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
        failure.problem = LockFileAttempt::Problem::settings_not_regular_file;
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

SingleInstance AcquireSingleInstance(const std::string& settings_path, const std::string& session_lock_name) {
    // The locks are deliberately never let go: they last as long as the process.
    static bool first = false;
    if (first) return {SingleInstance::Outcome::first, {}};
    SessionLock session = TakeSessionLock(settings_path, session_lock_name);
    if (session.result.outcome != SingleInstance::Outcome::first) return std::move(session.result);
    SingleInstance settings = TakeSettingsLock(settings_path);
    if (settings.outcome != SingleInstance::Outcome::first) {
        ReleaseSessionLock(session.handle);
        return settings;
    }
    first = true;
    return settings;
}

}  // namespace platform

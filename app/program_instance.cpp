/*
 * Builds the message for a refused start: the system's own refusal goes out unchanged, otherwise
 * the text joins the lock's path with one reason, taken from the problem found or from the error
 * code.
 */
#include "app/program_instance.h"

#include "platform/error_reason.h"

namespace {

using Problem = platform::LockFileAttempt::Problem;

std::string ProblemText(Problem problem) {
    switch (problem) {
        case Problem::none:
            // Leaves the switch for the empty text below; LockFailureText never asks for this
            // case.
            break;
        case Problem::symbolic_link:
            return "это символическая ссылка";
        case Problem::not_regular_file:
            return "это не обычный файл";
        case Problem::other_users_file:
            return "файл принадлежит другому пользователю";
        case Problem::replaced:
            return "файл подменили во время запуска";
        case Problem::settings_not_regular_file:
            return "vimk.ini ведёт не к обычному файлу, и рядом с ним блокировка не создаётся";
    }
    return {};
}

}  // namespace

std::string LockFailureText(const platform::LockFileAttempt& failure) {
    // The error code counts only when no problem is recorded: symbolic_link gives its own phrase
    // whatever failure.error holds.
    const std::string reason =
        failure.problem != Problem::none ? ProblemText(failure.problem) : platform::ErrorReason(failure.error);
    return "Не удаётся захватить блокировку «" + platform::PathText(failure.path) + "»: " + reason +
           ".\nПрограмма не запущена, чтобы два её экземпляра не записывали один vimk.ini.";
}

std::string StartRefusalText(const platform::SingleInstance& instance) {
    return instance.refusal.empty() ? LockFailureText(instance.failure) : instance.refusal;
}

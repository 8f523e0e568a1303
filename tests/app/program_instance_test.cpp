// What the user is told when a start is refused for the single-instance lock: each
// reason in its Russian words, inside the one message, letter for letter, on every
// system (the path as the system writes it).

#include "app/program_instance.h"

#include "platform/error_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using Problem = platform::LockFileAttempt::Problem;

#ifdef _WIN32
// The message must turn these forward slashes into the backslashes of kLockShown, so the two
// constants differ only in their separators.
constexpr char kLock[] = "C:/Мои поездки/vimk.ini.lock";
constexpr char kLockShown[] = "C:\\Мои поездки\\vimk.ini.lock";
#else
// Here the slash is already the system's separator, so both constants hold the same text and the
// tests need no branch of their own.
constexpr char kLock[] = "/home/car/Мои поездки/vimk.ini.lock";
constexpr char kLockShown[] = "/home/car/Мои поездки/vimk.ini.lock";
#endif

platform::LockFileAttempt Failure(Problem problem, int error) {
    platform::LockFileAttempt failure;
    failure.path = kLock;
    failure.problem = problem;
    failure.error = error;
    return failure;
}

// Builds the expected text around kLockShown, while Failure hands over kLock, so a path passed
// through unconverted fails on Windows. The full stop is added here: a reason comes without one.
std::string Message(const std::string& reason) {
    return std::string("Не удаётся захватить блокировку «") + kLockShown + "»: " + reason +
           ".\nПрограмма не запущена, чтобы два её экземпляра не записывали один vimk.ini.";
}

TEST(ProgramInstance, EachReasonOfAFailedLockInItsOwnWords) {
    struct Row {
        const char* legend;
        Problem problem;
        int error;
        std::string reason;
    };
    // With Problem::none the errno picks the words; otherwise the problem does, as the last row
    // checks by pairing symbolic_link with ENOENT. EINVAL is compared with what
    // platform::ErrorReason returns, because its wording is the system's own.
    const Row rows[] = {
        {"a symbolic link where the lock file should be", Problem::symbolic_link, 0, "это символическая ссылка"},
        {"a directory, a fifo, a device", Problem::not_regular_file, 0, "это не обычный файл"},
        {"another user's file", Problem::other_users_file, 0, "файл принадлежит другому пользователю"},
        {"replaced while it was being locked", Problem::replaced, 0, "файл подменили во время запуска"},
        {"vimk.ini that leads to no regular file", Problem::settings_not_regular_file, 0,
         "vimk.ini ведёт не к обычному файлу, и рядом с ним блокировка не создаётся"},
        {"an errno of its own words", Problem::none, EACCES, "нет прав доступа"},
        {"an errno the system words", Problem::none, EINVAL, platform::ErrorReason(EINVAL)},
        {"a problem wins over a left-over errno", Problem::symbolic_link, ENOENT, "это символическая ссылка"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(LockFailureText(Failure(row.problem, row.error)), Message(row.reason)) << row.legend;
    }
}

TEST(ProgramInstance, ARefusedStartShowsTheSystemsRefusalOrElseTheFailedLock) {
    using Outcome = platform::SingleInstance::Outcome;
    // A refusal that brings its own text and an empty lock attempt must come out unchanged,
    // without the frame that Message adds.
    const platform::SingleInstance refused(Outcome::failed, {}, "Программа запущена от имени root, а …");
    EXPECT_EQ(StartRefusalText(refused), "Программа запущена от имени root, а …");
    // With no text of its own, the refusal falls back on the failed attempt, worded as in the test
    // above.
    const platform::SingleInstance failed(Outcome::failed, Failure(Problem::none, EACCES));
    EXPECT_EQ(StartRefusalText(failed), Message("нет прав доступа"));
}

#ifdef _WIN32
// On Windows the session lock is the session's mutex of the program's name, which
// another start finds made already; a name that spells another namespace stays in
// the session's.
TEST(ProgramInstance, TheSessionLockIsTheSessionsMutexOfTheProgramsName) {
    struct Row {
        const char* legend;
        std::string name;
        const wchar_t* mutex;
    };
    const Row rows[] = {
        {"the program's own", kSessionLockName, L"Local\\TVIMK_MainForm.Orlimax.lock"},
        {"a name that spells the global namespace", "Global\\vimk-test.lock", L"Local\\Global_vimk-test.lock"},
    };
    using Outcome = platform::SingleInstance::Outcome;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        const platform::SessionLock first = platform::TakeSessionLock("vimk.ini", row.name);
        ASSERT_EQ(first.result.outcome, Outcome::first) << StartRefusalText(first.result);
        // OpenMutexW never creates a mutex, so a handle proves that the first take made one under
        // exactly this name.
        const HANDLE found = OpenMutexW(SYNCHRONIZE, FALSE, row.mutex);
        EXPECT_NE(found, nullptr) << "the mutex under that name";
        // A named mutex lives until its last handle is closed; left open, this one would make the
        // later take report another_running.
        if (found != nullptr) CloseHandle(found);
        // This result's handle is not released, so the next take also relies on a refused attempt
        // keeping none open.
        EXPECT_EQ(platform::TakeSessionLock("vimk.ini", row.name).result.outcome, Outcome::another_running);
        platform::ReleaseSessionLock(first.handle);
        const platform::SessionLock again = platform::TakeSessionLock("vimk.ini", row.name);
        EXPECT_EQ(again.result.outcome, Outcome::first) << "let go with its last handle";
        platform::ReleaseSessionLock(again.handle);
    }
}
#endif

}  // namespace

// The single-instance locks against real other processes holding the same files
// (util-linux flock(1) stands in for a second program), lock files planted in every
// shape that cannot serve, and a second user (nobody) where ownership matters.

#include "app/program_instance.h"
#include "platform/error_reason.h"
#include "platform/single_instance.h"

#include "platform/follow_links.h"
#include "platform/linux/lock_file.h"
#include "tests/platform/fat_mount.h"
#include "tests/platform/qt_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::Child;
using Outcome = platform::LockFileAttempt::Outcome;
using Problem = platform::LockFileAttempt::Problem;

namespace {

constexpr uid_t kNobody = 65534;

// Exit code of `flock -n path true`: 0 when the lock was free, 1 when someone holds it.
int OtherProcessTries(const QString& path) {
    return QProcess::execute("flock", {"-n", path, "true"});
}
int OtherProcessTries(const std::string& path) { return OtherProcessTries(QString::fromStdString(path)); }

// TryExclusiveLock in a child process running as nobody; the outcome it had.
Outcome TryAsNobody(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(100);
        ::_exit(static_cast<int>(platform::TryExclusiveLock(path).outcome));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 101;
    EXPECT_LT(code, 100) << "the child could not become nobody";
    return static_cast<Outcome>(code);
}

struct FileFacts {
    bool exists = false;
    uid_t owner = 0;
    mode_t mode = 0;
};
FileFacts Facts(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    return {true, st.st_uid, static_cast<mode_t>(st.st_mode & 07777)};
}

bool WriteFile(const std::string& path, const char* text) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fputs(text, f);
    return std::fclose(f) == 0;
}

TEST(SingleInstance, ExclusiveLockAgainstOtherProcesses) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("TVIMK_MainForm.Orlimax.lock");

    // A free lock is ours, and while we hold it another process cannot take it.
    const platform::LockFileAttempt mine = platform::TryExclusiveLock(path.toStdString());
    ASSERT_EQ(mine.outcome, Outcome::taken);
    ASSERT_GE(mine.fd, 0);
    EXPECT_EQ(OtherProcessTries(path), 1);
    ::close(mine.fd);
    EXPECT_EQ(OtherProcessTries(path), 0) << "closing the descriptor lets the lock go";

    // Held by another process: refused at once; the holder's death frees it.
    Child holder;
    ASSERT_TRUE(holder.Start("flock", {path, "-c", "echo locked; exec cat"}));
    ASSERT_TRUE(holder.WaitForLineStartingWith("locked", 20000));
    const platform::LockFileAttempt busy = platform::TryExclusiveLock(path.toStdString());
    EXPECT_EQ(busy.outcome, Outcome::held);
    EXPECT_LT(busy.fd, 0);
    holder.process.closeWriteChannel();  // the holder (cat) ends and its descriptors close
    ASSERT_TRUE(holder.process.waitForFinished(20000));
    const platform::LockFileAttempt again = platform::TryExclusiveLock(path.toStdString());
    EXPECT_EQ(again.outcome, Outcome::taken) << "the kernel releases an ended holder's lock";
    ::close(again.fd);

    // A lock file that cannot be made at all is a failure, not a free lock.
    const platform::LockFileAttempt missing = platform::TryExclusiveLock(dir.filePath("missing/dir/x.lock").toStdString());
    EXPECT_EQ(missing.outcome, Outcome::failed);
    EXPECT_EQ(missing.error, ENOENT);
}

TEST(SingleInstance, ALockFileThatCannotServeIsAFailureNotAFreeLock) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant files of another user and to be one";
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    ASSERT_EQ(::chmod(top.path().toUtf8().constData(), 0755), 0);  // nobody may look inside

    // Each row plants what it needs in a directory of its own (root's, 0755, unless
    // the row changes it) at `lock`; `other` is a second file beside it.
    struct Row {
        const char* legend;
        std::function<bool(const std::string& dir, const std::string& lock, const std::string& other)> plant;
        bool as_nobody;
        Outcome expected;
        Problem problem;  // the reason given, or none when an errno is
        int error;        // the errno given, with no problem
        const char* words;  // the reason as the user is told it, when a problem is given
    };
    const Row rows[] = {
        {"a symbolic link to a file", [](auto&, auto& lock, auto& other) {
             return WriteFile(other, "keep") && ::symlink(other.c_str(), lock.c_str()) == 0; },
         false, Outcome::failed, Problem::symbolic_link, 0, "это символическая ссылка"},
        {"a symbolic link to nothing", [](auto&, auto& lock, auto& other) {
             return ::symlink(other.c_str(), lock.c_str()) == 0; },
         false, Outcome::failed, Problem::symbolic_link, 0, "это символическая ссылка"},
        {"a directory", [](auto&, auto& lock, auto&) { return ::mkdir(lock.c_str(), 0700) == 0; },
         false, Outcome::failed, Problem::not_regular_file, 0, "это не обычный файл"},
        {"a fifo (opening it must not wait)", [](auto&, auto& lock, auto&) { return ::mkfifo(lock.c_str(), 0600) == 0; },
         false, Outcome::failed, Problem::not_regular_file, 0, "это не обычный файл"},
        {"another user's file in our directory", [](auto&, auto& lock, auto&) {
             return WriteFile(lock, "") && ::chmod(lock.c_str(), 0600) == 0 && ::chown(lock.c_str(), kNobody, kNobody) == 0; },
         false, Outcome::failed, Problem::other_users_file, 0, "файл принадлежит другому пользователю"},
        {"another user's file that this user cannot open, where this user may write", [](auto& dir, auto& lock, auto&) {
             return ::chown(dir.c_str(), kNobody, kNobody) == 0 && WriteFile(lock, "") && ::chmod(lock.c_str(), 0600) == 0; },
         true, Outcome::failed, Problem::none, EACCES, nullptr},
        {"the same where this user may not write (no save of theirs can happen there)", [](auto&, auto& lock, auto&) {
             return WriteFile(lock, "") && ::chmod(lock.c_str(), 0600) == 0; },
         true, Outcome::unwritable_directory, Problem::none, EACCES, nullptr},
        {"nothing there, in a directory this user may not write", [](auto&, auto&, auto&) { return true; },
         true, Outcome::unwritable_directory, Problem::none, EACCES, nullptr},
        {"nothing there", [](auto&, auto&, auto&) { return true; }, false, Outcome::taken, Problem::none, 0, nullptr},
        {"the directory owner's file, for root", [](auto& dir, auto& lock, auto&) {
             return ::chown(dir.c_str(), kNobody, kNobody) == 0 && WriteFile(lock, "") && ::chmod(lock.c_str(), 0600) == 0 &&
                    ::chown(lock.c_str(), kNobody, kNobody) == 0; },
         false, Outcome::taken, Problem::none, 0, nullptr},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        const std::string dir = top.filePath(QString::number(n++)).toStdString();
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        const std::string lock = dir + "/vimk.ini.lock", other = dir + "/other";
        ASSERT_TRUE(row.plant(dir, lock, other));
        const FileFacts before = Facts(lock);
        const bool other_existed = Facts(other).exists;
        if (row.as_nobody) {
            EXPECT_EQ(TryAsNobody(lock), row.expected);
            continue;
        }
        const platform::LockFileAttempt attempt = platform::TryExclusiveLock(lock);
        EXPECT_EQ(attempt.outcome, row.expected);
        EXPECT_EQ(attempt.path, lock);
        if (row.expected != Outcome::taken) {
            EXPECT_LT(attempt.fd, 0);
            EXPECT_EQ(attempt.problem, row.problem);
            EXPECT_EQ(attempt.error, row.error);
            // What the user is told names the file and the reason.
            const std::string text = LockFailureText(attempt);
            const std::string reason = row.words ? row.words : platform::ErrorReason(row.error);
            EXPECT_NE(text.find("«" + lock + "»: " + reason + "."), std::string::npos) << text;
            // What was planted stays as it was, and nothing is made where a link leads.
            const FileFacts after = Facts(lock);
            EXPECT_EQ(after.exists, before.exists);
            EXPECT_EQ(after.owner, before.owner);
            EXPECT_EQ(after.mode, before.mode);
            EXPECT_EQ(Facts(other).exists, other_existed);
        } else {
            ASSERT_GE(attempt.fd, 0);
            EXPECT_EQ(OtherProcessTries(lock), 1);
            ::close(attempt.fd);
        }
    }
}

// Where the lock file may be: a folder of the file system the tests run on, or a
// FAT memory card, whose every file shows the mount's owner and mode.
struct LockPlace {
    const char* legend;
    bool fat;
    unsigned owner;      // of the FAT mount's files
    const char* umask;   // of the FAT mount
    bool as_nobody;      // the attempts are nobody's
};
const LockPlace kLockPlaces[] = {
    {"a folder of this file system", false, 0, "", false},
    {"FAT mounted for root, files shown 0755", true, 0, "022", false},
    {"FAT mounted for nobody, files shown 0777, nobody's runs", true, kNobody, "000", true},
};

// What ordinary life leaves on a lock file stops no start: a mode open to others
// (as `chmod 644`, or every file on FAT, exFAT, NTFS and CIFS), a second name (a
// backup made with `cp -al`). The lock is still taken, on the one inode everyone
// locks, and another process sees it held.
TEST(SingleInstance, OrdinaryModesAndSecondNamesOfTheLockFileStopNoStart) {
    struct Row {
        const char* legend;
        int mode;          // of a lock file planted first; -1: none there
        bool second_name;  // the lock file has a second name, "backup/vimk.ini.lock"
    };
    const Row rows[] = {
        {"nothing there yet", -1, false},
        {"0600, as the program makes it", 0600, false},
        {"0644, as chmod 644 or a FAT mount leaves it", 0644, false},
        {"0666, open to everyone", 0666, false},
        {"a second name, as a cp -al backup leaves it", 0600, true},
    };
    for (const LockPlace& place : kLockPlaces) {
        SCOPED_TRACE(place.legend);
        if (place.fat && ::geteuid() != 0) {
            std::printf("skipped: %s needs root to mount\n", place.legend);
            continue;
        }
        QTemporaryDir plain;
        ASSERT_TRUE(plain.isValid());
        std::unique_ptr<testsupport::FatMount> fat;
        QString top = plain.path();
        if (place.fat) {
            fat = std::make_unique<testsupport::FatMount>(place.owner, place.owner, place.umask);
            ASSERT_TRUE(fat->Error().isEmpty()) << fat->Error().toStdString();
            if (!fat->Mounted()) {
                if (testsupport::kFatMustMount) FAIL() << testsupport::FatNotMounted(*fat);
                GTEST_SKIP() << testsupport::FatNotMounted(*fat);
            }
            std::printf("FAT by %s\n", fat->How().toUtf8().constData());
            top = fat->Root();
        }
        int n = 0;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.legend);
            const std::string dir = (top + "/" + QString::number(n++)).toStdString();
            ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0) << std::strerror(errno);
            const std::string lock = dir + "/vimk.ini.lock", backup = dir + "/backup";
            if (row.mode >= 0) {
                ASSERT_TRUE(WriteFile(lock, ""));
                if (!place.fat) { ASSERT_EQ(::chmod(lock.c_str(), static_cast<mode_t>(row.mode)), 0); }
            }
            if (row.second_name) {
                ASSERT_EQ(::mkdir(backup.c_str(), 0755), 0);
                if (::link(lock.c_str(), (backup + "/vimk.ini.lock").c_str()) != 0) {
                    ASSERT_TRUE(place.fat) << std::strerror(errno);
                    std::printf("FAT keeps no second names: %s\n", std::strerror(errno));
                    continue;
                }
            }
            if (place.as_nobody) {
                EXPECT_EQ(TryAsNobody(lock), Outcome::taken);
                continue;
            }
            const platform::LockFileAttempt attempt = platform::TryExclusiveLock(lock);
            ASSERT_EQ(attempt.outcome, Outcome::taken) << LockFailureText(attempt);
            EXPECT_EQ(OtherProcessTries(lock), 1);
            if (row.second_name) { EXPECT_EQ(OtherProcessTries(backup + "/vimk.ini.lock"), 1) << "the same inode"; }
            if (!place.fat) { EXPECT_EQ(Facts(lock).mode, 0600u) << "a file of ours is closed to others again"; }
            ::close(attempt.fd);
        }
    }
}

// Two starts on one vimk.ini at the same moment, in two processes: exactly one is
// first, also where the lock file shows a mode open to everyone (FAT). Each round
// starts both on a new folder, so the making of the lock file races too, then on
// the same folder again, where both open the file that is there.
TEST(SingleInstance, TwoStartsAtOnceExcludeEachOtherAlsoOnFat) {
    using Result = platform::SingleInstance::Outcome;
    // Forks a start, which waits for `go`, reports its outcome on `done` and then
    // keeps its locks until `release` closes.
    struct Pipe {
        int fd[2] = {-1, -1};
        Pipe() { EXPECT_EQ(::pipe(fd), 0); }
        ~Pipe() { Close(); }
        void Close() {
            for (int& f : fd)
                if (f >= 0) ::close(f), f = -1;
        }
    };
    for (const LockPlace& place : kLockPlaces) {
        SCOPED_TRACE(place.legend);
        if (place.fat && ::geteuid() != 0) {
            std::printf("skipped: %s needs root to mount\n", place.legend);
            continue;
        }
        QTemporaryDir plain;
        ASSERT_TRUE(plain.isValid());
        ASSERT_EQ(::chmod(plain.path().toUtf8().constData(), 0755), 0);
        std::unique_ptr<testsupport::FatMount> fat;
        QString top = plain.path();
        if (place.fat) {
            fat = std::make_unique<testsupport::FatMount>(place.owner, place.owner, place.umask);
            ASSERT_TRUE(fat->Error().isEmpty()) << fat->Error().toStdString();
            if (!fat->Mounted()) {
                if (testsupport::kFatMustMount) FAIL() << testsupport::FatNotMounted(*fat);
                GTEST_SKIP() << testsupport::FatNotMounted(*fat);
            }
            top = fat->Root();
        }
        for (int round = 0; round < 20; ++round) {
            const std::string settings = (top + QStringLiteral("/%1/vimk.ini").arg(round / 2)).toStdString();
            if (round % 2 == 0) { ASSERT_EQ(::mkdir(platform::DirectoryOf(settings).c_str(), 0755), 0); }
            Pipe go, done, release;
            pid_t children[2];
            for (pid_t& child : children) {
                child = ::fork();
                if (child == 0) {
                    if (place.as_nobody && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                                            ::setresuid(kNobody, kNobody, kNobody) != 0))
                        ::_exit(100);
                    char byte = 0;
                    if (::read(go.fd[0], &byte, 1) != 1) ::_exit(101);
                    byte = static_cast<char>(platform::TakeSettingsLock(settings).outcome);
                    if (::write(done.fd[1], &byte, 1) != 1) ::_exit(102);
                    ::close(release.fd[1]);
                    while (::read(release.fd[0], &byte, 1) > 0) {
                    }
                    ::_exit(0);
                }
            }
            ASSERT_EQ(::write(go.fd[1], "gg", 2), 2);  // both go at once
            int first = 0, another = 0;
            for (int i = 0; i < 2; ++i) {
                char byte = 0;
                ssize_t got = 0;
                do {  // qemu-user takes every signal itself, a child's end too: EINTR
                    got = ::read(done.fd[0], &byte, 1);
                } while (got < 0 && errno == EINTR);
                ASSERT_EQ(got, 1) << "a start did not report";
                first += static_cast<Result>(byte) == Result::first;
                another += static_cast<Result>(byte) == Result::another_running;
            }
            release.Close();
            for (pid_t child : children) {
                int status = 0;
                ::waitpid(child, &status, 0);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            }
            EXPECT_EQ(first, 1) << "round " << round;
            EXPECT_EQ(another, 1) << "round " << round;
        }
    }
}

TEST(SingleInstance, RootMakesTheLockFileTheDirectoryOwnersSoTheirRunsCanUseIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root and a second user";
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    ASSERT_EQ(::chmod(top.path().toUtf8().constData(), 0755), 0);
    const std::string dir = top.filePath("car").toStdString();
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
    const std::string lock = dir + "/vimk.ini.lock";

    const platform::LockFileAttempt root_run = platform::TryExclusiveLock(lock);
    ASSERT_EQ(root_run.outcome, Outcome::taken);
    const FileFacts made = Facts(lock);
    EXPECT_EQ(made.owner, kNobody);
    EXPECT_EQ(made.mode, 0600u);
    EXPECT_EQ(TryAsNobody(lock), Outcome::held) << "the owner's run sees root's";
    ::close(root_run.fd);
    EXPECT_EQ(TryAsNobody(lock), Outcome::taken) << "and can take it once root's has ended";
}

TEST(SingleInstance, TheSettingsLockIsBesideTheRealSettingsFile) {
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const std::string root = top.path().toStdString();
    ASSERT_EQ(::mkdir((root + "/car").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/data").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("../data/link2", (root + "/car/vimk.ini").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/data/trip.ini").c_str(), (root + "/data/link2").c_str()), 0);
    struct Row {
        const char* legend;
        std::string settings, lock;
    };
    const Row rows[] = {
        {"a plain file, or none yet", root + "/data/vimk.ini", root + "/data/vimk.ini.lock"},
        {"a chain of links, relative and absolute", root + "/car/vimk.ini", root + "/data/trip.ini.lock"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(platform::SettingsLockPath(row.settings), row.lock);
    }
}

// The session lock is the program's name for it, made a file name in the user's
// runtime directory: a name that spells a path stays in that directory.
TEST(SingleInstance, TheSessionLockIsANameInTheRuntimeDirectoryNeverAPath) {
    QTemporaryDir top, folder;
    ASSERT_TRUE(top.isValid());
    ASSERT_TRUE(folder.isValid());
    const QString runtime = top.filePath("run");
    ASSERT_TRUE(QDir().mkdir(runtime));
    ASSERT_EQ(::chmod(runtime.toUtf8().constData(), 0700), 0);
    struct RuntimeDirectoryGiven {
        explicit RuntimeDirectoryGiven(const QString& dir) { qputenv("XDG_RUNTIME_DIR", dir.toUtf8()); }
        ~RuntimeDirectoryGiven() { qunsetenv("XDG_RUNTIME_DIR"); }
    } given(runtime);
    ASSERT_EQ(platform::RuntimeDirectory(), runtime.toStdString());
    const std::string settings = folder.filePath("vimk.ini").toStdString();
    struct Row {
        const char* legend;
        std::string name;
        const char* file;  // in the runtime directory
    };
    const Row rows[] = {
        {"the program's own", kSessionLockName, "TVIMK_MainForm.Orlimax.lock"},
        {"a way up and out", "../escape.lock", "_.._escape.lock"},
        {"an absolute path", "/tmp/escape.lock", "_tmp_escape.lock"},
        {"a folder below", "below/escape.lock", "below_escape.lock"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        const QString file = QDir(runtime).filePath(row.file);
        const platform::SessionLock session = platform::TakeSessionLock(settings, row.name);
        ASSERT_EQ(session.result.outcome, platform::SingleInstance::Outcome::first) << StartRefusalText(session.result);
        ASSERT_GE(session.handle, 0);
        EXPECT_EQ(OtherProcessTries(file), 1) << file.toStdString() << " is the lock, and it is held";
        platform::ReleaseSessionLock(session.handle);
        EXPECT_EQ(OtherProcessTries(file), 0) << "let go again";
        EXPECT_EQ(QDir(runtime).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{row.file});
        EXPECT_EQ(QDir(top.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"run"});
        ASSERT_TRUE(QFile::remove(file));
    }
    EXPECT_FALSE(QFileInfo::exists("/tmp/escape.lock"));
}

// The entry's decision, in the order a start meets it. Every call but the last
// leaves this process as it was, so one process can see them all.
TEST(SingleInstance, TheEntryStartsOnlyWithBothLocksAndKeepsThemForTheProcessesLife) {
    QTemporaryDir runtime, folder;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(folder.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const std::string settings = folder.filePath("vimk.ini").toStdString();
    const QString session_lock = runtime.filePath("TVIMK_MainForm.Orlimax.lock");
    const std::string settings_lock = settings + ".lock";
    using Result = platform::SingleInstance::Outcome;

    {
        SCOPED_TRACE("another program of this user");
        Child holder;
        ASSERT_TRUE(holder.Start("flock", {session_lock, "-c", "echo locked; exec cat"}));
        ASSERT_TRUE(holder.WaitForLineStartingWith("locked", 20000));
        ASSERT_EQ(::chmod(session_lock.toUtf8().constData(), 0600), 0);  // flock(1) makes it 0644
        EXPECT_EQ(platform::AcquireSingleInstance(settings, kSessionLockName).outcome, Result::another_running);
    }
    {
        SCOPED_TRACE("another program on this vimk.ini (another user's session)");
        Child holder;
        ASSERT_TRUE(holder.Start("flock", {QString::fromStdString(settings_lock), "-c", "echo locked; exec cat"}));
        ASSERT_TRUE(holder.WaitForLineStartingWith("locked", 20000));
        ASSERT_EQ(::chmod(settings_lock.c_str(), 0600), 0);  // flock(1) makes it 0644
        EXPECT_EQ(platform::AcquireSingleInstance(settings, kSessionLockName).outcome, Result::another_running);
        EXPECT_EQ(OtherProcessTries(session_lock), 0) << "the session lock is given back";
        holder.Stop();
    }
    {
        SCOPED_TRACE("a settings lock that cannot serve");
        ASSERT_EQ(::unlink(settings_lock.c_str()), 0);
        ASSERT_EQ(::symlink("/dev/null", settings_lock.c_str()), 0);
        const platform::SingleInstance refused = platform::AcquireSingleInstance(settings, kSessionLockName);
        EXPECT_EQ(refused.outcome, Result::failed);
        EXPECT_EQ(refused.failure.path, settings_lock);
        EXPECT_EQ(OtherProcessTries(session_lock), 0) << "the session lock is given back";
        ASSERT_EQ(::unlink(settings_lock.c_str()), 0);
    }

    ASSERT_EQ(platform::AcquireSingleInstance(settings, kSessionLockName).outcome, Result::first);
    EXPECT_EQ(OtherProcessTries(session_lock), 1);
    EXPECT_EQ(OtherProcessTries(settings_lock), 1);
    EXPECT_EQ(platform::AcquireSingleInstance(settings, kSessionLockName).outcome, Result::first) << "asking again in the holder is harmless";
    EXPECT_EQ(OtherProcessTries(session_lock), 1);
    EXPECT_EQ(OtherProcessTries(settings_lock), 1);
    qunsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

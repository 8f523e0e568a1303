// The program's entry end to end: build/vimk copied into a folder of its own, run
// as root and as a second user (nobody, through setpriv), with lock files planted
// where another program, or another user, could put them. Two programs must never
// write one vimk.ini; a lock that cannot be taken refuses the start with a message;
// a lock someone else controls never makes the program leave.
//
// A program is "running" here once it has set up its handling of SIGTERM, which it
// does once past its start-up.

#include "tests/platform/fat_mount.h"
#include "tests/platform/qt_test_support.h"
#include "tests/support/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::Child;
using testsupport::ProgramFolder;
using testsupport::PumpEventsUntil;

namespace {

constexpr int kWaitMs = 30000;  // generous: the machine may be loaded
constexpr uid_t kNobody = 65534;

// Whether process `pid` holds a flock on `path`, read from /proc/locks: asking with
// flock(1) would take a free lock for a moment, and a program starting just then
// would see it held.
bool HeldBy(const QString& path, qint64 pid) {
    struct stat st {};
    if (::lstat(path.toUtf8().constData(), &st) != 0) return false;
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly)) return false;
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:123456 0 EOF"
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f[1] != "FLOCK" || f[4].toLongLong() != pid) continue;
        const QList<QByteArray> device = f[5].split(':');
        if (device.size() == 3 && device[2].toULongLong() == st.st_ino) return true;
    }
    return false;
}

// The program has set up its handling of SIGTERM (so it is past its start-up, and a
// shutdown now closes it the ordinary way).
bool CatchesSigterm(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

bool Chown(const QString& path, uid_t uid) {
    return ::chown(path.toUtf8().constData(), uid, uid) == 0;
}
bool Chmod(const QString& path, mode_t mode) { return ::chmod(path.toUtf8().constData(), mode) == 0; }

class ProgramEntry : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the program as a second user too";
        ASSERT_TRUE(folder.Valid());
        // Open for nobody to run; the program folder is nobody's, as a user's own copy.
        ASSERT_TRUE(Chmod(folder.Root(), 0755));
        ASSERT_TRUE(Chmod(folder.Program(), 0755));
        ASSERT_TRUE(Chown(folder.ProgramDir(), kNobody));
        settings_lock = folder.IniPath() + ".lock";
        session_lock = folder.RootPath("run/TVIMK_MainForm.Orlimax.lock");
    }

    // Starts the program with its output (and its errors) collected.
    void Start(Child& child, bool as_nobody, QProcessEnvironment env = {}) {
        child.process.setProcessChannelMode(QProcess::MergedChannels);
        child.process.setProcessEnvironment(env.isEmpty() ? folder.Environment() : env);
        child.process.setWorkingDirectory(folder.Root());
        if (as_nobody)
            ASSERT_TRUE(child.Start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", folder.Program()}));
        else
            ASSERT_TRUE(child.Start(folder.Program(), {}));
    }
    // Until it is past its start-up and handles SIGTERM (true) or has ended (false);
    // then whether it holds `lock` too.
    bool WaitUntilRunning(Child& child, const QString& lock) {
        const qint64 pid = child.process.processId();
        PumpEventsUntil([&] { return child.process.state() == QProcess::NotRunning || CatchesSigterm(pid); }, kWaitMs);
        if (child.process.state() != QProcess::Running || !CatchesSigterm(pid)) {
            ADD_FAILURE() << "not running; exit code " << child.process.exitCode() << ", output: "
                          << child.Lines().join('|').toStdString();
            return false;
        }
        EXPECT_TRUE(HeldBy(lock, pid)) << "the lock beside the real vimk.ini, " << lock.toStdString();
        return true;
    }
    static void ExpectEnded0(Child& child) {
        ASSERT_TRUE(child.process.waitForFinished(kWaitMs)) << "still running";
        EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.process.exitCode(), 0);
    }
    // A second start that must leave at once, silently, with 0.
    void ExpectLeavesSilently(Child& child) {
        ExpectEnded0(child);
        EXPECT_FALSE(child.Lines().join('\n').contains("Orlimax:")) << child.Lines().join('|').toStdString();
    }

    ProgramFolder folder{VIMK_PATH};
    QString settings_lock, session_lock;
};

TEST_F(ProgramEntry, ASecondStartOfTheSameCopyLeavesAtOnceWithNothingShown) {
    // A read-only program folder whose vimk.ini is a link to a writable place: the
    // lock goes beside the real file. nobody runs it, with no runtime directory of
    // its own, so that lock alone keeps the second start out.
    const QString data = folder.RootPath("data");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(Chown(data, kNobody));
    const QString linked_folder_lock = data + "/vimk.ini.lock";
    // A FAT memory card shows one owner and mode for every file: the lock file too.
    struct Card {
        unsigned owner;
        const char* umask;
    };
    struct Row {
        const char* legend;
        bool as_nobody;
        bool read_only_folder_with_link;
        std::optional<Card> card;  // the link leads to vimk.ini on a FAT card mounted so
    };
    const Row rows[] = {
        {"root, a plain folder", false, false, {}},
        {"nobody, a read-only folder whose vimk.ini is a link", true, true, {}},
        {"root, vimk.ini a link to a FAT card, every file shown 0755", false, true, Card{0, "022"}},
        {"nobody, vimk.ini a link to a FAT card of nobody's, every file shown 0777", true, true, Card{kNobody, "000"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        if (!row.as_nobody) {
            ASSERT_TRUE(Chown(folder.ProgramDir(), 0));  // root runs only in a folder of its own
        }
        std::unique_ptr<testsupport::FatMount> card;
        QString target = "../data/vimk.ini", lock = row.read_only_folder_with_link ? linked_folder_lock : settings_lock;
        if (row.card) {
            card = std::make_unique<testsupport::FatMount>(row.card->owner, row.card->owner, row.card->umask);
            ASSERT_TRUE(card->Error().isEmpty()) << card->Error().toStdString();
            if (!card->Mounted()) {
                if (testsupport::kFatMustMount)
                    ADD_FAILURE() << testsupport::FatNotMounted(*card);
                else
                    std::printf("skipped, %s\n", testsupport::FatNotMounted(*card).c_str());
                continue;
            }
            target = card->Path("vimk.ini");
            lock = target + ".lock";
        }
        if (row.read_only_folder_with_link) {
            QFile::remove(folder.IniPath());  // the one the row before saved
            ASSERT_TRUE(QFile::link(target, folder.IniPath()));
            ASSERT_TRUE(Chown(folder.ProgramDir(), 0));  // root's, 0755: nobody may not write there
        }
        Child first, second;
        Start(first, row.as_nobody);
        ASSERT_TRUE(WaitUntilRunning(first, lock)) << first.Lines().join('|').toStdString();
        EXPECT_FALSE(first.Lines().join('\n').contains("Orlimax:")) << first.Lines().join('|').toStdString();
        Start(second, row.as_nobody);
        ExpectLeavesSilently(second);
        EXPECT_EQ(first.process.state(), QProcess::Running) << "the first one is not disturbed";
        first.process.terminate();
        ExpectEnded0(first);
    }
}

// A folder that takes no new file from this user, holding a real vimk.ini: no save
// can happen there (a save writes a new file beside vimk.ini), so there is nothing
// two programs could overwrite, and the program runs without a lock beside it. The
// user's own runtime directory still keeps a second start out.
TEST_F(ProgramEntry, AFolderThatTakesNoNewFileStillRunsItsProgram) {
    ASSERT_TRUE(Chown(folder.ProgramDir(), 0));  // root's, 0755
    ASSERT_TRUE(folder.WriteIni("[Total]\ninj=1000\ntrip=100\ntime=2\n"));
    const QString own_runtime = folder.RootPath("run-nobody");
    ASSERT_TRUE(QDir().mkpath(own_runtime));
    ASSERT_TRUE(Chmod(own_runtime, 0700));
    ASSERT_TRUE(Chown(own_runtime, kNobody));
    QProcessEnvironment env = folder.Environment();
    env.insert("XDG_RUNTIME_DIR", own_runtime);

    Child first, second;
    Start(first, true, env);
    const qint64 pid = first.process.processId();
    ASSERT_TRUE(PumpEventsUntil([&] { return first.process.state() == QProcess::NotRunning || CatchesSigterm(pid); }, kWaitMs));
    ASSERT_EQ(first.process.state(), QProcess::Running) << first.Lines().join('|').toStdString();
    EXPECT_FALSE(first.Lines().join('\n').contains("Orlimax:")) << first.Lines().join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(settings_lock));
    EXPECT_TRUE(HeldBy(own_runtime + "/TVIMK_MainForm.Orlimax.lock", pid));
    Start(second, true, env);
    ExpectLeavesSilently(second);
    first.process.terminate();
    ASSERT_TRUE(first.process.waitForFinished(kWaitMs));
    EXPECT_EQ(folder.Ini().Read("Total", "inj").value_or("?"), "1000") << "the file is as it was";
}

TEST_F(ProgramEntry, ALockThatCannotBeTakenRefusesTheStartWithAMessageAndWritesNothing) {
    const QString elsewhere = folder.RootPath("elsewhere");
    struct Row {
        const char* legend;
        bool as_nobody;
        std::function<bool()> plant;
        QString lock;    // the file the message names
        QString reason;  // in the message
    };
    const Row rows[] = {
        {"a symbolic link as the lock beside vimk.ini", false,
         [&] { return QFile::link(elsewhere, settings_lock); }, settings_lock,
         QStringLiteral("это символическая ссылка")},
        {"a symbolic link as the session lock", false,
         [&] { return (!QFileInfo::exists(session_lock) || QFile::remove(session_lock)) && QFile::link(elsewhere, session_lock); },
         session_lock,
         QStringLiteral("это символическая ссылка")},
        {"a lock beside vimk.ini that this user cannot open", true,
         [&] {
             QFile f(settings_lock);
             return f.open(QIODevice::WriteOnly) && Chmod(settings_lock, 0600);  // root's
         },
         settings_lock, QStringLiteral("нет прав доступа")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // Root runs only in a folder of its own; nobody's runs in nobody's.
        ASSERT_TRUE(Chown(folder.ProgramDir(), row.as_nobody ? kNobody : 0));
        ASSERT_TRUE(row.plant());
        Child vimk;
        Start(vimk, row.as_nobody);
        const QString expected = QStringLiteral("Orlimax: Не удаётся захватить блокировку «%1»: %2.").arg(row.lock, row.reason);
        QString line;
        ASSERT_TRUE(vimk.WaitForLineStartingWith(expected, kWaitMs, &line)) << vimk.Lines().join('|').toStdString();
        EXPECT_TRUE(vimk.WaitForLineStartingWith("Программа не запущена", kWaitMs));
        EXPECT_EQ(vimk.process.state(), QProcess::Running) << "the box waits to be read";
        vimk.process.terminate();  // a shutdown with nobody at the screen closes it
        ExpectEnded0(vimk);
        EXPECT_FALSE(QFileInfo::exists(folder.IniPath())) << "no vimk.ini is written";
        EXPECT_FALSE(QFileInfo::exists(elsewhere)) << "nothing is made where a link leads";
        QFile::remove(row.lock);
    }
}

// Root waits for a box (a shutdown closes it) with the message that starts with
// `expected`; nothing of it is left behind.
void ExpectRefusedWithABox(Child& vimk, const QString& expected) {
    QString line;
    ASSERT_TRUE(vimk.WaitForLineStartingWith(expected, kWaitMs, &line)) << vimk.Lines().join('|').toStdString();
    EXPECT_TRUE(vimk.WaitForLineStartingWith(QStringLiteral("Запустите программу от имени пользователя nobody."), kWaitMs))
        << vimk.Lines().join('|').toStdString();
    EXPECT_EQ(vimk.process.state(), QProcess::Running) << "the box waits to be read";
    vimk.process.terminate();
    ASSERT_TRUE(vimk.process.waitForFinished(kWaitMs));
    EXPECT_EQ(vimk.process.exitCode(), 0);
}

// The copy in nobody's folder is nobody's to run: root's start is refused with a
// box naming nobody, whether nobody's runs already or not, and leaves no file of
// root's there that nobody's runs could not replace.
TEST_F(ProgramEntry, RootAndAnotherUserNeverBothRunTheSameCopy) {
    const QString refused =
        QStringLiteral("Orlimax: Программа запущена от имени root, а «%1» принадлежит пользователю nobody").arg(folder.ProgramDir());
    struct Row {
        const char* legend;
        bool first_as_nobody;
    };
    const Row rows[] = {
        {"root first, then nobody", false},
        {"nobody first, then root", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        Child nobody, root;
        if (row.first_as_nobody) {
            Start(nobody, true);
            ASSERT_TRUE(WaitUntilRunning(nobody, settings_lock)) << nobody.Lines().join('|').toStdString();
            Start(root, false);
            ExpectRefusedWithABox(root, refused);
            EXPECT_EQ(nobody.process.state(), QProcess::Running) << "nobody's run is not disturbed";
        } else {
            Start(root, false);
            ExpectRefusedWithABox(root, refused);
            EXPECT_FALSE(QFileInfo::exists(folder.IniPath())) << "root made no vimk.ini";
            EXPECT_FALSE(QFileInfo::exists(settings_lock)) << "nor a lock";
            Start(nobody, true);
            ASSERT_TRUE(WaitUntilRunning(nobody, settings_lock)) << nobody.Lines().join('|').toStdString();
        }
        nobody.process.terminate();
        ExpectEnded0(nobody);
        // Every file there is nobody's, so nobody's next run can use and replace it.
        for (const QString& path : {settings_lock, folder.IniPath()}) {
            struct stat st {};
            ASSERT_EQ(::lstat(path.toUtf8().constData(), &st), 0) << path.toStdString();
            EXPECT_EQ(st.st_uid, kNobody) << path.toStdString();
        }
    }
}

// A run as root in nobody's folder, whatever nobody planted there, is refused
// before it writes anything: the classic confused deputy, with root appending
// to a root-only file through nobody's link or making /dev/zero.lock.
TEST_F(ProgramEntry, RootInAnotherUsersFolderWritesNothingAndNamesTheUserToRunItAs) {
    const QString secret_dir = folder.RootPath("secret"), secret = secret_dir + "/only-root";
    ASSERT_TRUE(QDir().mkpath(secret_dir));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("root only\n");
    }
    ASSERT_TRUE(Chmod(secret, 0440));
    ASSERT_FALSE(QFileInfo::exists("/dev/zero.lock"));
    const auto as_nobody = [](const QString& script) {
        return QProcess::execute("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c", script}) == 0;
    };
    struct Row {
        const char* legend;
        QString link_to;  // what nobody links vimk.ini to; empty: no vimk.ini
    };
    const Row rows[] = {
        {"nothing there yet", {}},
        {"a link to a root-only file in root's folder", secret},
        {"a link to /dev/zero", "/dev/zero"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        QFile::remove(folder.IniPath());
        if (!row.link_to.isEmpty()) {
            ASSERT_TRUE(as_nobody("ln -s " + row.link_to + " " + folder.IniPath()));
        }
        Child root;
        Start(root, false);
        ExpectRefusedWithABox(
            root, QStringLiteral("Orlimax: Программа запущена от имени root, а «%1» принадлежит пользователю nobody")
                      .arg(folder.ProgramDir()));
        const QStringList expected_entries =
            row.link_to.isEmpty() ? QStringList{"vimk"} : QStringList{"vimk", "vimk.ini"};
        EXPECT_EQ(QDir(folder.ProgramDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  expected_entries)
            << "nothing is made in nobody's folder";
        EXPECT_FALSE(QFileInfo::exists(secret + ".lock"));
        EXPECT_FALSE(QFileInfo::exists("/dev/zero.lock"));
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("root only\n")) << "the root-only file is as it was";
        struct stat st {};
        ASSERT_EQ(::lstat(secret.toUtf8().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0440u);
    }
}

TEST_F(ProgramEntry, AnotherUsersLockUnderTmpDoesNotMakeTheProgramLeave) {
    if (QFileInfo::exists("/run/user/65534")) GTEST_SKIP() << "nobody has a runtime directory here";
    // nobody has no runtime directory of its own (the folder's is root's); root, as
    // another user, plants the places a program without one might fall back to, and
    // holds a lock file there that anyone may open.
    const QString planted_dir = "/tmp/vimk-65534", planted_lock = "/tmp/TVIMK_MainForm.Orlimax.lock";
    QDir(planted_dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(planted_dir));
    ASSERT_TRUE(Chmod(planted_dir, 0777));
    const bool made_lock = !QFileInfo::exists(planted_lock);
    if (made_lock) {
        QFile f(planted_lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Chmod(planted_lock, 0666));
    }
    struct Cleanup {
        QString dir, lock;
        bool made_lock;
        ~Cleanup() {
            QDir(dir).removeRecursively();
            if (made_lock) QFile::remove(lock);
        }
    } cleanup{planted_dir, planted_lock, made_lock};
    Child holder_of_tmp, holder_of_dir;
    ASSERT_TRUE(holder_of_tmp.Start("flock", {planted_lock, "-c", "echo locked; exec cat"}));
    ASSERT_TRUE(holder_of_tmp.WaitForLineStartingWith("locked", kWaitMs));
    const QString planted_inner = planted_dir + "/TVIMK_MainForm.Orlimax.lock";
    ASSERT_TRUE(holder_of_dir.Start("flock", {planted_inner, "-c", "chmod 666 " + planted_inner + "; echo locked; exec cat"}));
    ASSERT_TRUE(holder_of_dir.WaitForLineStartingWith("locked", kWaitMs));

    Child vimk;
    Start(vimk, true);
    ASSERT_TRUE(WaitUntilRunning(vimk, settings_lock)) << "the program left: " << vimk.Lines().join('|').toStdString();
    EXPECT_FALSE(vimk.Lines().join('\n').contains("Orlimax:")) << vimk.Lines().join('|').toStdString();
    vimk.process.terminate();
    ExpectEnded0(vimk);
}

}  // namespace

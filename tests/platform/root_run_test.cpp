// A start as root where a second user (nobody, through setpriv) made the folder
// and planted the links: the start is refused with a message naming that user,
// before anything is written anywhere; root in its own folder still starts. And,
// for every user, no lock is made beside a settings file that is no regular file.

#include "app/program_instance.h"
#include "platform/linux/root_run.h"
#include "platform/single_instance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
using Result = platform::SingleInstance::Outcome;

// Runs a shell script as nobody, as that user would at their own prompt.
bool AsNobody(const QString& script) {
    return QProcess::execute("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c", script}) == 0;
}

struct Start {
    Result outcome = Result::failed;
    std::string text;  // what the user is told when refused
};

// The entry's start-up step in a child process of its own (the locks it takes last
// for the life of the process), as root or as nobody; the child's runtime directory
// is `runtime` (root's own, or none for nobody).
Start StartIn(const std::string& settings, bool as_nobody, const std::string& runtime) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        if (as_nobody) {
            ::unsetenv("XDG_RUNTIME_DIR");
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(100);
        } else {
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
        const platform::SingleInstance instance = platform::AcquireSingleInstance(settings, kSessionLockName);
        std::string report(1, static_cast<char>(instance.outcome));
        if (instance.outcome == Result::failed) report += StartRefusalText(instance);
        const bool written = ::write(out[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(written ? 0 : 101);
    }
    ::close(out[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the start's child ended with " << status;
    if (report.empty()) return {};
    return {static_cast<Result>(report[0]), report.substr(1)};
}

bool Exists(const QString& path) {
    struct stat st {};
    return ::lstat(path.toUtf8().constData(), &st) == 0;
}

struct Facts {
    uid_t owner = 0;
    mode_t mode = 0;
    QByteArray content;
};
Facts FactsOf(const QString& path) {
    struct stat st {};
    if (::lstat(path.toUtf8().constData(), &st) != 0) return {};
    QFile f(path);
    const QByteArray content = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?");
    return {st.st_uid, static_cast<mode_t>(st.st_mode & 07777), content};
}

TEST(RootRun, RootNeverStartsWhereAnotherUserCouldHavePlantedLinksAndStillStartsInItsOwnFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, and a second user to plant links";
    ASSERT_FALSE(Exists("/dev/zero.lock")) << "left over from an earlier run";
    QTemporaryDir top_dir;
    ASSERT_TRUE(top_dir.isValid());
    const QString top = top_dir.path();
    ASSERT_EQ(::chmod(top.toUtf8().constData(), 0755), 0);
    const QString runtime = top + "/run-root";
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(runtime.toUtf8().constData(), 0700), 0);
    // A root-only file in root's folder: what a planted link would have root append to.
    const QString secret = top + "/secret/only-root";
    ASSERT_TRUE(QDir().mkpath(top + "/secret"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("root only\n");
    }
    ASSERT_EQ(::chmod(secret.toUtf8().constData(), 0440), 0);
    const Facts secret_before = FactsOf(secret);

    // A folder of root's (0755) or of nobody's, made by root.
    const auto folder = [&](const QString& name, uid_t owner, mode_t mode = 0755) {
        const QString path = top + "/" + name;
        return QDir().mkpath(path) && ::chmod(path.toUtf8().constData(), mode) == 0 &&
               ::chown(path.toUtf8().constData(), owner, owner) == 0;
    };
    const QString nobody_user = QStringLiteral("принадлежит пользователю nobody");
    const QString run_as_nobody = QStringLiteral("Запустите программу от имени пользователя nobody.");
    struct Row {
        const char* legend;
        std::function<bool()> plant;
        QString settings;           // vimk.ini as the entry gets it
        bool as_nobody;
        Result expected;
        QStringList says;           // parts of the message, when refused
        QStringList never_made;     // nothing appears there
        QString lock;               // when started: the lock it holds, the folder owner's, 0600
        uid_t lock_owner;
    };
    const Row rows[] = {
        {"nobody's folder: vimk.ini links to a root-only file in root's folder",
         [&] { return folder("u1", kNobody) && AsNobody("ln -s " + secret + " " + top + "/u1/vimk.ini"); },
         top + "/u1/vimk.ini", false, Result::failed, {nobody_user, run_as_nobody, top + "/u1"},
         {secret + ".lock", top + "/u1/vimk.ini.lock"}, {}, 0},
        {"nobody's folder: vimk.ini links to /dev/zero",
         [&] { return folder("u2", kNobody) && AsNobody("ln -s /dev/zero " + top + "/u2/vimk.ini"); },
         top + "/u2/vimk.ini", false, Result::failed, {nobody_user, run_as_nobody},
         {"/dev/zero.lock", top + "/u2/vimk.ini.lock"}, {}, 0},
        {"nobody's folder with nothing in it: root would leave a vimk.ini nobody cannot replace",
         [&] { return folder("u3", kNobody); },
         top + "/u3/vimk.ini", false, Result::failed, {nobody_user, run_as_nobody},
         {top + "/u3/vimk.ini", top + "/u3/vimk.ini.lock"}, {}, 0},
        {"root's folder whose vimk.ini links into nobody's folder, where nobody links on",
         [&] {
             return folder("r4", 0) && folder("u4", kNobody) &&
                    AsNobody("ln -s " + secret + " " + top + "/u4/vimk.ini") &&
                    QFile::link(top + "/u4/vimk.ini", top + "/r4/vimk.ini");
         },
         top + "/r4/vimk.ini", false, Result::failed, {nobody_user, run_as_nobody, top + "/u4"},
         {secret + ".lock", top + "/u4/vimk.ini.lock", top + "/r4/vimk.ini.lock"}, {}, 0},
        {"root's folder inside nobody's folder, which nobody may rename away",
         [&] { return folder("u5", kNobody) && folder("u5/r", 0); },
         top + "/u5/r/vimk.ini", false, Result::failed, {nobody_user, run_as_nobody},
         {top + "/u5/r/vimk.ini.lock"}, {}, 0},
        {"root's folder reached through nobody's link to a directory",
         [&] { return folder("u6", kNobody) && folder("r6", 0) && AsNobody("ln -s " + top + "/r6 " + top + "/u6/car"); },
         top + "/u6/car/vimk.ini", false, Result::failed, {nobody_user, run_as_nobody},
         {top + "/r6/vimk.ini.lock"}, {}, 0},
        {"root's folder that everyone may write (0777)",
         [&] { return folder("r7", 0, 0777); },
         top + "/r7/vimk.ini", false, Result::failed,
         {QStringLiteral("может записывать не только root"), QStringLiteral("закройте папку для записи другим")},
         {top + "/r7/vimk.ini.lock"}, {}, 0},
        {"root's own folder, for every user a link to /dev/zero",
         [&] { return folder("r8", 0) && QFile::link("/dev/zero", top + "/r8/vimk.ini"); },
         top + "/r8/vimk.ini", false, Result::failed,
         {QStringLiteral("«/dev/zero.lock»: vimk.ini ведёт не к обычному файлу")}, {"/dev/zero.lock"}, {}, 0},
        {"nobody's own folder, nobody's run, a link to /dev/zero",
         [&] { return folder("u9", kNobody) && AsNobody("ln -s /dev/zero " + top + "/u9/vimk.ini"); },
         top + "/u9/vimk.ini", true, Result::failed,
         {QStringLiteral("«/dev/zero.lock»: vimk.ini ведёт не к обычному файлу")}, {"/dev/zero.lock"}, {}, 0},
        {"root's own folder", [&] { return folder("r10", 0); },
         top + "/r10/vimk.ini", false, Result::first, {}, {}, top + "/r10/vimk.ini.lock", 0},
        {"root's own folder whose vimk.ini is root's link to root's data folder",
         [&] { return folder("r11", 0) && folder("d11", 0) && QFile::link("../d11/trip.ini", top + "/r11/vimk.ini"); },
         top + "/r11/vimk.ini", false, Result::first, {}, {top + "/r11/vimk.ini.lock"}, top + "/d11/trip.ini.lock", 0},
        {"nobody's own folder, nobody's run: the rule is root's alone", [&] { return folder("u12", kNobody); },
         top + "/u12/vimk.ini", true, Result::first, {}, {}, top + "/u12/vimk.ini.lock", kNobody},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        ASSERT_TRUE(row.plant());
        const Start start = StartIn(row.settings.toStdString(), row.as_nobody, runtime.toStdString());
        EXPECT_EQ(start.outcome, row.expected) << start.text;
        const QString text = QString::fromStdString(start.text);
        for (const QString& part : row.says) EXPECT_TRUE(text.contains(part)) << start.text;
        for (const QString& path : row.never_made) EXPECT_FALSE(Exists(path)) << path.toStdString();
        if (!row.lock.isEmpty()) {
            const Facts lock = FactsOf(row.lock);
            EXPECT_TRUE(Exists(row.lock)) << row.lock.toStdString();
            EXPECT_EQ(lock.owner, row.lock_owner);
            EXPECT_EQ(lock.mode, 0600u);
        }
        const Facts secret_now = FactsOf(secret);
        EXPECT_EQ(secret_now.content, secret_before.content) << "the root-only file is as it was";
        EXPECT_EQ(secret_now.mode, 0440u);
        QFile::remove("/dev/zero.lock");  // should a row fail, the next starts clean
    }
}

// The walk itself, without a start: which place it names, for paths no start uses.
TEST(RootRun, TheForeignPlaceNamedIsTheFirstThatAnotherUserCouldChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a second user's folder";
    QTemporaryDir top_dir;
    ASSERT_TRUE(top_dir.isValid());
    const std::string top = top_dir.path().toStdString();
    ASSERT_EQ(::chmod(top.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/u").c_str(), 0755), 0);
    ASSERT_EQ(::chown((top + "/u").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::mkdir((top + "/u/r").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/sticky").c_str(), 01777), 0);
    ASSERT_EQ(::chmod((top + "/sticky").c_str(), 01777), 0);
    ASSERT_EQ(::mkdir((top + "/sticky/nobodys").c_str(), 0755), 0);
    ASSERT_EQ(::chown((top + "/sticky/nobodys").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::mkdir((top + "/sticky/roots").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("../../u/r", (top + "/sticky/roots/up").c_str()), 0);
    struct Row {
        const char* legend;
        std::string settings;
        bool foreign;
        std::string place;
        uid_t owner;
        bool open;
    };
    const Row rows[] = {
        {"a root folder below a user's names the user's", top + "/u/r/vimk.ini", true, top + "/u", kNobody, false},
        {"a user's entry in a sticky folder is theirs to replace", top + "/sticky/nobodys/vimk.ini", true,
         top + "/sticky/nobodys", kNobody, false},
        {"a root folder in a sticky folder is root's", top + "/sticky/roots/vimk.ini", false, "", 0, false},
        {"vimk.ini right in the sticky folder: anyone could make it first", top + "/sticky/vimk.ini", true,
         top + "/sticky", 0, true},
        {"a relative link with .. leads out to the user's folder", top + "/sticky/roots/up/vimk.ini", true, top + "/u",
         kNobody, false},
        {"/etc is root's", "/etc/vimk.ini", false, "", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        const std::optional<platform::ForeignPlace> place = platform::FindForeignPlace(row.settings);
        ASSERT_EQ(place.has_value(), row.foreign);
        if (!place) continue;
        EXPECT_EQ(place->path, row.place);
        EXPECT_EQ(place->owner, row.owner);
        EXPECT_EQ(place->open_to_others, row.open);
    }
}

}  // namespace

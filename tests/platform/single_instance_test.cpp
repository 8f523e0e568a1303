// The single-instance lock against real other processes holding the same file
// (util-linux flock(1) stands in for a second program).

#include "platform/single_instance.h"

#include "tests/platform/qt_test_support.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::Child;

namespace {

// Exit code of `flock -n path true`: 0 when the lock was free, 1 when someone holds it.
int OtherProcessTries(const QString& path) {
    return QProcess::execute("flock", {"-n", path, "true"});
}

TEST(SingleInstance, ExclusiveLockAgainstOtherProcesses) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("TVIMK_MainForm.Orlimax.lock");

    // A free lock is ours, and while we hold it another process cannot take it.
    const int fd = platform::TryExclusiveLock(path.toStdString());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(OtherProcessTries(path), 1);
    ::close(fd);
    EXPECT_EQ(OtherProcessTries(path), 0) << "closing the descriptor lets the lock go";

    // Held by another process: refused at once; the holder's death frees it.
    Child holder;
    ASSERT_TRUE(holder.Start("flock", {path, "-c", "echo locked; exec cat"}));
    ASSERT_TRUE(holder.WaitForLineStartingWith("locked", 20000));
    EXPECT_EQ(platform::TryExclusiveLock(path.toStdString()), -1);
    holder.process.closeWriteChannel();  // the holder (cat) ends and its descriptors close
    ASSERT_TRUE(holder.process.waitForFinished(20000));
    const int again = platform::TryExclusiveLock(path.toStdString());
    EXPECT_GE(again, 0) << "the kernel releases an ended holder's lock";
    ::close(again);

    // A lock file that cannot be made at all is reported as such, not as held.
    EXPECT_EQ(platform::TryExclusiveLock(dir.filePath("missing/dir/x.lock").toStdString()), -2);
}

TEST(SingleInstance, TheProgramsLockLivesInTheRuntimeDirectoryForTheProcessesLife) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    ASSERT_TRUE(platform::AcquireSingleInstance());
    const QString path = runtime.filePath("TVIMK_MainForm.Orlimax.lock");
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(OtherProcessTries(path), 1);
    EXPECT_TRUE(platform::AcquireSingleInstance()) << "asking again in the holder is harmless";
    EXPECT_EQ(OtherProcessTries(path), 1);
}

}  // namespace

/*
 * Checks that the locks exclude one another between threads, between objects of one name and
 * between processes, and where named locks keep their files outside Windows. Most cases go through
 * ExpectExcludes, which needs one thread to hold a lock while a second waits for it. Outside
 * Windows, a global environment points XDG_RUNTIME_DIR at a fresh directory before the first test,
 * and single tests override it for a scope. That variable belongs to the whole process, so
 * overrides must nest and be undone in reverse order.
 */
#include "lib/lock_object.h"
#ifndef _WIN32
#include "platform/linux/lock_file.h"
#endif
#include "lib/global_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

#ifndef _WIN32
// A directory made for one test, removed with whatever is left in it.
struct TempDir {
    std::string path;
    TempDir() {
        // A writable array, because mkdtemp replaces the X's in place. On failure path stays
        // empty, which the destructor takes as nothing to remove.
        char pattern[] = "/tmp/vimk-lock-test-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) path = pattern;
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

// XDG_RUNTIME_DIR for the length of a scope.
class RuntimeDirSetting {
public:
    explicit RuntimeDirSetting(const char* value) {
        // Copied into a string at once, since a later setenv may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
        // Null removes the variable, while "" sets it to an empty value; the tests use both.
        if (value)
            ::setenv("XDG_RUNTIME_DIR", value, 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~RuntimeDirSetting() {
        if (old_)
            ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

private:
    // Empty when the variable was not set before, so the destructor unsets it rather than leaving
    // an empty value.
    std::optional<std::string> old_;
};

// The named locks of these tests get a runtime directory of their own, whatever
// the machine provides.
class OwnRuntimeDirectory : public ::testing::Environment {
public:
    void SetUp() override {
        // The directory must exist before the variable names it; TearDown goes the other way, so
        // the variable never points at a removed directory.
        dir_.emplace();
        setting_.emplace(dir_->path.c_str());
    }
    void TearDown() override {
        setting_.reset();
        dir_.reset();
    }

private:
    std::optional<TempDir> dir_;
    std::optional<RuntimeDirSetting> setting_;
};
// Registered during static initialization, so it is in place before the tests run. GoogleTest owns
// the object and deletes it.
[[maybe_unused]] ::testing::Environment* const own_runtime_directory =
    ::testing::AddGlobalTestEnvironment(new OwnRuntimeDirectory);

// Expected paths pass through this because the temporary directory may itself be reached through a
// link. Gives an empty string when the path cannot be resolved.
std::string Resolved(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

#endif

// The process id keeps two test runs at the same time from contending for one lock.
std::string UniqueName(const char* base) {
#ifdef _WIN32
    return std::string(base) + "-" + std::to_string(::_getpid()) + ".lock";
#else
    return std::string(base) + "-" + std::to_string(::getpid()) + ".lock";
#endif
}

// Runs `hold` in a thread that takes `lock`, and checks that `waiter` blocks until it is released.
void ExpectExcludes(lib::lock_object& holder_lock, lib::lock_object& waiter_lock) {
    std::atomic<bool> held{false}, release{false}, acquired{false};
    std::thread holder([&] {
        lib::Locker guard(&holder_lock);
        // Set only once the guard has the lock, so the waiter is not started before there is
        // something to wait for.
        held = true;
        while (!release) std::this_thread::sleep_for(1ms);
    });
    while (!held) std::this_thread::sleep_for(1ms);
    std::thread waiter([&] {
        lib::Locker guard(&waiter_lock);
        acquired = true;
    });
    // Time for the waiter to reach the lock. A working lock passes however slow the machine is,
    // because the holder keeps it until release is set.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(acquired);
    release = true;
    holder.join();
    waiter.join();
    EXPECT_TRUE(acquired);
}

}  // namespace

TEST(LockObject, UnnamedExcludesAnotherThread) {
    lib::lock_object lock;
    ExpectExcludes(lock, lock);
}

TEST(LockObject, GlobalLockIsUsable) {
    ExpectExcludes(global_lock, global_lock);
}

TEST(LockObject, GuardReleasesOnEarlyReturn) {
    lib::lock_object lock;
    auto early = [&](bool leave) {
        lib::Locker guard(&lock);
        if (leave) return 1;
        return 2;
    };
    EXPECT_EQ(early(true), 1);
    // If the early return had kept the lock, the thread would block and the join would hang.
    std::atomic<bool> got{false};
    std::thread t([&] {
        lib::Locker guard(&lock);
        got = true;
    });
    t.join();
    EXPECT_TRUE(got);
}

TEST(LockObject, NamedLocksWithOneNameExcludeEachOther) {
    const std::string name = UniqueName("vimk-test-same");
    lib::lock_object a(name.c_str());
    lib::lock_object b(name.c_str());
    ExpectExcludes(a, b);
    ExpectExcludes(b, a);
}

TEST(LockObject, OneNamedLockExcludesTheThreadsSharingIt) {
    // A flock belongs to the open file, so this needs more than the flock.
    const std::string name = UniqueName("vimk-test-shared");
    lib::lock_object shared(name.c_str());
    ExpectExcludes(shared, shared);
}

#ifndef _WIN32
TEST(LockObject, NamedLockExcludesAnotherProcess) {
    const std::string name = UniqueName("vimk-test-proc");
    lib::lock_object mine(name.c_str());
    // One pipe for each direction: the child writes a byte once it holds the lock, and the parent
    // writes one to let it go.
    int to_child[2], from_child[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(from_child), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Opened anew after the fork. A flock belongs to the open file, which the child shares
        // with its parent through the inherited object, so locking that one would not show
        // exclusion.
        lib::lock_object theirs(name.c_str());
        theirs.lock();
        char c = 'L';
        (void)!::write(from_child[1], &c, 1);
        (void)!::read(to_child[0], &c, 1);  // hold until told
        theirs.unlock();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(from_child[0], &c, 1), 1);
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        mine.lock();
        acquired = true;
        mine.unlock();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(acquired);
    ASSERT_EQ(::write(to_child[1], "g", 1), 1);
    waiter.join();
    EXPECT_TRUE(acquired);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Zero only if the child reached its _exit(0); death by a signal gives another value.
    EXPECT_EQ(status, 0);
}
#endif

TEST(LockObject, DestroyingOneNamedLockLeavesTheOtherWorking) {
    const std::string name = UniqueName("vimk-test-destroy");
    lib::lock_object keep(name.c_str());
    { lib::lock_object gone(name.c_str()); }
    // Created after the destruction, it must still meet the surviving lock under the same name.
    lib::lock_object other(name.c_str());
    ExpectExcludes(keep, other);
}

#ifdef _WIN32
// A named lock is a mutex of the session's own namespace, which a backslash in the
// name does not leave: "Global\\x" is no mutex of the global namespace.
TEST(LockObject, OnWindowsANameStaysInTheSessionsNamespace) {
    const std::string name = "Global\\" + UniqueName("vimk-test-namespace");
    lib::lock_object lock(name.c_str());
    EXPECT_TRUE(lock.SharedAcrossProcesses());
    const HANDLE global = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    EXPECT_EQ(global, nullptr) << "the lock is in the global namespace";
    if (global != nullptr) CloseHandle(global);
    lib::lock_object same(name.c_str());
    ExpectExcludes(lock, same);
}
#else
TEST(LockObject, NameNeverLeavesTheRuntimeDirectory) {
    const std::string dir = platform::RuntimeDirectory();
    for (const char* name : {"..", "../x", "/etc/passwd", "a/../../b", ".hidden", "", "ok-name.lock"}) {
        const std::string path = platform::LockFilePath(name);
        // rfind from position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(path.rfind(dir + "/", 0), 0u) << name;
        const std::string file = path.substr(dir.size() + 1);
        EXPECT_EQ(file.find('/'), std::string::npos) << name;
        EXPECT_NE(file[0], '.') << name;
    }
    EXPECT_EQ(platform::LockFilePath("ok-name.lock"), dir + "/ok-name.lock");
}

TEST(LockObject, TheRuntimeDirectoryIsOnlyAPlaceNoOtherUserControls) {
    // What the machine offers without the variable (/run/user/<uid> or nothing).
    std::string without;
    {
        RuntimeDirSetting unset(nullptr);
        without = platform::RuntimeDirectory();
    }
    EXPECT_NE(without, "/tmp");
    TempDir base;
    ASSERT_FALSE(base.path.empty());
    const bool root = ::geteuid() == 0;
    const std::string own = base.path + "/own", open = base.path + "/open", theirs = base.path + "/theirs",
                      shared = base.path + "/shared", below = base.path + "/shared/own", link = base.path + "/link";
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    // The mode given to mkdir is cut down by the umask; chmod sets it exactly.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    if (root) {
        // Only root can give a directory away, so the row that uses it is skipped for other users.
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);  // anyone may rename what is inside
    // Ours and closed to others, so only its parent can be the reason to reject it.
    ASSERT_EQ(::mkdir(below.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);

    struct Row {
        const char* legend;
        std::string value;
        std::string expected;  // what RuntimeDirectory gives
        bool needs_root;
    };
    const Row rows[] = {
        {"a directory of ours that only we can write", own, Resolved(own), false},
        {"a link to one: the place it leads to", link, Resolved(own), false},
        {"one that anyone can write", open, without, false},
        {"another user's", theirs, without, true},
        {"ours, inside one where anyone may rename it", below, without, false},
        {"/tmp itself", "/tmp", without, false},
        {"a relative path", "own", without, false},
        {"empty", "", without, false},
        {"missing", base.path + "/missing", without, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        if (row.needs_root && !root) continue;
        RuntimeDirSetting setting(row.value.c_str());
        EXPECT_EQ(platform::RuntimeDirectory(), row.expected);
    }
}

TEST(LockObject, WithoutASafeRuntimeDirectoryNamedLocksStillWorkInsideTheProcess) {
    TempDir base;
    ASSERT_FALSE(base.path.empty());
    ASSERT_EQ(::chmod(base.path.c_str(), 0777), 0);
    RuntimeDirSetting setting(base.path.c_str());  // anyone could plant our lock files here
    // The machine's own fallback directory would give the locks files, and the case without any
    // could not be shown.
    if (!platform::RuntimeDirectory().empty()) {
        GTEST_SKIP() << "this machine has " << platform::RuntimeDirectory();
    }
    EXPECT_EQ(platform::LockFilePath("x"), "");

    const std::string name = UniqueName("vimk-test-local");
    lib::lock_object a(name.c_str());
    lib::lock_object b(name.c_str());
    EXPECT_FALSE(a.SharedAcrossProcesses());
    ExpectExcludes(a, b);
    ExpectExcludes(a, a);
    {
        lib::lock_object gone(name.c_str());
    }
    lib::lock_object c(name.c_str());
    ExpectExcludes(c, b);
    // Another name is another lock.
    lib::lock_object other((name + "-other").c_str());
    // Both are held at once, which also shows that the two names do not share a lock.
    lib::Locker held(&a);
    lib::Locker also_held(&other);
    // Nothing was made in the open directory, nor anywhere under /tmp by that name.
    struct stat st {};
    // lstat does not follow links, so even a dangling one would count as something made.
    EXPECT_NE(::lstat((base.path + "/" + name).c_str(), &st), 0);
    EXPECT_NE(::lstat(("/tmp/" + name).c_str(), &st), 0);
    EXPECT_NE(::lstat(("/tmp/vimk-" + std::to_string(::geteuid()) + "/" + name).c_str(), &st), 0);
}

TEST(LockObject, NamedLocksWithASafeRuntimeDirectoryAreSharedAcrossProcesses) {
    const std::string name = UniqueName("vimk-test-file");
    lib::lock_object a(name.c_str());
    EXPECT_TRUE(a.SharedAcrossProcesses());
    struct stat st {};
    // The file is there from construction: lock() has not been called yet.
    ASSERT_EQ(::lstat(platform::LockFilePath(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Masks the permission bits of group and others, so 0600 passes and 0644 does not.
    EXPECT_EQ(st.st_mode & 077, 0u) << "no one else may open it to hold it";
}
#endif

TEST(LockObjectDeathTest, GuardOnNullAsserts) {
    // The statement runs in a child process, which must die with "obj" in its error output.
    EXPECT_DEATH({ lib::Locker guard(nullptr); }, "obj");
}

#include "lib/lock_object.h"
#include "app/global_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

std::string UniqueName(const char* base) {
    return std::string(base) + "-" + std::to_string(::getpid()) + ".lock";
}

// Runs `hold` in a thread that takes `lock`, and checks that `waiter` blocks until it is released.
void ExpectExcludes(lib::lock_object& holder_lock, lib::lock_object& waiter_lock) {
    std::atomic<bool> held{false}, release{false}, acquired{false};
    std::thread holder([&] {
        lib::Locker guard(&holder_lock);
        held = true;
        while (!release) std::this_thread::sleep_for(1ms);
    });
    while (!held) std::this_thread::sleep_for(1ms);
    std::thread waiter([&] {
        lib::Locker guard(&waiter_lock);
        acquired = true;
    });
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

TEST(LockObject, NamedLockExcludesAnotherProcess) {
    const std::string name = UniqueName("vimk-test-proc");
    lib::lock_object mine(name.c_str());
    int to_child[2], from_child[2];
    ASSERT_EQ(::pipe(to_child), 0);
    ASSERT_EQ(::pipe(from_child), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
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
    EXPECT_EQ(status, 0);
}

TEST(LockObject, DestroyingOneNamedLockLeavesTheOtherWorking) {
    const std::string name = UniqueName("vimk-test-destroy");
    lib::lock_object keep(name.c_str());
    { lib::lock_object gone(name.c_str()); }
    lib::lock_object other(name.c_str());
    ExpectExcludes(keep, other);
}

TEST(LockObject, NameNeverLeavesTheRuntimeDirectory) {
    const std::string dir = lib::RuntimeDirectory();
    for (const char* name : {"..", "../x", "/etc/passwd", "a/../../b", ".hidden", "", "ok-name.lock"}) {
        const std::string path = lib::LockFilePath(name);
        EXPECT_EQ(path.rfind(dir + "/", 0), 0u) << name;
        const std::string file = path.substr(dir.size() + 1);
        EXPECT_EQ(file.find('/'), std::string::npos) << name;
        EXPECT_NE(file[0], '.') << name;
    }
    EXPECT_EQ(lib::LockFilePath("ok-name.lock"), dir + "/ok-name.lock");
}

TEST(LockObjectDeathTest, GuardOnNullAsserts) {
    EXPECT_DEATH({ lib::Locker guard(nullptr); }, "obj");
}

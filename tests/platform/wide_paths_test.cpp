// The system layer's files, locks and names in a folder whose name no ANSI code page
// can spell (Cyrillic, Greek and Chinese letters, spaces), under the prefix's own
// code page: every path is UTF-8 and reaches the system through the wide functions.

#include "lib/program_dir.h"
#include "platform/atomic_file.h"
#include "platform/executable.h"
#include "platform/named_lock.h"
#include "platform/single_instance.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#undef ReplaceFile  // windows.h's name for ReplaceFileW

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

// Not in 1251, 1252 or any other single code page.
constexpr char kFolderName[] = "Мои программы ΩΨ 車";

// A fresh folder of that name in the temporary folder, removed with what is in it.
class WideFolder {
public:
    WideFolder() {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        path_ = Utf8Text(temp) + kFolderName + " " + std::to_string(GetCurrentProcessId());
        Remove();
        created_ = CreateDirectoryW(WideText(path_).c_str(), nullptr) != 0;
    }
    ~WideFolder() { Remove(); }
    bool Created() const { return created_; }
    std::string File(const std::string& name) const { return path_ + "\\" + name; }
    const std::string& Path() const { return path_; }
    // The names in the folder, as the system lists them.
    std::string Listing() const {
        std::string names;
        WIN32_FIND_DATAW entry{};
        const HANDLE listing = FindFirstFileW(WideText(File("*")).c_str(), &entry);
        if (listing == INVALID_HANDLE_VALUE) return names;
        do {
            const std::string name = Utf8Text(entry.cFileName);
            if (name != "." && name != "..") names += name + "|";
        } while (FindNextFileW(listing, &entry));
        FindClose(listing);
        return names;
    }

private:
    void Remove() const {
        WIN32_FIND_DATAW entry{};
        const HANDLE listing = FindFirstFileW(WideText(File("*")).c_str(), &entry);
        if (listing != INVALID_HANDLE_VALUE) {
            do {
                SetFileAttributesW(WideText(File(Utf8Text(entry.cFileName))).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(WideText(File(Utf8Text(entry.cFileName))).c_str());
            } while (FindNextFileW(listing, &entry));
            FindClose(listing);
        }
        RemoveDirectoryW(WideText(path_).c_str());
    }
    std::string path_;
    bool created_ = false;
};

// A vimk.ini in the ANSI code page's bytes ("Пробег" in 1251) and line ends as written.
const std::string kEightBitText = "[Main]\r\nCOM=COM3\r\n; \xCF\xF0\xEE\xE1\xE5\xE3\r\n";

TEST(WidePaths, AFileThereIsMadeReplacedAndReadWithItsBytesAndNoTemporaryLeft) {
    const WideFolder folder;
    ASSERT_TRUE(folder.Created()) << folder.Path();
    const std::string ini = folder.File("vimk.ini");
    EXPECT_FALSE(platform::ReadRegularFile(ini, 1 << 20)) << "no file yet";

    platform::ReplaceOptions options;
    options.follow_link = true;
    options.keep_attributes = true;
    options.only_regular_up_to = 1 << 20;
    platform::ReplaceFile(ini, "old", options);   // made
    platform::ReplaceFile(ini, kEightBitText, options);  // replaced
    EXPECT_EQ(platform::ReadRegularFile(ini, 1 << 20).value_or("?"), kEightBitText);
    EXPECT_EQ(folder.Listing(), "vimk.ini|");
}

TEST(WidePaths, AFailureThereNamesTheFolderInUtf8) {
    const WideFolder folder;
    ASSERT_TRUE(folder.Created()) << folder.Path();
    const std::string ini = folder.File("vimk.ini");
    ASSERT_TRUE(CreateDirectoryW(WideText(ini).c_str(), nullptr));
    try {
        platform::ReadRegularFile(ini, 1 << 20);
        ADD_FAILURE() << "a directory is no settings file";
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.path(), ini);
        EXPECT_EQ(e.error(), EISDIR);
    }
    RemoveDirectoryW(WideText(ini).c_str());
}

TEST(WidePaths, TheSettingsLockThereIsTakenOnceAndHeldAgainstASecondOpen) {
    const WideFolder folder;
    ASSERT_TRUE(folder.Created()) << folder.Path();
    const std::string lock = platform::SettingsLockPath(folder.File("vimk.ini"));
    EXPECT_EQ(lock, folder.File("vimk.ini.lock"));
    const platform::LockFileAttempt first = platform::TryExclusiveLock(lock);
    ASSERT_EQ(first.outcome, platform::LockFileAttempt::Outcome::taken) << first.error;
    const platform::LockFileAttempt second = platform::TryExclusiveLock(lock);
    EXPECT_EQ(second.outcome, platform::LockFileAttempt::Outcome::held);
    EXPECT_EQ(folder.Listing(), "vimk.ini.lock|") << "the lock file under its own name";
    CloseHandle(LongToHandle(first.fd));
}

// A lock's name keeps its letters: the system's mutex is found under the same
// name, in wide text, by another program (a backslash stays in the session's room);
// and the held one keeps out its own name only.
TEST(WidePaths, ANamedLockIsTheMutexOfThatVeryNameAndNoOther) {
    const std::string a = std::string(kFolderName) + "\\Мои", b = std::string(kFolderName) + "\\Ваш";
    const int held = platform::OpenNamedLock(a);
    const int other = platform::OpenNamedLock(b);
    ASSERT_GE(held, 0);
    ASSERT_GE(other, 0);
    const HANDLE same = OpenMutexW(SYNCHRONIZE, FALSE, (L"Local\\" + WideText(kFolderName) + L"_Мои").c_str());
    ASSERT_NE(same, nullptr) << "the mutex under the name as given";
    platform::LockNamedLock(held);
    DWORD same_wait = 0, other_wait = 0;
    std::thread([&] {
        same_wait = WaitForSingleObject(same, 0);
        other_wait = WaitForSingleObject(LongToHandle(other), 0);
        if (other_wait == WAIT_OBJECT_0) ReleaseMutex(LongToHandle(other));
    }).join();
    EXPECT_EQ(same_wait, static_cast<DWORD>(WAIT_TIMEOUT)) << "the same name is held";
    EXPECT_EQ(other_wait, static_cast<DWORD>(WAIT_OBJECT_0)) << "another name is free";
    platform::UnlockNamedLock(held);
    CloseHandle(same);
    for (int lock : {held, other}) platform::CloseNamedLock(lock);
}

// The program's own folder from the system is joined with "\\", never "/" (vimk.exe
// itself run from such a folder is program_wine_test's business).
TEST(WidePaths, AFileBesideTheProgramIsJoinedWithTheSystemsSeparator) {
    const std::string exe = platform::ExecutablePath();
    const std::string directory = platform::ExecutableDirectory();
    ASSERT_EQ(exe.rfind(directory + "\\", 0), 0u) << exe;
    EXPECT_EQ(lib::ProgramFile("vimk.ini"), directory + "\\vimk.ini");
}

}  // namespace

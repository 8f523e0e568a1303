// The reasons of failed calls as the user reads them in a box: Russian for what a
// file, a lock or a port of the program meets, the system's own text for the rest.

#include "platform/atomic_file.h"
#include "platform/error_reason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(ErrorReason, TheReasonsTheProgramMeetsAreRussianAndTheRestAreTheSystems) {
    struct Row {
        const char* legend;
        int error;
        const char* reason;
    } rows[] = {
        {"vimk.ini or its folder gone", ENOENT, "нет такого файла или папки"},
        {"a file where a folder of the path should be", ENOTDIR, "часть пути не является папкой"},
        {"a folder in the file's place", EISDIR, "это папка, а не файл"},
        {"a file or folder of another user", EACCES, "нет прав доступа"},
        {"a lock that may not be given away", EPERM, "действие не разрешено"},
        {"a read-only partition", EROFS, "файловая система доступна только для чтения"},
        {"a full disk", ENOSPC, "на диске нет места"},
        {"the file size limit", EFBIG, "файл слишком большой"},
        {"a port another program holds", EBUSY, "файл или устройство занято другой программой"},
        {"no descriptor left in the process", EMFILE, "открыто слишком много файлов"},
        {"no descriptor left in the system", ENFILE, "в системе открыто слишком много файлов"},
        {"a failing card", EIO, "ошибка ввода-вывода"},
        {"a path over the system's bound", ENAMETOOLONG, "слишком длинное имя"},
        {"a link count at its bound", EMLINK, "слишком много ссылок"},
        {"a loop of links", ELOOP, "слишком много символических ссылок"},
        {"a pulled adapter", ENXIO, "нет такого устройства"},
        {"no memory", ENOMEM, "недостаточно памяти"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(platform::ErrorReason(row.error), row.reason) << row.legend;
    }
    // Nothing a file of this program meets: the system names it, whatever it says.
    for (const int other : {EDOM, ERANGE, 98765}) {
        const std::string system_text = std::strerror(other);  // valid only until the next call
        EXPECT_EQ(platform::ErrorReason(other), system_text) << other;
    }
}

// A path the program builds, and how a message shows it: on Windows the folder comes
// from the system with '\\' and the program adds "/vimk.ini".
#ifdef _WIN32
constexpr char kBuiltPath[] = "C:\\Мои программы\\vimk/vimk.ini";
constexpr char kShownPath[] = "C:\\Мои программы\\vimk\\vimk.ini";
#else
constexpr char kBuiltPath[] = "/media/Мои программы/vimk/vimk.ini";
constexpr char kShownPath[] = "/media/Мои программы/vimk/vimk.ini";
#endif

TEST(ErrorReason, AFileErrorNamesThePathWithOneSeparatorAndItsReasonInRussian) {
    using platform::FileError;
    struct Row {
        const char* legend;
        FileError::Kind kind;
        int error;
        FileError::Node node;
        const char* reason;
    } rows[] = {
        {"a failed call", FileError::Kind::kSystem, EROFS, FileError::Node::kNone,
         ": файловая система доступна только для чтения"},
        {"a FIFO planted", FileError::Kind::kNotRegular, 0, FileError::Node::kFifo,
         ": это именованный канал, а не файл"},
        {"a link to a device", FileError::Kind::kNotRegular, 0, FileError::Node::kDevice,
         ": это устройство, а не файл"},
        {"a socket", FileError::Kind::kNotRegular, 0, FileError::Node::kSocket,
         ": это сокет, а не файл"},
        {"a symbolic link where none may be", FileError::Kind::kNotRegular, 0, FileError::Node::kOther,
         ": это не обычный файл"},
        {"over the caller's bound", FileError::Kind::kTooLarge, 0, FileError::Node::kNone,
         ": файл слишком большой"},
    };
    for (const Row& row : rows) {
        const FileError error(row.kind, row.error, row.node, kBuiltPath);
        EXPECT_EQ(std::string(error.what()), std::string(kShownPath) + row.reason) << row.legend;
        EXPECT_EQ(error.path(), kBuiltPath) << "the path itself is kept for the program";
    }
}

}  // namespace

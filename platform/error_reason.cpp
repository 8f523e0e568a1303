#include "platform/error_reason.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

struct Reason {
    int error;
    const char* text;
};

// Only what a read, a save, a lock or a port can meet. Some numbers are not defined
// on every system, and two names may be one number (EAGAIN and EWOULDBLOCK on
// Linux): the first row of a number wins.
constexpr Reason kReasons[] = {
    {ENOENT, "нет такого файла или папки"},
    {ENOTDIR, "часть пути не является папкой"},
    {EISDIR, "это папка, а не файл"},
    {EACCES, "нет прав доступа"},
    {EPERM, "действие не разрешено"},
    {EROFS, "файловая система доступна только для чтения"},
    {ENOSPC, "на диске нет места"},
#ifdef EDQUOT
    {EDQUOT, "исчерпана дисковая квота"},
#endif
    {EFBIG, "файл слишком большой"},
#ifdef EOVERFLOW
    {EOVERFLOW, "файл слишком большой"},
#endif
    {EBUSY, "файл или устройство занято другой программой"},
#ifdef ETXTBSY
    {ETXTBSY, "файл занят"},
#endif
    {EAGAIN, "ресурс временно недоступен"},
    {EMFILE, "открыто слишком много файлов"},
    {ENFILE, "в системе открыто слишком много файлов"},
    {EIO, "ошибка ввода-вывода"},
    {ENAMETOOLONG, "слишком длинное имя"},
    {EMLINK, "слишком много ссылок"},
#ifdef ELOOP
    {ELOOP, "слишком много символических ссылок"},
#endif
    {EEXIST, "файл уже существует"},
    {ENOTEMPTY, "папка не пуста"},
    {EXDEV, "файлы на разных файловых системах"},
    {ENXIO, "нет такого устройства"},
    {ENODEV, "нет такого устройства"},
    {ENOMEM, "недостаточно памяти"},
    {EILSEQ, "недопустимые символы в имени"},
};

}  // namespace

std::string ErrorReason(int error) {
    for (const Reason& reason : kReasons) {
        if (reason.error == error) return reason.text;
    }
    return std::strerror(error);
}

std::string PathText(const std::string& path) {
#ifdef _WIN32
    std::string text = path;
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
#else
    return path;
#endif
}

}  // namespace platform

#include "platform/linux/root_run.h"

#include "platform/follow_links.h"

#include <climits>
#include <deque>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

void PushFrontComponents(const std::string& path, std::deque<std::string>& rest) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (from <= path.size()) {
        const std::size_t slash = path.find('/', from);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > from) parts.push_back(path.substr(from, end - from));
        from = end + 1;
    }
    rest.insert(rest.begin(), parts.begin(), parts.end());
}

bool OpenToOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// A directory on the way: root's, and writable by root alone unless sticky (as
// /tmp is, where each entry is then its owner's alone).
std::optional<ForeignPlace> ForeignDirectory(const std::string& path, const struct stat& st, uid_t user) {
    if (st.st_uid != 0 && st.st_uid != user) return ForeignPlace{path, st.st_uid, false};
    if (OpenToOthers(st) && (st.st_mode & S_ISVTX) == 0) return ForeignPlace{path, 0, true};
    return std::nullopt;
}

std::string UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0')
        return found->pw_name;
    return "с номером " + std::to_string(uid);
}

}  // namespace

std::optional<ForeignPlace> FindForeignPlace(const std::string& settings_path, uid_t user) {
    std::deque<std::string> rest;
    PushFrontComponents(settings_path, rest);
    if (settings_path.empty() || settings_path[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return ForeignPlace{".", 0, true};
        PushFrontComponents(cwd, rest);
    }

    // `done` is the real directory reached so far; everything on the way to it was
    // root's alone.
    std::string done = "/";
    struct stat done_st {};
    if (::lstat("/", &done_st) != 0) return ForeignPlace{"/", 0, true};
    if (auto foreign = ForeignDirectory(done, done_st, user)) return foreign;
    int links = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            done = DirectoryOf(done);
            if (::lstat(done.c_str(), &done_st) != 0) return ForeignPlace{done, 0, true};
            continue;
        }
        const std::string next = JoinPath(done, name);
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) break;  // not there yet: it would be made in `done`
        // In a directory others may write (sticky, or it was refused above), an entry
        // is its owner's to replace.
        if (OpenToOthers(done_st) && st.st_uid != 0 && st.st_uid != user) return ForeignPlace{next, st.st_uid, false};
        if (S_ISLNK(st.st_mode)) {
            // A link in a place root alone controls: root's own, and followed.
            if (++links > kMaxLinks) break;  // the lock's own attempt reports the loop
            std::optional<LinkText> link;
            try {
                link = ReadLink(next);
            } catch (const std::system_error&) {
            }
            if (!link) return ForeignPlace{next, st.st_uid, false};  // changed under the walk, or unreadable
            PushFrontComponents(link->text, rest);
            if (!link->relative) {
                done = "/";
                if (::lstat("/", &done_st) != 0) return ForeignPlace{"/", 0, true};
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode)) break;  // the file itself, or a file where a directory should be
        if (auto foreign = ForeignDirectory(next, st, user)) return foreign;
        done = next;
        done_st = st;
    }
    // The directory that holds the file, where saves make new files: root's alone,
    // sticky or not, or anyone could make the file first.
    if (OpenToOthers(done_st)) return ForeignPlace{done, 0, true};
    return std::nullopt;
}

std::string RootRunRefusalText(const ForeignPlace& place) {
    const std::string start = "Программа запущена от имени root, а ";
    if (place.open_to_others)
        return start + "в папку «" + place.path +
               "» может записывать не только root: с правами root она могла бы записать файлы по ссылкам, "
               "которые подставил другой пользователь.\n"
               "Запустите программу от имени владельца папки или закройте папку для записи другим.";
    const std::string user = UserName(place.owner);
    return start + "«" + place.path + "» принадлежит пользователю " + user +
           ": с правами root она могла бы записать файлы по ссылкам, которые подставил этот пользователь, "
           "а созданные ею файлы остались бы ему недоступны.\nЗапустите программу от имени пользователя " +
           user + ".";
}

std::string RootRunRefusal(const std::string& settings_path) {
    if (::geteuid() != 0) return {};
    const std::optional<ForeignPlace> place = FindForeignPlace(settings_path);
    return place ? RootRunRefusalText(*place) : std::string();
}

}  // namespace platform

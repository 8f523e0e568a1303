/*
 * Moves and removes one symbolic link. PointLink runs CheckLinkPath first, because its closing
 * rename would silently replace a regular file.
 */
#include "tools/ecu_sim/device_link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ecusim {

bool CheckLinkPath(const std::string& link, std::string& error) {
    struct stat st {};
    // lstat examines the link itself; following it would show the device's type and refuse a valid
    // link.
    if (lstat(link.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = link + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISLNK(st.st_mode)) {
        error = link + ": exists and is not a symbolic link; not replacing it";
        return false;
    }
    return true;
}

bool PointLink(const std::string& link, const std::string& target, std::string& error) {
    if (!CheckLinkPath(link, error)) return false;
    const std::string temp = link + ".tmp" + std::to_string(getpid());
    // A leftover under this name, from an earlier process with the same pid, would make symlink
    // fail.
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0) {
        error = temp + ": " + std::strerror(errno);
        return false;
    }
    if (std::rename(temp.c_str(), link.c_str()) != 0) {
        error = link + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void RemoveLink(const std::string& link, const std::string& target) {
    char buffer[4096];
    const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
    // readlink adds no terminating zero, so the text is built from the length n.
    if (n < 0 || std::string(buffer, static_cast<std::size_t>(n)) != target) return;
    unlink(link.c_str());
}

}  // namespace ecusim

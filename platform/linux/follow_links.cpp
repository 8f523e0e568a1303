#include "platform/follow_links.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
constexpr int kMaxLinks = 40;  // as the kernel's own limit for one lookup
}  // namespace

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        if (hops == kMaxLinks) throw std::system_error(ELOOP, std::generic_category(), current);
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), text.data(), text.size());
        if (n < 0) throw std::system_error(errno, std::generic_category(), current);
        // A link that grew between lstat and readlink: read it again on the next round.
        if (static_cast<std::size_t>(n) == text.size()) continue;
        const std::string target(text.data(), static_cast<std::size_t>(n));
        if (target.empty()) throw std::system_error(ENOENT, std::generic_category(), current);
        current = target[0] == '/' ? target : DirectoryOf(current) + "/" + target;
    }
}

}  // namespace platform

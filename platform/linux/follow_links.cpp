/*
 * Splits and joins paths as text, and reads a symbolic link's own target without following it.
 */
#include "platform/follow_links.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    // The root already ends in a slash, so "/" and "a" give "/a", not "//a".
    return directory == "/" ? "/" + name : directory + "/" + name;
}

std::optional<LinkText> ReadLink(const std::string& path) {
    for (;;) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
        // The spare byte reveals truncation: readlink cuts silently, so a completely filled buffer
        // means text may be missing.
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        // Anything that is no link gives nullopt, but a link that cannot be read throws.
        if (n < 0) throw std::system_error(errno, std::generic_category(), path);
        // A link that grew between lstat and readlink: read again. A link's text
        // is never empty.
        if (static_cast<std::size_t>(n) == text.size()) continue;
        LinkText link;
        link.text.assign(text.data(), static_cast<std::size_t>(n));
        link.relative = link.text[0] != '/';
        return link;
    }
}

}  // namespace platform

// Where a chain of symbolic links ends, the same on every system; what one link
// says, and how a path is taken apart and joined, is the system's.

#include "platform/follow_links.h"

#include <cerrno>
#include <system_error>

namespace platform {

std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0;; ++hops) {
        const std::optional<LinkText> link = ReadLink(current);
        if (!link) return current;
        if (hops == kMaxLinks) throw std::system_error(ELOOP, std::generic_category(), current);
        current = link->relative ? JoinPath(DirectoryOf(current), link->text) : link->text;
    }
}

}  // namespace platform

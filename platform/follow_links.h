#pragma once
// Subsystem: the settings file.
// Where a file that may be a symbolic link really is. A settings file is often a
// link from a read-only program folder to a writable partition: a save must
// replace the file the link points to, in that file's own directory, and leave
// the link itself alone.

#include <optional>
#include <string>

namespace platform {

// The most links one lookup follows, as the kernel's own limit.
inline constexpr int kMaxLinks = 40;

// `path` itself when its last component is not a symbolic link (also when it does
// not exist); otherwise the path the chain of links ends at, which need not exist
// yet. A relative link text is taken from the directory of the link. Only the last
// component is followed here; the system resolves the directories on the way when
// the result is used. Throws std::system_error (ELOOP) after kMaxLinks links, and
// for a link that cannot be read. The same on every system (platform/
// follow_links.cpp); what one link says is the system's (ReadLink).
std::string FollowLinks(const std::string& path);

// What one symbolic link says: its text, and whether that is taken from the
// link's directory.
struct LinkText {
    std::string text;
    bool relative = false;
};
// The symbolic link at `path`; nothing when path is no symbolic link or is not
// there. Throws std::system_error for a link that cannot be read.
std::optional<LinkText> ReadLink(const std::string& path);

// The directory part of a path without a trailing separator: "." for a bare
// name, "/" for a file in the root.
std::string DirectoryOf(const std::string& path);

// A directory as DirectoryOf gives it and a name in it, joined with the system's
// separator.
std::string JoinPath(const std::string& directory, const std::string& name);

}  // namespace platform

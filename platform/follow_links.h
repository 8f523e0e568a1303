#pragma once
// Where a file that may be a symbolic link really is. A settings file is often a
// link from a read-only program folder to a writable partition: a save must
// replace the file the link points to, in that file's own directory, and leave
// the link itself alone.

#include <string>

namespace platform {

// `path` itself when its last component is not a symbolic link (also when it does
// not exist); otherwise the path the chain of links ends at, which need not exist
// yet. A relative link text is taken from the directory of the link. Only the last
// component is followed here; the kernel resolves the directories on the way when
// the result is used. Throws std::system_error (ELOOP) after 40 links, and for a
// link that cannot be read.
std::string FollowLinks(const std::string& path);

// The directory part of a path without a trailing separator: "." for a bare
// name, "/" for a file in the root.
std::string DirectoryOf(const std::string& path);

}  // namespace platform

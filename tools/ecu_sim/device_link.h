#pragma once
// The --link symlink: one stable path that always points at the device being
// served, so a client configured with it finds a replugged line under the same
// name. It is replaced atomically (a new symlink beside it, renamed over it), so
// a client never finds the path missing or half made while it is being moved.

#include <string>

namespace ecusim {

// Refuses a path that exists and is not a symlink: it is never overwritten.
bool CheckLinkPath(const std::string& link, std::string& error);
bool PointLink(const std::string& link, const std::string& target, std::string& error);
// Removes the link if it still points at target (someone else's link is left alone).
void RemoveLink(const std::string& link, const std::string& target);

}  // namespace ecusim

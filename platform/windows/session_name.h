#pragma once
// Subsystem: the system layer.
// The names of kernel objects (named mutexes) that belong to the user's session:
// the name in the session's own namespace ("Local\"), which other sessions cannot
// reach. A backslash, which would open another namespace ("Global\"), is replaced,
// so no name leaves it; the name is wide text, so any name (a path among them) keeps
// all its letters. A helper of the Windows side, no contract.

#include <string>

std::wstring SessionObjectName(const std::string& name);

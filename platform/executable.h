#pragma once
// What the system says about the running program itself. Any thread.

#include <string>

namespace platform {

// The path of the running executable (/proc/self/exe); empty when it cannot be told.
std::string ExecutablePath();
// Gives the calling thread a name that the system's tools show (at most 15 bytes
// are kept on Linux); nothing where names are not supported.
void NameThisThread(const char* name);

}  // namespace platform

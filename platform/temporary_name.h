#pragma once
// Subsystem: the settings file.
// The names of a replace's temporary files, the same on every system: the file's
// name, ".tmp-", and kSuffixLength letters or digits drawn at random (the bare
// ".tmp" was the fixed name of earlier versions). platform/atomic_file.cpp.

#include <cstddef>
#include <string>

namespace platform {

inline constexpr char kTempMark[] = ".tmp";
inline constexpr std::size_t kSuffixLength = 6;

// A fresh suffix: from the system's random numbers, or where it has none yet
// (early in a boot) from the clock and a counter, which still differ on every try.
std::string RandomSuffix();

// Fills `bytes` with the system's random numbers without waiting for them; false
// when it has none to give. Each system's own.
bool SystemRandomBytes(unsigned char* bytes, std::size_t count);

}  // namespace platform

#pragma once
// The names of a replace's temporary files, the same on every system: the file's
// name, ".tmp-", and kSuffixLength letters or digits drawn at random (the bare
// ".tmp" was the fixed name of earlier versions). platform/atomic_file.cpp.

#include <cstddef>

namespace platform {

inline constexpr char kTempMark[] = ".tmp";
inline constexpr std::size_t kSuffixLength = 6;

// The letter or digit of a suffix for one random value.
char SuffixLetter(unsigned value);

}  // namespace platform

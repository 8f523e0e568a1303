#pragma once
// Subsystem: the settings file.
// The directory of the running program: vimk.ini and buffer.log live beside it.

#include <string>

namespace lib {

// Directory of the running executable without a trailing separator
// (platform::ExecutableDirectory).
std::string ProgramDirectory();
// The file of this name beside the program: the directory, the system's separator
// (platform::kPathSeparator) and the name.
std::string ProgramFile(const std::string& name);
// Tests point the program's files at a directory of their own; empty restores the real one.
void SetProgramDirectoryForTests(const std::string& dir);

}  // namespace lib

/*
 * Builds paths beside the program from a directory looked up afresh on each call, so a changed
 * override affects later calls only.
 */
#include "lib/program_dir.h"

#include "platform/executable.h"

#include <mutex>

namespace lib {

namespace {
std::mutex override_mutex;
std::string override_dir;
}  // namespace

std::string ProgramDirectory() {
    {
        // Held while the returned copy is made, and released before the platform call.
        std::lock_guard<std::mutex> guard(override_mutex);
        if (!override_dir.empty()) return override_dir;
    }
    return platform::ExecutableDirectory();
}

std::string ProgramFile(const std::string& name) { return ProgramDirectory() + platform::kPathSeparator + name; }

void SetProgramDirectoryForTests(const std::string& dir) {
    std::lock_guard<std::mutex> guard(override_mutex);
    override_dir = dir;
}

}  // namespace lib

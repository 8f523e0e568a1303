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
        std::lock_guard<std::mutex> guard(override_mutex);
        if (!override_dir.empty()) return override_dir;
    }
    const std::string exe = platform::ExecutablePath();
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string() : exe.substr(0, slash);
}

void SetProgramDirectoryForTests(const std::string& dir) {
    std::lock_guard<std::mutex> guard(override_mutex);
    override_dir = dir;
}

}  // namespace lib

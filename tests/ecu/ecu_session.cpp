/*
 * Finds the running simulator through two environment variables, then works purely through files
 * in its folder: fresh directories for a test's output and command lines appended for the
 * simulator to pick up.
 */
#include "tests/ecu/ecu_session.h"

#include <cstdlib>
#include <fstream>

namespace ecurecord {

std::optional<EcuSession> EcuSession::FromEnvironment() {
    const char* port = std::getenv("VIMK_TEST_ECU_PORT");
    const char* folder = std::getenv("VIMK_TEST_ECU_DIR");
    if (port == nullptr || *port == '\0' || folder == nullptr || *folder == '\0') return std::nullopt;
    return EcuSession(port, folder);
}

std::filesystem::path EcuSession::FreshFolder(const std::string& name) const {
    const std::filesystem::path path = folder_ / name;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directories(path, ignored);
    return path;
}

bool EcuSession::Command(const std::string& line) const {
    // Appended whole and flushed at once: the simulator's feed forwards each line as it comes.
    std::ofstream out(folder_ / "commands", std::ios::binary | std::ios::app);
    // Flushing before the state is tested makes the result cover the write itself; binary mode
    // keeps the line end a single '\n' on Windows.
    out << line << '\n' << std::flush;
    return static_cast<bool>(out);
}

}  // namespace ecurecord

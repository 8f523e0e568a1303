/*
 * Wraps one stdio stream that is opened for writing, appended to line by line and closed by the
 * destructor.
 */
#include "tools/ecu_sim/line_file.h"

#include <cerrno>
#include <cstring>

namespace ecusim {

LineFile::~LineFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool LineFile::Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    return true;
}

void LineFile::Append(const std::string& line, const char* what) {
    if (file_ == nullptr) return;
    // The newline is joined on first, so a single write carries the whole line.
    const std::string text = line + "\n";
    const bool ok = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
    // A failure silences only later messages; later lines are still tried.
    if (!ok && !failed_) {
        failed_ = true;
        std::fprintf(stderr, "ecu-sim: %s %s: %s\n", what, path_.c_str(), std::strerror(errno));
    }
}

}  // namespace ecusim

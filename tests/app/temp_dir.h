#pragma once
// A fresh directory for one test, removed with everything in it afterwards;
// the program's files (vimk.ini) are pointed at it while it lives.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#endif

#include "lib/program_dir.h"

class TempDir {
  public:
    TempDir() {
#ifdef _WIN32
        // No mkdtemp: a name of the process and a count, taken once it is made here.
        static int count = 0;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (;;) {
            const std::filesystem::path candidate =
                base / ("vimk-test-" + std::to_string(::_getpid()) + "-" + std::to_string(++count));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate.string();
                break;
            }
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "vimk-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
#endif
        lib::SetProgramDirectoryForTests(path_);
    }
    ~TempDir() {
        lib::SetProgramDirectoryForTests("");
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names in dir that start with name + ".tmp": temporary files of a save of
// name, of any naming, that a save left behind.
inline std::vector<std::string> Leftovers(const std::string& dir, const std::string& name) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
        const std::string entry_name = entry.path().filename().string();
        if (entry_name.rfind(name + ".tmp", 0) == 0) found.push_back(entry_name);
    }
    return found;
}

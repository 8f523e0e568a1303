#pragma once
// A text file written a whole line at a time and flushed after each, so a reader
// never sees half a line and nothing is lost if the simulator is killed. The
// journal and the event log are both written through it.

#include <cstdio>
#include <string>

namespace ecusim {

class LineFile {
public:
    LineFile() = default;
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    ~LineFile();

    // Creates (or empties) the file. False with a message naming it on error.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    // Appends the line and a newline, then flushes; a failed write is reported once
    // on stderr under `what`. Nothing happens while the file is not open.
    void Append(const std::string& line, const char* what);

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

}  // namespace ecusim

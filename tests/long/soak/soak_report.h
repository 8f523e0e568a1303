#pragma once
// The soak's table: one row per figure with its limit and whether it passed, and
// rows that only inform (no limit).

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace soak {

class Report {
public:
    void Check(std::string figure, std::string value, std::string limit, bool pass);
    void Note(std::string figure, std::string value);
    void Section(std::string title);
    bool AllPassed() const;
    int Failures() const;
    void Print(std::FILE* out) const;

private:
    struct Row {
        std::string figure, value, limit;
        std::optional<bool> pass;  // none: information only
        bool section = false;
    };
    std::vector<Row> rows_;
};

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace soak

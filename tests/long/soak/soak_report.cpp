/*
 * Collects rows in the order they are added and prints them as an aligned table with a closing
 * verdict. Print goes through the rows twice, first for the column widths and then for the output,
 * so it belongs after the last row is added.
 */
#include "tests/long/soak/soak_report.h"

#include <algorithm>
#include <cstdarg>

namespace soak {

void Report::Check(std::string figure, std::string value, std::string limit, bool pass) {
    rows_.push_back({std::move(figure), std::move(value), std::move(limit), pass});
}

void Report::Note(std::string figure, std::string value) {
    rows_.push_back({std::move(figure), std::move(value), "", std::nullopt});
}

void Report::Section(std::string title) { rows_.push_back({std::move(title), "", "", std::nullopt, true}); }

int Report::Failures() const {
    // The empty pass of a note or a section does not equal false, so only failed checks count. A
    // report without rows has no failures and passes.
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.pass == false; }));
}

bool Report::AllPassed() const { return Failures() == 0; }

void Report::Print(std::FILE* out) const {
    // Long texts (a box's description, a message) do not widen the columns; their
    // rows simply run on.
    constexpr std::size_t kWidest = 60;
    // The starting widths are the lengths of the header words.
    std::size_t figure = 6, value = 5, limit = 5;
    for (const Row& r : rows_) {
        if (r.section) continue;
        if (r.figure.size() <= kWidest) figure = std::max(figure, r.figure.size());
        if (r.value.size() <= kWidest) value = std::max(value, r.value.size());
        limit = std::max(limit, r.limit.size());
    }
    // The 14 covers three gaps of two, the six letters of "result" and two more.
    const auto line = [&] { std::fprintf(out, "%s\n", std::string(figure + value + limit + 14, '-').c_str()); };
    line();
    std::fprintf(out, "%-*s  %*s  %-*s  %s\n", int(figure), "figure", int(value), "value", int(limit), "limit",
                 "result");
    for (const Row& r : rows_) {
        if (r.section) {
            line();
            std::fprintf(out, "%s\n", r.figure.c_str());
            continue;
        }
        // !r.pass asks whether there is no verdict; *r.pass reads the verdict itself.
        const char* result = !r.pass ? "" : *r.pass ? "pass" : "FAIL";
        std::fprintf(out, "%-*s  %*s  %-*s  %s\n", int(figure), r.figure.c_str(), int(value), r.value.c_str(),
                     int(limit), r.limit.c_str(), result);
    }
    line();
    std::fprintf(out, "%s: %d of the checks failed\n", AllPassed() ? "PASS" : "FAIL", Failures());
}

std::string Format(const char* format, ...) {
    // Longer text is cut to 511 characters and the closing zero.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

}  // namespace soak

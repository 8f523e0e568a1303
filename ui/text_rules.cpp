// FixedText rounds once, from the exact decimal expansion of the double, to the
// requested decimals but to no more than six significant digits, halves away from
// zero. Rounding from the exact expansion keeps ties such as 2.25 exact, where
// printf's own rounding would pick the even digit. The expansion comes from
// std::to_chars, which never looks at the process's locale: printf would write the
// C library's numeric decimal point, a comma once a Russian locale is in force.

#include "ui/text_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPrecision = 6;

// Adds one to the decimal digit string at its last position; true when it carried out.
bool IncrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    return true;
}

}  // namespace

std::string FixedText(double value, int decimals, char decimal_sep) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (decimals < 0) decimals = 0;
    if (decimals > 18) decimals = 18;

    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);

    // Enough digits that the ones that decide the rounding are exact.
    // DBL_MAX has 309 integer digits; with the point and 48 places it fits.
    char buffer[400];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, decimals + 30);
    const std::string text(buffer, written.ptr);
    const std::size_t point = text.find('.');
    std::string int_digits = text.substr(0, point);
    const std::string frac_digits = point == std::string::npos ? "" : text.substr(point + 1);

    const int k = int_digits == "0" ? 0 : static_cast<int>(int_digits.size());
    const int places = std::min(decimals, kPrecision - k);

    // Digits kept: the integer digits and `places` fraction digits (or fewer
    // integer digits when places is negative); the rest decides the rounding.
    std::string all = int_digits + frac_digits;
    const int keep = static_cast<int>(int_digits.size()) + places;
    std::string kept = all.substr(0, static_cast<std::size_t>(std::max(keep, 0)));
    const char next = keep >= 0 && keep < static_cast<int>(all.size()) ? all[keep] : '0';
    int int_len = static_cast<int>(int_digits.size());
    if (next >= '5') {
        if (kept.empty() || IncrementDigits(kept)) {
            kept.insert(kept.begin(), '1');
            ++int_len;
        }
    }
    // Put back the zeros of integer positions that were rounded away.
    while (static_cast<int>(kept.size()) < int_len) kept.push_back('0');

    std::string int_part = kept.substr(0, static_cast<std::size_t>(int_len));
    std::string frac_part = kept.substr(static_cast<std::size_t>(int_len));
    const std::size_t first = int_part.find_first_not_of('0');
    int_part = first == std::string::npos ? "0" : int_part.substr(first);

    const bool is_zero = int_part == "0" && frac_part.find_first_not_of('0') == std::string::npos;
    std::string out = negative && !is_zero ? "-" : "";

    if (int_part.size() > static_cast<std::size_t>(kPrecision)) {
        std::string mantissa = int_part.substr(0, kPrecision);
        while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
        out += mantissa[0];
        if (mantissa.size() > 1) {
            out += decimal_sep;
            out += mantissa.substr(1);
        }
        out += 'E';
        out += std::to_string(int_part.size() - 1);
        return out;
    }

    while (static_cast<int>(frac_part.size()) < decimals) frac_part.push_back('0');
    out += int_part;
    if (decimals > 0) {
        out += decimal_sep;
        out += frac_part.substr(0, static_cast<std::size_t>(decimals));
    }
    return out;
}

std::string HoursText(double hours, char time_sep) {
    constexpr long long kMsPerDay = 86400000LL;
    long long ms = 0;
    if (std::isfinite(hours)) {
        const double total_ms = std::fabs(hours / 24 * static_cast<double>(kMsPerDay));
        ms = total_ms < 9.0e18 ? std::llround(total_ms) % kMsPerDay : 0;
    }
    const long long seconds = ms / 1000;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02lld%c%02lld%c%02lld", seconds / 3600, time_sep,
                  seconds / 60 % 60, time_sep, seconds % 60);
    return buffer;
}

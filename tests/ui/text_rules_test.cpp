/*
 * Pins down, with tables of inputs and expected strings, how numbers and durations become text.
 * FixedText rounds to the decimals asked for, keeps at most six significant digits, pads with
 * zeros and turns to an exponent from one million; HoursText gives a clock time that starts again
 * after 24 hours. Both take their separator as an argument, and one test swaps the global C++
 * locale to show that it stays out of the result.
 */
#include "ui/text_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <locale>
#include <string>

namespace {
std::string Comma(std::string s) {
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}
}  // namespace

// 1234.5678 to three decimals is 1234.568, six digits leave 1234.57, and padding gives 1234.570.
// Halves go away from zero (-2.25 gives -2.3), and a zero result loses its minus sign.
TEST(FixedText, ExamplesUnderBothSeparators) {
    struct Row {
        double value;
        int decimals;
        const char* text;  // with a point
    } rows[] = {
        {2.5, 3, "2.500"},
        {1234.5678, 3, "1234.570"},
        {0.04, 1, "0.0"},
        {-0.04, 1, "0.0"},
        {-0.0, 1, "0.0"},
        {2.25, 1, "2.3"},
        {-2.25, 1, "-2.3"},
        {2950, 1, "2950.0"},
        {850, 1, "850.0"},
        {123456.7, 1, "123457.0"},
        {999999.4, 1, "999999.0"},
        {999999.5, 1, "1E6"},
        {1234567.8, 1, "1.23457E6"},
        {1000000, 1, "1E6"},
        {1234567, 1, "1.23457E6"},
        {1200000, 3, "1.2E6"},
        {-1234567.8, 1, "-1.23457E6"},
        {33, 2, "33.00"},
        {0.0234666, 2, "0.02"},
        {0.005, 2, "0.01"},
        {-125, 1, "-125.0"},
        {99.95, 1, "100.0"},
        {65.28, 3, "65.280"},
        {12345.678, 3, "12345.700"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FixedText(row.value, row.decimals, '.'), row.text) << row.value;
        EXPECT_EQ(FixedText(row.value, row.decimals, ','), Comma(row.text)) << row.value;
    }
}

TEST(FixedText, NotANumber) {
    EXPECT_EQ(FixedText(std::numeric_limits<double>::quiet_NaN(), 1, '.'), "NAN");
    EXPECT_EQ(FixedText(std::numeric_limits<double>::infinity(), 1, '.'), "INF");
    EXPECT_EQ(FixedText(1e300, 1, '.'), "1E300");
}

// The C library's locale is the run's own (a Russian one in its run); the C++ global
// locale here writes a comma and groups thousands, as a Russian one does. Neither may
// reach the texts: only the separator passed in does.
TEST(FixedText, TheProcessLocalesPlayNoPart) {
    struct RussianNumbers : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return ' '; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The new locale owns the facet and deletes it with its last copy. The previous locale is kept
    // because the setting is process-wide and would otherwise reach later tests.
    const std::locale before = std::locale::global(std::locale(std::locale::classic(), new RussianNumbers));
    struct Row {
        double value;
        int decimals;
        const char* point;
        const char* comma;
    } rows[] = {
        {4.096, 3, "4.096", "4,096"},
        {3000, 1, "3000.0", "3000,0"},
        {-50, 1, "-50.0", "-50,0"},
        {1234567.8, 1, "1.23457E6", "1,23457E6"},
        {std::numeric_limits<double>::max(), 3, "1.79769E308", "1,79769E308"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FixedText(row.value, row.decimals, '.'), row.point);
        EXPECT_EQ(FixedText(row.value, row.decimals, ','), row.comma);
    }
    // 30000 hours are 1250 whole days, so only the half hour is left.
    EXPECT_EQ(HoursText(30000.5, ':'), "00:30:00");
    std::locale::global(before);
}

// 1.9 s is cut to 1 s, yet 59.9996 s carries to midnight: a finer rounding comes before the cut to
// whole seconds.
TEST(HoursText, Examples) {
    struct Row {
        double hours;
        const char* text;
    } rows[] = {
        {0, "00:00:00"},
        {25.5, "01:30:00"},
        {1.9 / 3600, "00:00:01"},
        {100, "04:00:00"},
        {23 + 59.0 / 60 + 59.9996 / 3600, "00:00:00"},  // rounds to the next whole day
        {1.0 / 3600, "00:00:01"},
        {12 + 34.0 / 60 + 56.0 / 3600, "12:34:56"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(HoursText(row.hours, ':'), row.text) << row.hours;
    }
    EXPECT_EQ(HoursText(25.5, '.'), "01.30.00");
}

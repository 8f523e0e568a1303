#pragma once
// A test program asked to run in a locale (VIMK_TEST_LOCALE, the name given to LANG
// and LC_ALL, and VIMK_TEST_DECIMAL_POINT, the decimal point that locale writes) must
// really run in it: a locale the C library cannot load falls back to C without a word,
// and a test that then passes proves nothing. Linked into such a program, the checks
// fail the whole run at its start when the locale is not in force.

#include <optional>
#include <string>

namespace testsupport {

struct RequestedLocale {
    std::string name;    // "ru_RU.UTF-8"
    char decimal_point;  // ','
};

// The locale the run was asked for; none when the run was not asked for one.
std::optional<RequestedLocale> RequestedLocaleOfRun();

// Puts the C library's locale in force from the environment, as the toolkit does at
// start, and says why the requested one is not in force; empty when it is.
std::string CLibraryLocaleMismatch(const RequestedLocale& requested);

}  // namespace testsupport

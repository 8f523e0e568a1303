/*
 * Fails a test run at its start when the C library is not in the locale that the environment asks
 * for. The check registers itself during static initialization, so linking this code in is enough.
 * Its SetUp reads the request and reports what CLibraryLocaleMismatch finds; without
 * VIMK_TEST_LOCALE it does nothing.
 */
#include "tests/support/requested_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace testsupport {

std::optional<RequestedLocale> RequestedLocaleOfRun() {
    const char* name = std::getenv("VIMK_TEST_LOCALE");
    if (name == nullptr) return std::nullopt;
    // A missing, empty or multi-byte point becomes '?', which CLibraryLocaleMismatch rejects.
    const char* point = std::getenv("VIMK_TEST_DECIMAL_POINT");
    // A run that names a locale but no single decimal point is set up wrongly.
    return RequestedLocale{name, point != nullptr && std::strlen(point) == 1 ? point[0] : '?'};
}

std::string CLibraryLocaleMismatch(const RequestedLocale& requested) {
    if (requested.name.empty() || requested.decimal_point == '?')
        return "VIMK_TEST_LOCALE and VIMK_TEST_DECIMAL_POINT name no locale and decimal point";
    const char* in_force = std::setlocale(LC_ALL, "");
    if (in_force == nullptr)
        return "the C library cannot load the locale of the environment (LOCPATH, LANG, LC_ALL)";
    std::string why;
    // When the categories differ, setlocale returns a combined string, so a single overridden LC_
    // variable also counts as a mismatch.
    if (requested.name != in_force) why += "the C library's locale is " + std::string(in_force) + "; ";
    const std::string point = std::localeconv()->decimal_point;
    if (point != std::string(1, requested.decimal_point))
        why += "the C library's decimal point is \"" + point + "\"; ";
    return why;
}

}  // namespace testsupport

namespace {

class CLibraryLocaleCheck : public ::testing::Environment {
public:
    void SetUp() override {
        const auto requested = testsupport::RequestedLocaleOfRun();
        if (!requested) return;
        const std::string why = testsupport::CLibraryLocaleMismatch(*requested);
        if (!why.empty()) FAIL() << "not running in " << requested->name << ": " << why;
    }
};

// GoogleTest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new CLibraryLocaleCheck);

}  // namespace

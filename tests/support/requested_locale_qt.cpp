// The toolkit's side of a requested locale: QLocale::system(), which Qt reads from
// LC_ALL, LC_NUMERIC and LANG by itself, and the decimal separator the program takes
// from it.

#include "tests/support/requested_locale.h"
#include "shell/qt/regional_separators.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

class ToolkitLocaleCheck : public ::testing::Environment {
public:
    void SetUp() override {
        const auto requested = testsupport::RequestedLocaleOfRun();
        if (!requested) return;
        const QString point(QLatin1Char(requested->decimal_point));
        const QLocale system = QLocale::system();
        if (system.decimalPoint() != point)
            FAIL() << "not running in " << requested->name << ": Qt's system locale is "
                   << system.name().toStdString() << " with the decimal point \""
                   << system.decimalPoint().toStdString() << "\"";
        if (SystemSeparators().decimal != requested->decimal_point)
            FAIL() << "not running in " << requested->name << ": the program takes \""
                   << SystemSeparators().decimal << "\" for its decimal separator";
    }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new ToolkitLocaleCheck);

}  // namespace

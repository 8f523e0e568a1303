/*
 * Checks, through Qt's own locale data, which decimal and time separators SeparatorsOf picks for a
 * locale, including the locales where it falls back to a point or a colon.
 */
#include "shell/qt/regional_separators.h"

#include <QLocale>

#include <gtest/gtest.h>

TEST(SeparatorsOf, LocalesAndTheirFallbacks) {
    struct Row {
        const char* locale;
        char decimal;
        char time;
        const char* legend;
    } rows[] = {
        {"C", '.', ':', "the plain locale"},
        {"en_US", '.', ':', "English: point, colon before the AM/PM field"},
        {"ru_RU", ',', ':', "Russian: comma and colon"},
        {"de_DE", ',', ':', "German"},
        {"fi_FI", ',', '.', "Finnish writes the time with a point"},
        {"fr_CA", ',', ':', "a quoted letter between the fields is no separator: colon"},
        {"ar_EG", '.', ':', "Arabic decimal mark is not an 8-bit character: point"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        const QLocale locale(QString::fromLatin1(row.locale));
        const FormSeparators seps = SeparatorsOf(locale);
        // On failure the message shows Qt's raw decimal text, and below its short time format, so
        // changed locale data can be told from a changed rule.
        EXPECT_EQ(seps.decimal, row.decimal) << locale.decimalPoint().toStdString();
        EXPECT_EQ(seps.time, row.time) << locale.timeFormat(QLocale::ShortFormat).toStdString();
    }
}

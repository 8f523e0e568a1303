#include "shell/qt/regional_separators.h"

#include <QLocale>
#include <QString>

namespace {

// The single printable ASCII character of text, or fallback.
char AsciiChar(const QString& text, char fallback) {
    if (text.size() != 1) return fallback;
    const char16_t c = text.at(0).unicode();
    return c > 0x20 && c < 0x7F ? static_cast<char>(c) : fallback;
}

// The first character of a time format that is neither a field letter, a blank nor
// quoted literal text: the character written between hours and minutes.
QString TimeSeparatorOf(const QString& format) {
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && !c.isLetter() && !c.isSpace()) {
            return QString(c);
        }
    }
    return QString();
}

}  // namespace

RegionalSeparators SeparatorsOf(const QLocale& locale) {
    return RegionalSeparators{
        AsciiChar(locale.decimalPoint(), '.'),
        AsciiChar(TimeSeparatorOf(locale.timeFormat(QLocale::ShortFormat)), ':'),
    };
}

RegionalSeparators SystemSeparators() { return SeparatorsOf(QLocale::system()); }

#include "shell/qt/regional_separators.h"

#include <QLocale>
#include <QString>

namespace {

// The separator text stands for when it is one character, or fallback.
char AsciiChar(const QString& text, char fallback) {
    return text.size() == 1 ? SeparatorOrFallback(text.at(0).unicode(), fallback) : fallback;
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

FormSeparators SeparatorsOf(const QLocale& locale) {
    return FormSeparators{
        AsciiChar(locale.decimalPoint(), '.'),
        AsciiChar(TimeSeparatorOf(locale.timeFormat(QLocale::ShortFormat)), ':'),
    };
}

FormSeparators SystemSeparators() { return SeparatorsOf(QLocale::system()); }

#include "shell/win32/locale_separators.h"

#include <windows.h>

namespace {

// The separator the setting stands for when it is one character, or fallback.
char LocaleChar(LCTYPE type, char fallback) {
    wchar_t text[8]{};
    const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, 8);
    if (length != 2) return fallback;  // one character and the terminator
    return SeparatorOrFallback(text[0], fallback);
}

}  // namespace

FormSeparators UserSeparators() { return {LocaleChar(LOCALE_SDECIMAL, '.'), LocaleChar(LOCALE_STIME, ':')}; }

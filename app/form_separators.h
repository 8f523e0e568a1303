// Subsystem: the main window.
#pragma once
// The user's decimal and time separators, read from the regional settings once at
// start by the window and passed to the text rules. Each is a single printable ASCII
// character, because the texts built with it are kept as 8-bit strings: a setting
// that is not falls back to '.' or ':'.

struct FormSeparators {
    char decimal = '.';
    char time = ':';
};

// The separator to use for a setting that is the single character c: c when it is
// printable ASCII, fallback otherwise.
constexpr char SeparatorOrFallback(char32_t c, char fallback) {
    return c > 0x20 && c < 0x7F ? static_cast<char>(c) : fallback;
}

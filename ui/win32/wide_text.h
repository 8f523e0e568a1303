#pragma once
// Texts between the program's UTF-8 strings and the system's wide-character
// functions.

#include <string>

// UTF-8 to UTF-16. A text that is not valid UTF-8 (a system message in the ANSI
// code page) is read in that code page instead, so nothing is lost.
std::wstring WideText(const std::string& text);
// UTF-16 to UTF-8.
std::string Utf8Text(const std::wstring& text);

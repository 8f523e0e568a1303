#pragma once
// Subsystem: the system layer.
// Texts between the program's strings and the system's wide-character functions.
// Every path and every text the program holds is UTF-8, on Windows too; each call
// of the system takes it as wide text made here, and what the system gives back
// (the program's own path) comes back here to UTF-8. So a message that joins a
// Russian text and a path is in one encoding from the start.

#include <string>

// UTF-8 to UTF-16. A text that is not valid UTF-8 (a system message, or a value a
// user wrote into a file in the ANSI code page) is read in that code page instead,
// so nothing is lost.
std::wstring WideText(const std::string& text);
// UTF-16 to UTF-8.
std::string Utf8Text(const std::wstring& text);

#pragma once
// Subsystem: the main window.
// The user's decimal and time separators, read from the locale once at start and then
// passed to the text rules.

#include "app/form_separators.h"

class QLocale;

// The separators of the user's locale (QLocale::system()).
FormSeparators SystemSeparators();

// The separators of a given locale. The decimal separator is the locale's decimal point;
// the time separator is the first separator character of its short time format, ':' if
// it has none. A separator that is not a single printable ASCII character falls back to
// '.' or ':' (SeparatorOrFallback).
FormSeparators SeparatorsOf(const QLocale& locale);

#pragma once
// Subsystem: the main window.
// The user's decimal and time separators from the regional settings, read once at start.

#include "app/form_separators.h"

FormSeparators UserSeparators();

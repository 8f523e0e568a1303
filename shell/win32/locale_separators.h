#pragma once
// The user's decimal and time separators from the regional settings, read once at start.

#include "app/main_form.h"

FormSeparators UserSeparators();

// The separators' rule, as both windows apply it to the regional settings: a
// setting's character is used only when it is printable ASCII, since the texts built
// with it are kept as 8-bit strings.

#include "app/form_separators.h"

#include <gtest/gtest.h>

TEST(SeparatorOrFallback, PrintableAsciiOnly) {
    struct Row {
        char32_t setting;
        char fallback;
        char used;
        const char* legend;
    } rows[] = {
        {U',', '.', ',', "the Russian decimal comma"},
        {U'.', ':', '.', "the Finnish time point"},
        {U'!', '.', '!', "the first printable character"},
        {U'~', '.', '~', "the last printable character"},
        {U' ', '.', '.', "a blank separates nothing visibly"},
        {U'\u007F', ':', ':', "DEL"},
        {U'\t', '.', '.', "a control character"},
        {U'\u00A0', '.', '.', "a no-break space: no 8-bit character of ours"},
        {U'\u066B', '.', '.', "the Arabic decimal mark"},
        {U'\u2236', ':', ':', "a ratio sign in place of the colon"},
        {U'\U0001F600', ':', ':', "beyond the 16-bit range"},
        {U'\u012C', '.', '.', "a character whose low byte is the comma"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(SeparatorOrFallback(row.setting, row.fallback), row.used);
    }
}

TEST(FormSeparators, DefaultsAreThePointAndTheColon) {
    const FormSeparators separators;
    EXPECT_EQ(separators.decimal, '.');
    EXPECT_EQ(separators.time, ':');
}

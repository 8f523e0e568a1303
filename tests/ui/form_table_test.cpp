// The form table on its own: a tree every toolkit can build in one pass, the lookup
// by name, the inheritance of colours and fonts, the shared look of the readouts,
// and aligned places that agree with the sizes of their parents.

#include "ui/form_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

// Readable failures: fonts with their size and their colour as #RRGGBB.
void PrintTo(const FormFont& f, std::ostream* os) {
    // Room for '#', six hex digits and the terminating zero; each colour part is one byte and
    // never needs more than two digits. GoogleTest finds PrintTo through the namespace of
    // FormFont, so it has to stay outside the unnamed namespace.
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", RedOf(f.colour), GreenOf(f.colour), BlueOf(f.colour));
    *os << '"' << f.name << "\" " << f.pixels << " px" << (f.bold ? " bold " : " ") << colour;
}

namespace {

// Throws instead of asserting: GoogleTest's fatal assertions need a function returning void, and a
// reference has no null to return. The exception fails the running test with the missing name in
// its message.
const FormComponent& Component(std::string_view name) {
    const FormComponent* c = FindFormComponent(name);
    if (c == nullptr) throw std::runtime_error("no component " + std::string(name));
    return *c;
}

// A ReadoutPanel is not among these kinds, so a table entry placed inside a readout fails the tree
// test.
bool IsContainer(FormKind kind) {
    return kind == FormKind::Form || kind == FormKind::Panel || kind == FormKind::PageControl ||
           kind == FormKind::TabSheet;
}

TEST(FormTable, ATreeInBuildOrder) {
    const auto table = FormComponents();
    // Fatal, because front() on an empty table is undefined.
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.front().kind, FormKind::Form);
    EXPECT_STREQ(table.front().parent, "");

    // Names met so far in table order. A toolkit building in one pass can attach a component only
    // to a parent it has already made, so the parent's name must be in here by then.
    std::set<std::string_view> earlier;
    for (const FormComponent& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(std::string_view(c.name), "");
        EXPECT_TRUE(earlier.insert(c.name).second) << "name used twice";
        // The root is recognised by its address and skips the parent checks, as its parent is the
        // empty string.
        if (&c == &table.front()) continue;
        EXPECT_NE(c.kind, FormKind::Form) << "a second form";
        // Fatal, so that Component below is not asked for an unknown parent and does not throw.
        ASSERT_TRUE(earlier.count(c.parent)) << "parent " << c.parent << " not before it";
        const FormKind parent_kind = Component(c.parent).kind;
        EXPECT_TRUE(IsContainer(parent_kind)) << "inside a component that holds none";
        // Pages and only pages go into a page control.
        EXPECT_EQ(c.kind == FormKind::TabSheet, parent_kind == FormKind::PageControl);
        if (c.kind == FormKind::Timer) {
            EXPECT_EQ(parent_kind, FormKind::Form);
        }
    }
}

TEST(FormTable, FindsByExactName) {
    struct Row {
        const char* name;
        bool found;
        const char* legend;
    } rows[] = {
        {"pnlRPM", true, "a readout"},
        {"VIMK_MainForm", true, "the form itself"},
        {"Timer1", true, "the last one"},
        {"pnlrpm", false, "names are case-sensitive"},
        {"pnl", false, "a prefix is no name"},
        {"pnlRPM ", false, "nor a name with a blank"},
        {"", false, "the form's empty parent names nothing"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        const FormComponent* c = FindFormComponent(row.name);
        // Fatal when the outcome differs from the row; the name is read only after a null check,
        // since misses are expected results here.
        ASSERT_EQ(c != nullptr, row.found);
        if (c != nullptr) {
            EXPECT_STREQ(c->name, row.name);
        }
    }
    // Compares addresses: the lookup must hand out the table's own entry, not a copy or another
    // entry with an equal name.
    for (const FormComponent& c : FormComponents()) EXPECT_EQ(FindFormComponent(c.name), &c);
}

TEST(FormTable, ColoursAndFontsInherited) {
    // The font expected wherever neither the component nor a nearer ancestor sets one. The rows
    // mix inherited and own values, as Edit1 does with its own colour and the window's font, so
    // the two must be resolved separately.
    const FormFont window{"Arial Narrow", 22, false, clYellow};
    struct Row {
        const char* name;
        TColor colour;
        FormFont font;
        const char* legend;
    } rows[] = {
        {"VIMK_MainForm", clBlack, window, "the form's own"},
        {"Label4", clBlack, window, "through the page and the page control from Panel1"},
        {"TabSheet3", clBlack, window, "a page shows the panel's black"},
        {"pnlRPM", cl3DDkShadow, {"Arial", 29, true, clLime}, "a readout's own"},
        {"Edit1", cl3DDkShadow, window, "a field's own ground, the window's font"},
        {"lblStatus", clBlack, {"Arial Narrow", 17, false, clYellow}, "its own font on the bar"},
        {"Button2", clBlack, window, "a button on the bar"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        const FormComponent& c = Component(row.name);
        EXPECT_EQ(ResolvedColour(c), row.colour);
        EXPECT_EQ(ResolvedFont(c), row.font);
    }
}

TEST(FormTable, ElevenReadoutsOfOneLook) {
    const std::set<std::string_view> readouts = {
        "pnlInj", "pnlInjHour", "pnlTime",    "pnlRPM",      "pnlSpeed",       "pnlCur",
        "pnlVolFull", "pnlTrip", "pnlAvSpeed", "pnlFullComp", "pnlPrevFullComp"};
    // The look differs in one respect only: these three have lime text, the others yellow.
    const std::set<std::string_view> lime = {"pnlRPM", "pnlSpeed", "pnlCur"};
    std::set<std::string_view> seen;
    for (const FormComponent& c : FormComponents()) {
        if (c.kind != FormKind::ReadoutPanel) continue;
        SCOPED_TRACE(c.name);
        seen.insert(c.name);
        EXPECT_STREQ(c.parent, "TabSheet1");
        EXPECT_EQ(c.place.width, 220);
        EXPECT_EQ(c.place.height, 50);
        EXPECT_EQ(c.bevels.outer, FormBevel::Raised);
        EXPECT_EQ(c.bevels.inner, FormBevel::Lowered);
        EXPECT_EQ(c.bevels.width, 2);
        EXPECT_EQ(c.colour, cl3DDkShadow);
        EXPECT_EQ(c.alignment, FormTextAlign::Centre);
        const FormFont font{"Arial", 29, true, lime.count(c.name) ? clLime : clYellow};
        EXPECT_EQ(c.font, font);
    }
    // Comparing whole sets reports a readout that is missing as well as one too many, which the
    // checks inside the loop cannot notice.
    EXPECT_EQ(seen, readouts);
}

// An aligned component's place in the table is the one its parent's alignment gives
// it at the design size: the aligned children of a parent stack from its top, each as
// wide as the parent, and together as high.
TEST(FormTable, AlignedPlacesFillTheirParents) {
    std::set<std::string_view> parents;
    for (const FormComponent& c : FormComponents())
        if (c.align != FormAlign::None) parents.insert(c.parent);
    // Pins which parents have aligned children; without it the loop below would pass without
    // checking anything if the alignments vanished from the table.
    EXPECT_EQ(parents, (std::set<std::string_view>{"VIMK_MainForm", "Panel1"}));
    for (std::string_view parent_name : parents) {
        SCOPED_TRACE(std::string(parent_name));
        const FormPlace& parent = Component(parent_name).place;
        // The top edge expected for the next child. Children 40 and 60 high, for instance, must
        // lie at 0 and 40 in a parent 100 high.
        int top = 0;
        for (const FormComponent& c : FormComponents()) {
            // The table order is also the stacking order, so swapping two aligned siblings without
            // changing their places fails here.
            if (c.align == FormAlign::None || c.parent != parent_name) continue;
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.place.left, 0);
            EXPECT_EQ(c.place.top, top);
            EXPECT_EQ(c.place.width, parent.width);
            EXPECT_GT(c.place.height, 0);
            top += c.place.height;
        }
        EXPECT_EQ(top, parent.height);
    }
}

}  // namespace

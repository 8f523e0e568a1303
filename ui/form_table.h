#pragma once
// Subsystem: the main window.
// The main window's components as one table, in the manner of a form resource: for
// each component its kind, its parent, its fixed pixel place and its look. The
// window of each toolkit is built from this table; nothing here knows a toolkit.
//
// Colours and fonts follow the resource's inheritance: a component without a colour
// of its own shows its parent's, one without a font of its own writes in its
// parent's. Places are in pixels, relative to the parent's client area (for a
// readout page, the page below the tab buttons).

#include "ui/colour.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct FormFont {
    const char* name = "";
    int pixels = 0;  // character height
    bool bold = false;
    TColor colour = clBlack;
    friend constexpr bool operator==(const FormFont& a, const FormFont& b) {
        return std::string_view(a.name) == b.name && a.pixels == b.pixels && a.bold == b.bold &&
               a.colour == b.colour;
    }
};

enum class FormKind {
    Form,          // the window itself; its place is the client area
    Panel,         // a container with an optional outer bevel
    PageControl,   // pages chosen by tab buttons
    TabSheet,      // one page of a page control, in tab order
    ReadoutPanel,  // a caption between a raised outer and a lowered inner bevel
    Label,         // a plain transparent caption
    Edit,          // a one-line text field
    Memo,          // a text field of several lines
    Button,
    Timer,         // not visible
};

// How a component is placed by its parent. Aligned components stack from the top
// in table order; a client one takes the height the others leave, a bottom one
// keeps its own height. Either spans the parent's full width, whatever the window's size.
enum class FormAlign { None, Client, Bottom };

enum class FormTextAlign { Left, Centre };

enum class FormBevel { None, Raised, Lowered };

struct FormBevels {
    FormBevel outer = FormBevel::None;
    FormBevel inner = FormBevel::None;
    int width = 1;  // px of each bevel
};

struct FormPlace {
    int left = 0;
    int top = 0;
    // px; 0 for a label: as wide or as high as its text. An aligned component is
    // placed by its parent; its place here is the one it gets at the design size.
    int width = 0;
    int height = 0;
};

struct FormComponent {
    const char* name = "";
    FormKind kind = FormKind::Label;
    const char* parent = "";  // "" only for the form
    FormPlace place{};
    FormAlign align = FormAlign::None;
    std::optional<TColor> colour{};  // the background; none: the parent's shows
    std::optional<FormFont> font{};   // none: the parent's
    // The caption, a field's text, a tab's caption; a memo's lines joined by '\n'.
    const char* text = "";
    FormTextAlign alignment = FormTextAlign::Left;
    FormBevels bevels{};
    bool visible = true;
    bool enabled = true;
    bool tab_visible = true;  // a tab sheet's tab button
    int interval_ms = 0;      // a timer's
};

// Every component, the form first, each parent before its children, siblings in
// the resource's order.
std::span<const FormComponent> FormComponents();

// The component of that name (names are case-sensitive), or nullptr.
const FormComponent* FindFormComponent(std::string_view name);

// The colour a component shows behind its content and the font it writes in,
// its own or inherited from the nearest parent that has one (the form has both).
TColor ResolvedColour(const FormComponent& component);
FormFont ResolvedFont(const FormComponent& component);

/*
 * Describes the main window as one constant array and answers questions about it. Parents are
 * stored by name, so ResolvedColour and ResolvedFont start at a component and climb with
 * FindFormComponent until a row supplies the value. The climb ends at the form, whose parent is
 * "", a name that no row carries. Pointers and spans handed out refer to the array itself, so they
 * stay valid for the whole run.
 */
#include "ui/form_table.h"

namespace {


// The window's font, inherited by every component that does not set its own.
constexpr FormFont kWindowFont{"Arial Narrow", 22, false, clYellow};
// The readouts' font, in their two text colours.
constexpr FormFont kReadoutYellow{"Arial", 29, true, clYellow};
constexpr FormFont kReadoutLime{"Arial", 29, true, clLime};
// The two bevels take 2 + 2 px from each side, so a 220 x 50 readout keeps 212 x 42 for its text.
constexpr FormBevels kReadoutBevels{FormBevel::Raised, FormBevel::Lowered, 2};

// These names link children to their parents. The rows of the two tab sheets spell theirs out
// again as literals, so a change to kReadouts or kSettings must be made there too; otherwise the
// climb from their children finds no parent and stops short of the form.
constexpr const char* kWindow = "VIMK_MainForm";
constexpr const char* kReadouts = "TabSheet1";
constexpr const char* kSettings = "TabSheet2";
constexpr const char* kBar = "Panel2";

constexpr FormComponent Readout(const char* name, int left, int top, const FormFont& font,
                                const char* caption) {
    // All readouts share one size, so a column needs only its left edge: 13 + 220 = 233 leaves 45
    // px before the next column at 278.
    return {.name = name,
            .kind = FormKind::ReadoutPanel,
            .parent = kReadouts,
            .place = {left, top, 220, 50},
            .colour = cl3DDkShadow,
            .font = font,
            .text = caption,
            .alignment = FormTextAlign::Centre,
            .bevels = kReadoutBevels};
}

// A label sized to its text.
constexpr FormComponent Caption(const char* name, const char* parent, int left, int top,
                                const char* caption, bool visible = true) {
    // Colour and font stay unset, so both are inherited. The readout captions stand 27 px above
    // their panels, as Label5 does at 100 - 73 = 27.
    return {.name = name,
            .kind = FormKind::Label,
            .parent = parent,
            .place = {left, top},
            .text = caption,
            .visible = visible};
}

// A field of the settings page, never shown.
constexpr FormComponent SettingsEdit(const char* name, int top, const char* text) {
    // The fields end at 8 + 121 = 129, just left of their captions at 136. With no font set, the
    // text takes the window's yellow.
    return {.name = name,
            .kind = FormKind::Edit,
            .parent = kSettings,
            .place = {8, top, 121, 32},
            .colour = cl3DDkShadow,
            .text = text,
            .visible = false};
}

// The aligned places must add up at the design size: 344 px for Panel1 and 61 for the bar give the
// form's 405.
constexpr FormComponent kComponents[] = {
    // The stored place 158, 144 gives way to the centre of the screen; the size is
    // the client area's.
    {.name = kWindow,
     .kind = FormKind::Form,
     .place = {158, 144, 794, 405},
     .colour = clBlack,
     .font = kWindowFont,
     .text = "Caption"},
    {.name = "Panel1",
     .kind = FormKind::Panel,
     .parent = kWindow,
     .place = {0, 0, 794, 344},
     .align = FormAlign::Client,
     .colour = clBlack},
    {.name = "PageControl1",
     .kind = FormKind::PageControl,
     .parent = "Panel1",
     .place = {0, 0, 794, 344},
     .align = FormAlign::Client},
    {.name = "TabSheet1", .kind = FormKind::TabSheet, .parent = "PageControl1", .text = "Текущие"},
    {.name = "TabSheet2",
     .kind = FormKind::TabSheet,
     .parent = "PageControl1",
     .text = "TabSheet2",
     .enabled = false,
     .tab_visible = false},
    {.name = "TabSheet3", .kind = FormKind::TabSheet, .parent = "PageControl1", .text = "Таблица"},
    {.name = "TabSheet4", .kind = FormKind::TabSheet, .parent = "PageControl1", .text = "Приборы"},

    // The readout page, column by column, each panel followed by its caption. The
    // third column's captions stand 11 px right of their panels.
    Readout("pnlInj", 13, 24, kReadoutYellow, ""),
    Caption("Label4", kReadouts, 13, -3, "Время впрыска"),
    Readout("pnlInjHour", 13, 100, kReadoutYellow, "Panel1"),
    Caption("Label5", kReadouts, 13, 73, "Часовой расход"),
    Readout("pnlTime", 13, 176, kReadoutYellow, ""),
    Caption("lbl_TotalTime", kReadouts, 13, 149, "Время в пути"),
    Readout("pnlRPM", 278, 24, kReadoutLime, "Panel1"),
    Caption("Label8", kReadouts, 278, -3, "Обороты"),
    Readout("pnlSpeed", 278, 100, kReadoutLime, "Panel1"),
    Caption("Label6", kReadouts, 278, 73, "Скорость"),
    Readout("pnlCur", 278, 176, kReadoutLime, "Panel1"),
    Caption("Label7", kReadouts, 278, 149, "Расход моментальный"),
    Readout("pnlVolFull", 278, 252, kReadoutYellow, "Panel1"),
    Caption("lbl_TotalFuel", kReadouts, 278, 225, "Потрачено топлива"),
    Readout("pnlTrip", 541, 24, kReadoutYellow, "Panel1"),
    Caption("lbl_TotalTrip", kReadouts, 552, -3, "Путь"),
    Readout("pnlAvSpeed", 541, 101, kReadoutYellow, "Panel1"),
    Caption("Label12", kReadouts, 552, 74, "Средняя скорость"),
    Readout("pnlFullComp", 541, 176, kReadoutYellow, "Panel1"),
    Caption("lblComp", kReadouts, 552, 149, "Средний расход"),
    Readout("pnlPrevFullComp", 541, 252, kReadoutYellow, "pnlPrevFullComp"),
    Caption("Label14", kReadouts, 552, 225, "На остатке бака"),

    // The settings page: the window writes the settings into the fields at creation.
    SettingsEdit("Edit1", 8, "60"),
    SettingsEdit("Edit2", 48, "1"),
    SettingsEdit("Edit3", 88, "1"),
    Caption("Label1", kSettings, 136, 11, "см3/мин - расход форсунки", false),
    Caption("Label2", kSettings, 136, 51, "имп/км - датчик скорости", false),
    Caption("Label3", kSettings, 136, 91, "число цилиндров", false),
    {.name = "Memo1",
     .kind = FormKind::Memo,
     .parent = kSettings,
     .place = {8, 128, 26, 26},
     .colour = cl3DDkShadow,
     .text = "1\n2\n3\n4\n5\n6\n7\n8\n9\n0",
     .visible = false},

    // The bottom bar. The status line is as wide as the bar, so a longer text than
    // its first one still shows, running on beneath the buttons.
    {.name = kBar,
     .kind = FormKind::Panel,
     .parent = kWindow,
     .place = {0, 344, 794, 61},
     .align = FormAlign::Bottom,
     .colour = clBlack,
     .bevels = {FormBevel::Raised, FormBevel::None, 1}},
    {.name = "lblStatus",
     .kind = FormKind::Label,
     .parent = kBar,
     .place = {7, 3, 794 - 7, 0},
     .font = FormFont{"Arial Narrow", 17, false, clYellow},
     .text = "Status..."},
    {.name = "Button1",
     .kind = FormKind::Button,
     .parent = kBar,
     .place = {232, 8, 201, 49},
     .text = "СБРОС"},
    {.name = "Button2",
     .kind = FormKind::Button,
     .parent = kBar,
     .place = {472, 8, 201, 49},
     .text = "ЗАПРАВКА"},

    {.name = "Timer1", .kind = FormKind::Timer, .parent = kWindow, .interval_ms = 250},
};

}  // namespace

std::span<const FormComponent> FormComponents() { return kComponents; }

const FormComponent* FindFormComponent(std::string_view name) {
    for (const FormComponent& component : kComponents) {
        // Compares contents, not pointers, so a name built at run time matches as well.
        if (name == component.name) return &component;
    }
    return nullptr;
}

TColor ResolvedColour(const FormComponent& component) {
    for (const FormComponent* c = &component; c != nullptr; c = FindFormComponent(c->parent)) {
        // Presence is tested, not the value, so an explicit clBlack ends the climb too. Label4
        // passes TabSheet1 and PageControl1, which have no colour, and takes clBlack from Panel1.
        if (c->colour) return *c->colour;
    }
    return {};
}

FormFont ResolvedFont(const FormComponent& component) {
    for (const FormComponent* c = &component; c != nullptr; c = FindFormComponent(c->parent)) {
        // A font is taken whole: lblStatus sets its own and inherits no part of another, while
        // Label4 climbs to the form for Arial Narrow at 22 px.
        if (c->font) return *c->font;
    }
    return {};
}

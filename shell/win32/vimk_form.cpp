// The window's form on Win32, built from the form table: every component at its
// fixed pixel place with its colours, fonts and initial texts. Places are relative
// to the parent's client area (for a page, the page below the tab buttons). Only
// the two bars follow a resized window: the bottom bar keeps its height at the
// bottom and the page control fills the rest, as the table's alignments say.

#include "shell/win32/vimk_form.h"

#include "shell/win32/shade_bevel.h"
#include "platform/windows/wide_text.h"

#include <commctrl.h>

#include <stdexcept>

namespace {

constexpr wchar_t kPaneClass[] = L"VimkPane";
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT_PTR kTabsSubclass = 1;
constexpr int kTabPaddingX = 10;  // px left and right of a tab's caption
constexpr int kTabPaddingY = 2;
constexpr int kTabBevel = 2;      // px of the pushed-in frame of the active tab

COLORREF ToColorRef(TColor colour) { return RGB(RedOf(colour), GreenOf(colour), BlueOf(colour)); }

void Fill(HDC dc, const RECT& r, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// A memo's lines, '\n' in the table, are "\r\n" in an edit control.
std::wstring MemoText(const char* text) {
    // Each '\n' gains a '\r' in front, so "a\nb" becomes "a\r\nb". The table's text must not hold
    // "\r\n" already, since its '\r' would be doubled.
    std::wstring lines;
    for (const wchar_t c : WideText(text)) {
        if (c == L'\n') lines += L'\r';
        lines += c;
    }
    return lines;
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

// Takes the error number from GetLastError, so it has to be called right after the failing Windows
// call, before another call replaces the number.
[[noreturn]] void ThrowWindowFailure(const char* what) {
    throw std::runtime_error(std::string("Не удаётся создать ") + what + ": ошибка Windows " +
                             std::to_string(GetLastError()));
}

}  // namespace

// A constructor that throws gets no destructor call, so the handler here frees what Build had made
// so far. The window goes first, taking its child windows along, while the nodes its messages
// refer to still exist; the fonts follow once no window uses them.
TVIMK_Form::TVIMK_Form() : gauges_canvas_(WideText(ResolvedFont(FormComponents().front()).name)) {
    try {
        Build();
    } catch (...) {
        if (window_ != nullptr) DestroyWindow(window_);
        for (const auto& [font, handle] : fonts_) DeleteObject(handle);
        throw;
    }
}

// DestroyWindow sends WM_DESTROY before it returns, and by now the derived part of the form has
// already been destroyed. Clearing the callbacks first keeps that message from calling into it. If
// the window was closed earlier, IsWindow tells and only the fonts are left to free.
TVIMK_Form::~TVIMK_Form() {
    OnTimer1 = nullptr;
    OnButton1Click = nullptr;
    OnButton2Click = nullptr;
    OnEditChange = nullptr;
    OnGaugesPaint = nullptr;
    OnDestroy = nullptr;
    OnEndSession = nullptr;
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
    for (const auto& [font, handle] : fonts_) DeleteObject(handle);
}

// Runs a callback from inside a window procedure, where an exception must not unwind through
// Windows' own code. The error goes to OnError as text, and an exception thrown by OnError itself
// is dropped, so nothing leaves this method.
template <class F>
void TVIMK_Form::Guarded(F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        try {
            if (OnError) OnError(error.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            if (OnError) OnError(std::string());  // no exception object: an empty message
        } catch (...) {
        }
    }
}

// Makes a font once for each distinct description and hands out the same handle afterwards, so
// painting can call it often. The form owns the handles until its destructor; callers must not
// delete them. The negative height asks for the size of the characters rather than of the whole
// line cell.
HFONT TVIMK_Form::FontOf(const FormFont& font) {
    for (const auto& [made, handle] : fonts_) {
        if (made == font) return handle;
    }
    const HFONT handle = CreateFontW(-font.pixels, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                     RUSSIAN_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                     DEFAULT_PITCH | FF_SWISS, WideText(font.name).c_str());
    if (handle == nullptr) ThrowWindowFailure("шрифт");
    fonts_.emplace_back(font, handle);
    return handle;
}

TVIMK_Form::Node* TVIMK_Form::Find(std::string_view name) {
    const auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : found->second;
}

const TVIMK_Form::Node* TVIMK_Form::Find(std::string_view name) const {
    const auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : found->second;
}

void TVIMK_Form::RegisterClasses() {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    for (const wchar_t* name : {kMainWindowClass, kPaneClass}) {
        WNDCLASSEXW description{};
        if (GetClassInfoExW(module, name, &description)) continue;
        description = {};
        description.cbSize = sizeof description;
        description.style = CS_HREDRAW | CS_VREDRAW;
        description.lpfnWndProc = WindowProc;
        description.hInstance = module;
        description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        description.lpszClassName = name;
        if (name == kMainWindowClass) {
            // The program's icon, in the sizes the system shows; none in a program without one.
            const auto icon = [&](int size_x, int size_y) {
                return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON,
                                                     GetSystemMetrics(size_x), GetSystemMetrics(size_y), 0));
            };
            description.hIcon = icon(SM_CXICON, SM_CYICON);
            description.hIconSm = icon(SM_CXSMICON, SM_CYSMICON);
        }
        if (RegisterClassExW(&description) == 0) ThrowWindowFailure("класс окна");
    }
}

// The order matters: the components come first, since the fillers and the member pointers look
// them up, and the layout comes when every window exists to be placed. A failure anywhere throws,
// and the constructor cleans up.
void TVIMK_Form::Build() {
    RegisterClasses();
    for (const FormComponent& c : FormComponents()) Add(c);
    AddFillers();
    for (auto [member, name] : {std::pair{&pnlInj, "pnlInj"}, {&pnlInjHour, "pnlInjHour"}, {&pnlSpeed, "pnlSpeed"},
                                {&pnlCur, "pnlCur"}, {&pnlRPM, "pnlRPM"}, {&pnlTrip, "pnlTrip"},
                                {&pnlVolFull, "pnlVolFull"}, {&pnlFullComp, "pnlFullComp"},
                                {&pnlAvSpeed, "pnlAvSpeed"}, {&pnlTime, "pnlTime"},
                                {&pnlPrevFullComp, "pnlPrevFullComp"}, {&lblStatus, "lblStatus"}, {&Edit1, "Edit1"},
                                {&Edit2, "Edit2"}, {&Edit3, "Edit3"}})
        *member = Typed(name);

    if (!tab_pages_.empty()) {
        // Selecting a tab by message sends no TCN_SELCHANGE, so the page has to be shown by hand.
        TabCtrl_SetCurSel(tabs_, 0);
        ShowPage(0);
    }
    LayOut(*by_name_.at(FormComponents().front().name));
    // From here on HandleCommand passes editor changes to OnEditChange; any that arise while the
    // form is being built are swallowed.
    edits_ready_ = true;
}

// The components the window adds to the form: the grid and the gauges' paint box,
// each filling its page.
void TVIMK_Form::AddFillers() {
    // A filler's node gets no table entry: its null c is what makes LayOut stretch it over the
    // whole page. It is not entered in by_name_ either, so Find does not return it. The kind is
    // set before the window is created, because messages reach the node during the creation.
    auto add_filler = [&](const char* parent_name, NodeKind kind) {
        Node* parent = Find(parent_name);
        if (parent == nullptr || parent->hwnd == nullptr) throw std::logic_error("form page missing");
        auto node = std::make_unique<Node>();
        node->form = this;
        node->kind = kind;
        node->parent = parent;
        RECT area{};
        GetClientRect(parent->hwnd, &area);
        node->hwnd = CreateWindowExW(0, kPaneClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, area.right,
                                     area.bottom, parent->hwnd, nullptr, GetModuleHandleW(nullptr), node.get());
        if (node->hwnd == nullptr) ThrowWindowFailure("окно");
        parent->children.push_back(node.get());
        nodes_.push_back(std::move(node));
        return nodes_.back()->hwnd;
    };
    const HWND grid = add_filler("TabSheet3", NodeKind::Grid);
    const FormFont grid_font = ResolvedFont(*FindFormComponent("TabSheet3"));
    sg1_ = std::make_unique<StatsGrid>(grid, FontOf(grid_font), ToColorRef(grid_font.colour),
                                       ToColorRef(clBlack), ToColorRef(cl3DDkShadow));
    gauges_ = add_filler("TabSheet4", NodeKind::PaintBox);
}

TVIMK_Form::Node* TVIMK_Form::Typed(std::string_view name) {
    Node* node = Find(name);
    if (node == nullptr) throw std::logic_error("form component missing: " + std::string(name));
    return node;
}

// Turns one table entry into a node and, where its kind needs one, a window. Parents must stand
// before their children in the table, as the parent is looked up among the nodes already added.
// The node keeps a pointer to the entry, which therefore has to outlive the form.
TVIMK_Form::Node& TVIMK_Form::Add(const FormComponent& c) {
    auto owned = std::make_unique<Node>();
    Node& node = *owned;
    node.form = this;
    node.c = &c;
    node.parent = c.kind == FormKind::Form ? nullptr : Find(c.parent);
    if (c.kind != FormKind::Form && node.parent == nullptr)
        throw std::logic_error(std::string("form component without parent: ") + c.name);
    // The node is owned and findable before its window exists, because CreateWindowExW sends
    // messages at once. Growing nodes_ moves the owning pointers but not the nodes, so the
    // addresses kept in by_name_, in the parents and in the windows stay valid.
    nodes_.push_back(std::move(owned));
    by_name_[c.name] = &node;
    if (node.parent != nullptr) node.parent->children.push_back(&node);

    switch (c.kind) {
        case FormKind::Form:
            AddMainWindow(node);
            return node;
        case FormKind::Panel:
        case FormKind::ReadoutPanel:
        case FormKind::TabSheet:
            AddPane(node);
            break;
        case FormKind::PageControl:
            AddTabs(node);
            break;
        // A label has no window: the parent's Paint draws its text, and SetText repaints the
        // parent.
        case FormKind::Label:
            node.kind = NodeKind::Label;
            node.text = WideText(c.text);
            return node;
        case FormKind::Edit:
        case FormKind::Memo:
        case FormKind::Button:
            AddControl(node);
            break;
        case FormKind::Timer:
            // Set up only: the window starts it once its construction is done.
            node.kind = NodeKind::Timer;
            timer_interval_ms_ = c.interval_ms;
            return node;
    }
    if (node.hwnd == nullptr) ThrowWindowFailure("элемент окна");
    if (node.kind == NodeKind::Control)
        SendMessageW(node.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(ResolvedFont(c))), FALSE);
    return node;
}

void TVIMK_Form::AddMainWindow(Node& node) {
    const FormPlace& p = node.c->place;
    node.kind = NodeKind::Window;
    constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    RECT outer{0, 0, p.width, p.height};  // the place's size is the client area's
    AdjustWindowRectEx(&outer, kStyle, FALSE, 0);
    // The last argument carries the node to WM_NCCREATE in WindowProc, which ties the two
    // together. The style has no WS_VISIBLE, so the window stays hidden until
    // ShowMinimisedCentred.
    window_ = CreateWindowExW(0, kMainWindowClass, WideText(node.c->text).c_str(), kStyle, p.left, p.top,
                              outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), &node);
    if (window_ == nullptr) ThrowWindowFailure("главное окно");
}

// A panel, a readout or a page: a painted child window.
void TVIMK_Form::AddPane(Node& node) {
    const FormComponent& c = *node.c;
    const FormPlace& p = c.place;
    node.kind = NodeKind::Pane;
    node.text = WideText(c.text);
    DWORD style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (c.enabled ? 0 : WS_DISABLED);
    if (c.kind == FormKind::TabSheet) {
        // Shown by the page control; the tab of a sheet without one is left out.
        pages_.push_back(&node);
        if (c.tab_visible) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            std::wstring caption = node.text;
            item.pszText = caption.data();
            // A tab's index is its place in tab_pages_, which skips sheets without a tab, while
            // pages_ lists every sheet. With three sheets of which the second has no tab, tab 1
            // stands for pages_[2].
            const int index = static_cast<int>(tab_pages_.size());
            SendMessageW(tabs_, TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
            tab_pages_.push_back(&node);
        }
    } else if (c.visible) {
        style |= WS_VISIBLE;
    }
    // A panel's caption is its window's text too, as the system's own panels keep
    // it: screen readers and automation tools read it there.
    node.hwnd = CreateWindowExW(0, kPaneClass, node.text.c_str(), style, p.left, p.top, p.width, p.height,
                                node.parent->hwnd, nullptr, GetModuleHandleW(nullptr), &node);
}

// The page control: a tab control drawn as flat buttons, its pages laid out below them.
void TVIMK_Form::AddTabs(Node& node) {
    const FormComponent& c = *node.c;
    const FormPlace& p = c.place;
    node.kind = NodeKind::Tabs;
    node.hwnd = CreateWindowExW(0, WC_TABCONTROLW, L"",
                                WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | TCS_BUTTONS | TCS_FLATBUTTONS |
                                    TCS_FOCUSNEVER | (c.visible ? WS_VISIBLE : 0) | (c.enabled ? 0 : WS_DISABLED),
                                p.left, p.top, p.width, p.height, node.parent->hwnd, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (node.hwnd == nullptr) return;
    tabs_ = node.hwnd;
    // The tab control is a system class with its own window procedure, so its node travels as the
    // subclass's data instead of through WM_NCCREATE. The font and the padding are set while there
    // are no tabs yet; the sheets insert theirs later.
    SetWindowSubclass(tabs_, TabsProc, kTabsSubclass, reinterpret_cast<DWORD_PTR>(&node));
    SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(FontOf(ResolvedFont(c))), FALSE);
    TabCtrl_SetPadding(tabs_, kTabPaddingX, kTabPaddingY);
}

// An editor, the memo or a button: a system control.
void TVIMK_Form::AddControl(Node& node) {
    const FormComponent& c = *node.c;
    const FormPlace& p = c.place;
    node.kind = NodeKind::Control;
    const DWORD common = WS_CHILD | WS_TABSTOP | (c.visible ? WS_VISIBLE : 0) | (c.enabled ? 0 : WS_DISABLED);
    const HINSTANCE module = GetModuleHandleW(nullptr);
    if (c.kind == FormKind::Button) {
        node.hwnd = CreateWindowExW(0, L"BUTTON", WideText(c.text).c_str(), common | BS_PUSHBUTTON, p.left, p.top,
                                    p.width, p.height, node.parent->hwnd, nullptr, module, nullptr);
        return;
    }
    const bool memo = c.kind == FormKind::Memo;
    const DWORD style = common | (memo ? ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL : ES_AUTOHSCROLL);
    node.hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", (memo ? MemoText(c.text) : WideText(c.text)).c_str(), style,
                                p.left, p.top, p.width, p.height, node.parent->hwnd, nullptr, module, nullptr);
}
// Places the aligned children of a window from its present client size and goes on into each of
// them. Children with no alignment keep the place they were created at, and what is inside them is
// left alone.
void TVIMK_Form::LayOut(Node& node) {
    if (node.hwnd == nullptr) return;
    if (node.kind == NodeKind::Tabs) {
        LayOutPages();
        return;
    }
    RECT area{};
    GetClientRect(node.hwnd, &area);
    if (area.right <= 0 || area.bottom <= 0) return;  // minimised: keep the last layout
    // For a client height of 480 with bars of 30 and 20, bottoms is 50 and bottom_top starts at
    // 430. With the client child first in the table, it gets 0 to 430 and the bars then stand at
    // 430 and 460.
    int bottoms = 0;
    for (const Node* child : node.children) {
        if (child->c != nullptr && child->c->align == FormAlign::Bottom) bottoms += child->c->place.height;
    }
    // The client component above the bottom ones, which stack in table order.
    int top = 0;
    int bottom_top = area.bottom - bottoms;
    for (Node* child : node.children) {
        if (child->hwnd == nullptr) continue;
        if (child->c == nullptr) {
            MoveWindow(child->hwnd, 0, 0, area.right, area.bottom, TRUE);  // the grid, the paint box
        } else if (child->c->align == FormAlign::Client) {
            const int height = bottom_top - top > 0 ? bottom_top - top : 0;
            MoveWindow(child->hwnd, 0, top, area.right, height, TRUE);
            top += height;
        } else if (child->c->align == FormAlign::Bottom) {
            MoveWindow(child->hwnd, 0, bottom_top, area.right, child->c->place.height, TRUE);
            bottom_top += child->c->place.height;
        } else {
            continue;
        }
        // MoveWindow causes WM_SIZE, and with it a layout, only when the size really changes, so
        // this explicit call makes sure that a child of unchanged size is laid out as well.
        LayOut(*child);
    }
}

void TVIMK_Form::LayOutPages() {
    if (tabs_ == nullptr) return;
    RECT area{};
    GetClientRect(tabs_, &area);
    if (area.right <= 0 || area.bottom <= 0) return;
    // The pages fill the control below the row of tab buttons.
    int top = 0;
    RECT item{};
    // Measured on the first tab alone, so the pages start below one row of buttons: a tab ending
    // at 24 gives a top of 26. Without tabs the call fails and the pages take the whole control.
    if (TabCtrl_GetItemRect(tabs_, 0, &item)) top = item.bottom + kTabBevel;
    for (Node* page : pages_) {
        MoveWindow(page->hwnd, 0, top, area.right, area.bottom - top > 0 ? area.bottom - top : 0, TRUE);
        LayOut(*page);
    }
}

// Takes a tab index, not a position in pages_. A sheet without a tab cannot match, so it is
// hidden; an index out of range, such as the -1 for no selection, leaves the present page as it
// is.
void TVIMK_Form::ShowPage(int tab) {
    if (tab < 0 || tab >= static_cast<int>(tab_pages_.size())) return;
    const Node* shown = tab_pages_[static_cast<std::size_t>(tab)];
    for (Node* page : pages_) ShowWindow(page->hwnd, page == shown ? SW_SHOW : SW_HIDE);
}

// The result counts every sheet, with or without a tab, so it can differ from the tab's index:
// where the first sheet has no tab, tab 0 gives 1. It is -1 when nothing is selected.
int TVIMK_Form::ActivePage() const {
    const int tab = tabs_ != nullptr ? TabCtrl_GetCurSel(tabs_) : -1;
    if (tab < 0 || tab >= static_cast<int>(tab_pages_.size())) return -1;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i] == tab_pages_[static_cast<std::size_t>(tab)]) return static_cast<int>(i);
    }
    return -1;
}

// Draws a node into the bitmap that HandlePaint supplies. The paint box does not come here, and
// the grid leaves before c is read, since neither has a table entry. Fonts selected on the way are
// not put back here; HandlePaint restores the old one.
void TVIMK_Form::Paint(Node& node, HDC dc, const RECT& area) {
    if (node.kind == NodeKind::Grid) {
        sg1_->Paint(dc, area.right, area.bottom);
        return;
    }
    const FormComponent& c = *node.c;
    Fill(dc, area, ToColorRef(ResolvedColour(c)));
    const COLORREF light = ToColorRef(clBtnHighlight);
    const COLORREF dark = ToColorRef(clBtnShadow);
    const int width = c.bevels.width;
    auto bevel = [&](const RECT& r, FormBevel kind) {
        if (kind == FormBevel::Raised) DrawShadeBevel(dc, r, light, dark, width);
        if (kind == FormBevel::Lowered) DrawShadeBevel(dc, r, dark, light, width);
    };
    SetBkMode(dc, TRANSPARENT);
    // In this order, so a text too long for a readout runs over the outer bevel but
    // under the inner one.
    bevel(area, c.bevels.outer);
    if (c.kind == FormKind::ReadoutPanel && !node.text.empty()) {
        const FormFont font = ResolvedFont(c);
        SelectObject(dc, FontOf(font));
        SetTextColor(dc, ToColorRef(font.colour));
        RECT inside{area.left + width, area.top + width, area.right - width, area.bottom - width};
        const UINT align = c.alignment == FormTextAlign::Centre ? DT_CENTER : DT_LEFT;
        DrawTextW(dc, node.text.c_str(), static_cast<int>(node.text.size()), &inside,
                  align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    }
    if (c.bevels.outer != FormBevel::None && c.bevels.inner != FormBevel::None) {
        bevel(RECT{area.left + width, area.top + width, area.right - width, area.bottom - width}, c.bevels.inner);
    }
    // The labels, beneath the child windows.
    for (const Node* child : node.children) {
        // The kind has to be tested before c is read: a filler child has no table entry.
        if (child->kind != NodeKind::Label || !child->c->visible || child->text.empty()) continue;
        const FormComponent& label = *child->c;
        const FormFont font = ResolvedFont(label);
        SelectObject(dc, FontOf(font));
        SetTextColor(dc, ToColorRef(font.colour));
        const FormPlace& p = label.place;
        // A width or height of 0 in the table means up to the parent's edge: left 10 and width 0
        // in a pane 200 wide gives 10 to 200. Such a label may also run past the box, while one
        // with a width is cut at it.
        RECT box{p.left, p.top, p.width > 0 ? p.left + p.width : area.right,
                 p.height > 0 ? p.top + p.height : area.bottom};
        const UINT align = label.alignment == FormTextAlign::Centre ? DT_CENTER : DT_LEFT;
        DrawTextW(dc, child->text.c_str(), static_cast<int>(child->text.size()), &box,
                  align | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | (p.width > 0 ? 0 : DT_NOCLIP));
    }
}

// Replaces the tab control's own drawing. The row is drawn into a bitmap and copied in one step,
// so it is not seen half-drawn. If the bitmap cannot be made nothing is drawn, yet BeginPaint and
// EndPaint still mark the area as painted, which keeps WM_PAINT from coming again at once.
void TVIMK_Form::PaintTabs(HWND tabs) {
    PAINTSTRUCT ps;
    const HDC target = BeginPaint(tabs, &ps);
    RECT area{};
    GetClientRect(tabs, &area);
    const HDC dc = CreateCompatibleDC(target);
    const HBITMAP bitmap = CreateCompatibleBitmap(target, area.right, area.bottom);
    if (dc != nullptr && bitmap != nullptr) {
        const HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
        const Node* node = Find("PageControl1");
        const FormComponent* c = node != nullptr ? node->c : nullptr;
        const FormFont font = c != nullptr ? ResolvedFont(*c) : FormFont{};
        Fill(dc, area, ToColorRef(c != nullptr ? ResolvedColour(*c) : clBlack));
        const HGDIOBJ old_font = SelectObject(dc, FontOf(font));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ToColorRef(font.colour));
        const int selected = TabCtrl_GetCurSel(tabs);
        // Flat buttons: no button face, the active page's tab pushed in.
        for (int i = 0; i < static_cast<int>(tab_pages_.size()); ++i) {
            RECT item{};
            if (!TabCtrl_GetItemRect(tabs, i, &item)) continue;
            const std::wstring& text = tab_pages_[static_cast<std::size_t>(i)]->text;
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &item,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            if (i == selected) {
                DrawShadeBevel(dc, item, ToColorRef(clBtnShadow),
                               ToColorRef(clBtnHighlight), kTabBevel);
            }
        }
        SelectObject(dc, old_font);
        BitBlt(target, 0, 0, area.right, area.bottom, dc, 0, 0, SRCCOPY);
        SelectObject(dc, old_bitmap);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (dc != nullptr) DeleteDC(dc);
    EndPaint(tabs, &ps);
}

LRESULT CALLBACK TVIMK_Form::TabsProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                      DWORD_PTR data) {
    auto* node = reinterpret_cast<Node*>(data);
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            node->form->PaintTabs(window);
            return 0;
        case WM_SIZE: {
            // The control handles its new size first, so that LayOutPages measures the tabs where
            // they now stand.
            const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
            node->form->LayOutPages();
            return result;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, TabsProc, kTabsSubclass);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wparam, lparam);
}

LRESULT CALLBACK TVIMK_Form::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE is where the node handed to CreateWindowExW is stored with the window. Setting
    // hwnd already here lets handlers that run during the creation use it, before CreateWindowExW
    // has returned. A message that arrives still earlier finds no node and gets the default
    // handling.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        auto* node = static_cast<Node*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(node));
        if (node != nullptr) node->hwnd = window;
    }
    auto* node = reinterpret_cast<Node*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (node == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    // The last message a window gets. Clearing both links means that no later message reaches the
    // node and that Invalidate, which tests hwnd, does not use a dead handle.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        node->hwnd = nullptr;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    return node->form->Handle(*node, message, wparam, lparam);
}

// Serves the main window, the panes and the fillers alike. Controls send WM_COMMAND and the colour
// messages to their parent, which may be a pane, so these are handled for any node. What is not
// answered here goes on to DefWindowProcW.
LRESULT TVIMK_Form::Handle(Node& node, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // every paint covers the whole window
        case WM_PAINT:
            HandlePaint(node);
            return 0;
        case WM_SIZE:
            if (wparam != SIZE_MINIMIZED) LayOut(node);
            return 0;
        case WM_COMMAND:
            if (HandleCommand(wparam, lparam)) return 0;
            break;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lparam);
            if (header != nullptr && header->hwndFrom == tabs_ && header->code == TCN_SELCHANGE) {
                ShowPage(TabCtrl_GetCurSel(tabs_));
                return 0;
            }
            break;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC: {
            LRESULT brush = 0;
            if (HandleControlColour(wparam, lparam, brush)) return brush;
            break;
        }
        default:
            break;
    }
    // Only for the main window: a pane also gets WM_DESTROY, and must not end the message loop
    // with it.
    if (node.kind == NodeKind::Window && HandleWindowMessage(message, wparam)) return 0;
    return DefWindowProcW(node.hwnd, message, wparam, lparam);
}

void TVIMK_Form::HandlePaint(Node& node) {
    const HWND window = node.hwnd;
    PAINTSTRUCT ps;
    const HDC target = BeginPaint(window, &ps);
    RECT area{};
    GetClientRect(window, &area);
    if (node.kind == NodeKind::PaintBox) {
        // The canvas draws into a bitmap of its own and copies it at the end.
        const Node* page = node.parent;
        const COLORREF ground =
            ToColorRef(page != nullptr && page->c != nullptr ? ResolvedColour(*page->c) : clBlack);
        gauges_canvas_.Begin(target, area.right, area.bottom, ground);
        // Guarded keeps an exception from OnGaugesPaint inside, so End still runs after Begin.
        Guarded([&] {
            if (OnGaugesPaint) OnGaugesPaint();
        });
        gauges_canvas_.End();
    } else if (area.right > 0 && area.bottom > 0) {
        const HDC dc = CreateCompatibleDC(target);
        const HBITMAP bitmap = CreateCompatibleBitmap(target, area.right, area.bottom);
        if (dc != nullptr && bitmap != nullptr) {
            const HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
            const HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            Paint(node, dc, area);
            BitBlt(target, 0, 0, area.right, area.bottom, dc, 0, 0, SRCCOPY);
            SelectObject(dc, old_font);
            SelectObject(dc, old_bitmap);
        }
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (dc != nullptr) DeleteDC(dc);
    }
    EndPaint(window, &ps);
}

// A button's click or an editor's change, from one of the form's controls.
bool TVIMK_Form::HandleCommand(WPARAM wparam, LPARAM lparam) {
    const auto control = reinterpret_cast<HWND>(lparam);
    const WORD code = HIWORD(wparam);
    if (control == nullptr) return false;
    for (const auto& other : nodes_) {
        if (other->hwnd != control || other->c == nullptr) continue;
        const std::string_view name = other->c->name;
        // BN_CLICKED is 0, so the component's kind has to be checked along with the code. Changes
        // in the memo are not reported, as its kind is not Edit. Any notification from one of the
        // form's controls counts as handled, even if nothing is called for it.
        if (code == BN_CLICKED && other->c->kind == FormKind::Button) {
            Guarded([&] {
                if (name == "Button1" && OnButton1Click) OnButton1Click();
                if (name == "Button2" && OnButton2Click) OnButton2Click();
            });
        } else if (code == EN_CHANGE && other->c->kind == FormKind::Edit && edits_ready_) {
            Guarded([&] {
                if (OnEditChange) OnEditChange();
            });
        }
        return true;
    }
    return false;
}

// An editor's or a static control's colours: the component's own, resolved.
bool TVIMK_Form::HandleControlColour(WPARAM wparam, LPARAM lparam, LRESULT& brush) {
    const auto control = reinterpret_cast<HWND>(lparam);
    for (const auto& other : nodes_) {
        if (other->hwnd != control || other->c == nullptr) continue;
        const auto dc = reinterpret_cast<HDC>(wparam);
        SetTextColor(dc, ToColorRef(ResolvedFont(*other->c).colour));
        SetBkColor(dc, ToColorRef(ResolvedColour(*other->c)));
        // The stock DC_BRUSH paints in the colour set on this very context, so there is no brush
        // to create or free. Windows fills the control's background with the brush returned.
        SetDCBrushColor(dc, ToColorRef(ResolvedColour(*other->c)));
        brush = reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
        return true;
    }
    return false;
}

// The main window's own messages: Timer1's ticks, its destruction, the session's end.
bool TVIMK_Form::HandleWindowMessage(UINT message, WPARAM wparam) {
    switch (message) {
        case WM_TIMER:
            if (wparam != kTimer1) return false;
            Guarded([&] {
                if (OnTimer1) OnTimer1();
            });
            return true;
        case WM_DESTROY:
            // The timer is stopped first, so that no new ticks are made should OnDestroy run a
            // message loop, as a message box does. The child windows still exist at WM_DESTROY, so
            // the handler can read the editors. The quit message is posted only after it has
            // finished.
            if (timer_running_) KillTimer(window_, kTimer1);
            timer_running_ = false;
            Guarded([&] {
                if (OnDestroy) OnDestroy();
            });
            PostQuitMessage(0);
            return true;
        case WM_ENDSESSION:
            // A zero wparam means that the session goes on after all, so nothing is closed then.
            if (wparam != 0) {
                Guarded([&] {
                    if (OnEndSession) OnEndSession();
                });
            }
            return true;
        default:
            return false;
    }
}

void TVIMK_Form::ShowMinimisedCentred() {
    RECT outer{};
    GetWindowRect(window_, &outer);
    RECT work{};
    // The work area leaves out the taskbar; if it cannot be read, the whole primary screen is
    // used. In a work area of 1280 by 720 at (0, 0), a window of 800 by 480 goes to (240, 120).
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The window is moved while still hidden and only then minimised, so the centred place is the
    // one it returns to when it is restored.
    ShowWindow(window_, SW_SHOWMINIMIZED);
}

void TVIMK_Form::SetCaption(const std::string& text) { SetWindowTextW(window_, WideText(text).c_str()); }

void TVIMK_Form::Invalidate(Node& node) {
    if (node.hwnd != nullptr) InvalidateRect(node.hwnd, nullptr, FALSE);
}

std::string TVIMK_Form::Node::Text() const {
    if (kind == NodeKind::Control) return hwnd != nullptr ? Utf8Text(WindowText(hwnd)) : std::string();
    return Utf8Text(text);
}

void TVIMK_Form::Node::SetText(const std::string& new_text) {
    std::wstring wide = WideText(new_text);
    if (kind == NodeKind::Control) {
        if (hwnd == nullptr) throw std::logic_error(std::string("form control missing: ") + c->name);
        // An editor raises EN_CHANGE before SetWindowTextW returns, so once the form is built this
        // calls OnEditChange, just as typing does. A handler that sets an editor's text would thus
        // be entered again.
        SetWindowTextW(hwnd, wide.c_str());
        return;
    }
    if (text == wide) return;
    text = std::move(wide);
    if (kind == NodeKind::Label) {
        if (parent != nullptr) form->Invalidate(*parent);
    } else {
        if (hwnd != nullptr) SetWindowTextW(hwnd, text.c_str());
        form->Invalidate(*this);
    }
}

void TVIMK_Form::RepaintGauges() {
    if (gauges_ != nullptr) InvalidateRect(gauges_, nullptr, FALSE);
}

// Setting a timer whose id is already in use on the window replaces it, so a second call restarts
// the interval instead of adding another timer.
void TVIMK_Form::StartTimer1() {
    if (SetTimer(window_, kTimer1, static_cast<UINT>(timer_interval_ms_), nullptr) == 0)
        throw std::runtime_error("Не удаётся запустить таймер: ошибка Windows " + std::to_string(GetLastError()));
    timer_running_ = true;
}

// Can be called with no timer running. KillTimer does not take back a WM_TIMER already in the
// queue, so one more tick can follow.
void TVIMK_Form::StopTimer1() {
    if (timer_running_) KillTimer(window_, kTimer1);
    timer_running_ = false;
}

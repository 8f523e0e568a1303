#pragma once
// Subsystem: the main window.
// The main window's form on Win32, built from the form table: a top-level window of
// class "TVIMK_MainForm" whose client area is the design's 794 x 405, the panels,
// pages and readouts as painted child windows, the labels painted by their parents,
// the page control as a tab control drawn as flat buttons, the two buttons and the
// hidden editors as system controls, the statistics grid and the gauges' paint box.
// Every paint goes through a memory bitmap first, so nothing flickers at four
// repaints a second. The window class builds on this form and adds the behaviour
// through the event slots below. Main thread only.

#include "ui/form_table.h"
#include "shell/win32/gdi_canvas.h"
#include "shell/win32/stats_grid.h"

#include <windows.h>
#undef TextOut

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr wchar_t kMainWindowClass[] = L"TVIMK_MainForm";
// The program's icon among its resources (shell/win32/vimk.rc.in).
inline constexpr int kProgramIconId = 1;

class TVIMK_Form {
public:
    enum class NodeKind { Window, Pane, Tabs, Grid, PaintBox, Control, Label, Timer };
    // One component as the form keeps it: its row of the form table, its child window
    // (none for a label or the timer), its parent and children, its text.
    struct Node {
        TVIMK_Form* form = nullptr;
        const FormComponent* c = nullptr;  // nullptr for the grid and the paint box
        NodeKind kind = NodeKind::Pane;
        HWND hwnd = nullptr;
        Node* parent = nullptr;
        std::vector<Node*> children;
        std::wstring text;  // a readout's, a label's or a page's

        // An editor's or a button's window text; the kept text of the others.
        std::string Text() const;
        // Sets it: an editor's or a button's window text; the others' kept text (and a
        // panel's window text), repainted when it changed (a label by its parent).
        void SetText(const std::string& text);
    };

    // Creates the window (not yet shown, titled "Caption", at its design size) and
    // every component. Timer1 is set up but not started. Throws std::runtime_error
    // when the system refuses a window.
    TVIMK_Form();
    virtual ~TVIMK_Form();
    TVIMK_Form(const TVIMK_Form&) = delete;
    TVIMK_Form& operator=(const TVIMK_Form&) = delete;

    HWND Handle() const { return window_; }

    // Centred on the work area of the screen, shown minimised.
    void ShowMinimisedCentred();

    void SetCaption(const std::string& text);

    // The components the window reaches, by their names in the form table; the
    // readouts in the order of their texts.
    Node* pnlInj = nullptr;
    Node* pnlInjHour = nullptr;
    Node* pnlSpeed = nullptr;
    Node* pnlCur = nullptr;
    Node* pnlRPM = nullptr;
    Node* pnlTrip = nullptr;
    Node* pnlVolFull = nullptr;
    Node* pnlFullComp = nullptr;
    Node* pnlAvSpeed = nullptr;
    Node* pnlTime = nullptr;
    Node* pnlPrevFullComp = nullptr;
    Node* lblStatus = nullptr;
    Node* Edit1 = nullptr;
    Node* Edit2 = nullptr;
    Node* Edit3 = nullptr;

    StatsGrid& sg1() { return *sg1_; }
    HWND pbGauges() const { return gauges_; }
    GdiCanvas& GaugesCanvas() { return gauges_canvas_; }
    void RepaintGauges();

    void StartTimer1();
    void StopTimer1();
    int Timer1Interval() const { return timer_interval_ms_; }

    // The page shown, by its index among the page control's pages (TabSheet1 is 0).
    int ActivePage() const;

    // The event slots. Each runs inside a window procedure; what it throws is given
    // to OnError, and the message is answered as if nothing had happened.
    std::function<void()> OnTimer1;
    std::function<void()> OnButton1Click;
    std::function<void()> OnButton2Click;
    std::function<void()> OnEditChange;  // Edit1, Edit2, Edit3
    std::function<void()> OnGaugesPaint;  // draws on GaugesCanvas()
    std::function<void()> OnDestroy;      // the window is going; its children still exist
    std::function<void()> OnEndSession;   // the session ends: the process goes after this
    std::function<void(const std::string&)> OnError;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static LRESULT CALLBACK TabsProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                     DWORD_PTR data);
    LRESULT Handle(Node& node, UINT message, WPARAM wparam, LPARAM lparam);
    // The messages, by what they are about; each gives whether it answered the message.
    void HandlePaint(Node& node);
    bool HandleCommand(WPARAM wparam, LPARAM lparam);
    bool HandleControlColour(WPARAM wparam, LPARAM lparam, LRESULT& brush);
    bool HandleWindowMessage(UINT message, WPARAM wparam);
    template <class F>
    void Guarded(F&& call);

    void RegisterClasses();
    void Build();
    void AddFillers();
    Node& Add(const FormComponent& c);
    // The child windows, by component kind.
    void AddMainWindow(Node& node);
    void AddPane(Node& node);
    void AddTabs(Node& node);
    void AddControl(Node& node);
    Node* Find(std::string_view name);
    const Node* Find(std::string_view name) const;
    Node* Typed(std::string_view name);
    HFONT FontOf(const FormFont& font);
    void LayOut(Node& node);
    void LayOutPages();
    void ShowPage(int tab);
    void Paint(Node& node, HDC dc, const RECT& area);
    void PaintLabels(const Node& node, HDC dc, const RECT& area);
    void PaintTabs(HWND tabs);
    void Invalidate(Node& node);  // a label's text is painted by its parent

    HWND window_ = nullptr;
    HWND tabs_ = nullptr;
    HWND gauges_ = nullptr;
    std::vector<std::unique_ptr<Node>> nodes_;  // in table order
    std::map<std::string_view, Node*> by_name_;
    std::vector<Node*> pages_;      // the page control's pages, in order
    std::vector<Node*> tab_pages_;  // the pages whose tab shows, by tab index
    std::vector<std::pair<FormFont, HFONT>> fonts_;
    std::unique_ptr<StatsGrid> sg1_;
    GdiCanvas gauges_canvas_;
    int timer_interval_ms_ = 0;
    bool timer_running_ = false;
    bool edits_ready_ = false;  // change notifications only once the form is built
};

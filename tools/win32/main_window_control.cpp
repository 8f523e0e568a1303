// Restores or closes the program's main window from outside, for the pictures taken
// under Wine, where no window manager restores a minimised window.
//
//   vimk-window restore   wait for the window, restore it, print its screen rectangle
//                         (outer, client area and tab control): "window L T R B",
//                         "client L T R B" and "tabs L T R B"
//   vimk-window close     ask the window to close and wait until it is gone
//   vimk-window box       wait for the program's message box (a dialog titled
//                         "Orlimax"), print its screen rectangle ("box L T R B")
//                         and its message, in UTF-8, on the next line
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr int kWaitSteps = 200;  // of 50 ms: ten seconds
constexpr DWORD kStepMs = 50;

HWND FindMainWindow() { return FindWindowA("TVIMK_MainForm", "Orlimax"); }

HWND WaitForMainWindow() {
    for (int i = 0; i < kWaitSteps; ++i) {
        if (HWND window = FindMainWindow()) return window;
        Sleep(kStepMs);
    }
    return nullptr;
}

BOOL CALLBACK FindTabControl(HWND child, LPARAM found) {
    char name[64] = {};
    GetClassNameA(child, name, sizeof name);
    if (std::strcmp(name, "SysTabControl32") == 0) {
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    return TRUE;
}

void PrintRect(const char* what, HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    std::printf("%s %ld %ld %ld %ld\n", what, r.left, r.top, r.right, r.bottom);
}

int Restore() {
    HWND window = WaitForMainWindow();
    if (window == nullptr) {
        std::fprintf(stderr, "Окно программы не найдено.\n");
        return 1;
    }
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    for (int i = 0; i < kWaitSteps && IsIconic(window); ++i) Sleep(kStepMs);
    PrintRect("window", window);
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::printf("client %ld %ld %ld %ld\n", client.left, client.top, client.right, client.bottom);
    HWND tabs = nullptr;
    EnumChildWindows(window, FindTabControl, reinterpret_cast<LPARAM>(&tabs));
    if (tabs != nullptr) PrintRect("tabs", tabs);
    return 0;
}

int Close() {
    HWND window = FindMainWindow();
    if (window == nullptr) return 0;
    PostMessageA(window, WM_CLOSE, 0, 0);
    for (int i = 0; i < kWaitSteps; ++i) {
        if (FindMainWindow() == nullptr) return 0;
        Sleep(kStepMs);
    }
    std::fprintf(stderr, "Окно программы не закрылось.\n");
    return 1;
}

BOOL CALLBACK FindMessage(HWND child, LPARAM found) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (std::wcscmp(name, L"Static") == 0 && GetWindowTextLengthW(child) > 0) {
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
        *reinterpret_cast<std::wstring*>(found) = text;
    }
    return TRUE;
}

int Box() {
    HWND box = nullptr;
    for (int i = 0; i < kWaitSteps && box == nullptr; ++i) {
        box = FindWindowW(L"#32770", L"Orlimax");
        if (box == nullptr) Sleep(kStepMs);
    }
    if (box == nullptr) {
        std::fprintf(stderr, "Окно сообщения не найдено.\n");
        return 1;
    }
    SetForegroundWindow(box);
    Sleep(500);  // drawn whole
    PrintRect("box", box);
    std::wstring message;
    EnumChildWindows(box, FindMessage, reinterpret_cast<LPARAM>(&message));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, message.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, message.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "restore") == 0) return Restore();
    if (argc == 2 && std::strcmp(argv[1], "close") == 0) return Close();
    if (argc == 2 && std::strcmp(argv[1], "box") == 0) return Box();
    std::fprintf(stderr, "usage: vimk-window restore|close|box\n");
    return 2;
}

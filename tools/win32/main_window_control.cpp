// Restores or closes the program's main window from outside, for the pictures taken
// under Wine, where no window manager restores a minimised window.
//
//   vimk-window restore   wait for the window, restore it, print its screen rectangle
//                         (outer, client area and tab control): "window L T R B",
//                         "client L T R B" and "tabs L T R B"
//   vimk-window close     ask the window to close and wait until it is gone
#include <windows.h>

#include <cstdio>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "restore") == 0) return Restore();
    if (argc == 2 && std::strcmp(argv[1], "close") == 0) return Close();
    std::fprintf(stderr, "usage: vimk-window restore|close\n");
    return 2;
}

#include "tests/frontend/fake_frontend_com_process.h"

#include "tests/frontend/fake_frontend_registration.h"

#include <tlhelp32.h>

#include <atomic>
#include <mutex>

namespace fake_frontend {
namespace {

using Clock = std::chrono::steady_clock;

std::wstring OwnFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The fake's window that belongs to `process`; null when there is none.
HWND WindowOf(DWORD process) {
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner == s->process && lstrcmpW(name, kWindowClass) == 0) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Runs `command` with its input and output on NUL and waits for it.
void RunQuietly(std::wstring command) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, static_cast<DWORD>(kWait.count()));
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
}

// Keeps `handle` open for the rest of the test program, so the id of the process or
// thread it names is not given to another. Under Wine a COM server's endpoint is
// named after its process and thread ids, and this process keeps its connection to
// an ended server's endpoint: a new fake with both ids of an old one would get calls
// on that dead connection (0x800706BF) instead of its own.
void KeepId(HANDLE handle) {
    static std::mutex mutex;
    static std::vector<HANDLE> kept;
    if (!handle) return;
    std::lock_guard<std::mutex> lock(mutex);
    kept.push_back(handle);
}

bool EndedWithin(HANDLE process, std::chrono::milliseconds bound) {
    return WaitForSingleObject(process, static_cast<DWORD>(bound.count())) == WAIT_OBJECT_0;
}

}  // namespace

std::wstring FakePath() { return OwnFolder() + L"fake_frontend_com.exe"; }

std::wstring NewLogPath() {
    static std::atomic<int> counter{0};
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    const std::wstring path = std::wstring(folder) + L"vimk_fake_frontend_" +
                              std::to_wstring(GetCurrentProcessId()) + L"_" +
                              std::to_wstring(++counter) + L".log";
    DeleteFileW(path.c_str());
    return path;
}

std::vector<std::string> ReadLog(const std::wstring& path) {
    std::vector<std::string> lines;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    // Only whole lines: a line is written with its end in one go.
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::vector<std::string> WaitForLog(const std::wstring& path, std::size_t lines) {
    const Clock::time_point deadline = Clock::now() + kWait;
    std::vector<std::string> log = ReadLog(path);
    while (log.size() < lines && Clock::now() < deadline) {
        Sleep(5);
        log = ReadLog(path);
    }
    return log;
}

int RunningFakes() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, L"fake_frontend_com.exe") == 0) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool CloseRunningFake() {
    HWND window = FindWindowW(kWindowClass, nullptr);
    if (!window) return true;
    DWORD id = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &id);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return false;
    KeepId(process);
    KeepId(OpenThread(SYNCHRONIZE, FALSE, thread));
    return PostMessageW(window, WM_CLOSE, 0, 0) && EndedWithin(process, kWait);
}

FakeProcess::FakeProcess(const std::vector<std::wstring>& options) : log_(NewLogPath()) {
    std::wstring command = Quoted(FakePath()) + L" --log " + Quoted(log_);
    for (const std::wstring& option : options) command += L" " + Quoted(option);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process_)) {
        process_ = PROCESS_INFORMATION{};
        return;
    }
    // Until the window is up, or the fake has ended (a bad option, no display).
    const Clock::time_point deadline = Clock::now() + kWait;
    while (!WindowOf(process_.dwProcessId)) {
        if (EndedWithin(process_.hProcess, std::chrono::milliseconds(5)) || Clock::now() > deadline) return;
    }
    ready_ = true;
}

FakeProcess::~FakeProcess() {
    if (process_.hProcess) {
        if (!Close()) Kill();
        KeepId(process_.hThread);
        KeepId(process_.hProcess);
    }
    DeleteFileW(log_.c_str());
}

bool FakeProcess::Running() const {
    return process_.hProcess && !EndedWithin(process_.hProcess, std::chrono::milliseconds(0));
}

bool FakeProcess::Close() {
    if (!Running()) return true;
    HWND window = WindowOf(process_.dwProcessId);
    return window && PostMessageW(window, WM_CLOSE, 0, 0) && EndedWithin(process_.hProcess, kWait);
}

void FakeProcess::Kill() {
    if (!Running()) return;
    TerminateProcess(process_.hProcess, 1);
    EndedWithin(process_.hProcess, kWait);
    // Wine's RPC service still holds the dead process's class registration; a restart
    // drops it (and every other), and the service starts again at the next COM use.
    if (UnderWine()) RunQuietly(L"net.exe stop rpcss");
}

OwnFrontEndWindow::OwnFrontEndWindow() {
    static const ATOM window_class = [] {
        WNDCLASSW description{};
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"VimkTestFrontEndWindow";
        return RegisterClassW(&description);
    }();
    if (!window_class) return;
    window_ = CreateWindowExW(0, L"VimkTestFrontEndWindow", L"RoadRunner", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                              100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

OwnFrontEndWindow::~OwnFrontEndWindow() {
    if (window_) DestroyWindow(window_);
}

RegistrationChange RegistrationChange::Removed() { return RegistrationChange(Unregister()); }

RegistrationChange RegistrationChange::WithArguments(const std::wstring& arguments) {
    return RegistrationChange(Register(FakePath(), arguments));
}

RegistrationChange::~RegistrationChange() {
    if (active_) Register(FakePath());
}

}  // namespace fake_frontend

// The program's entry on Windows: at most one instance, COM for the main thread, the
// main window, the message loop. Every way out returns 0.

#include "app/program_run.h"
#include "app/program_instance.h"
#include "app/settings_file.h"
#include "shell/win32/error_display.h"
#include "shell/win32/main_unit.h"
#include "platform/single_instance.h"

#include <windows.h>
#include <objbase.h>

#include <exception>
#include <string>

namespace {

// COM for the main thread, in a single-threaded apartment, for the program's life.
struct ComApartment {
    bool entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ~ComApartment() {
        if (entered) CoUninitialize();
    }
};

// The window's run, with Win32's parts: a console's Ctrl+C or close ends the program
// the ordinary way, through the window's close, so everything is saved; the message
// loop runs until the window is closed (its destruction runs the logic's end and
// posts the quit).
void RunProgram() {
    const auto on_signal = [](int) {
        if (VIMK_MainForm != nullptr && VIMK_MainForm->Handle() != nullptr) {
            VIMK_MainForm->NoteEndingUnattended();
            PostMessageW(VIMK_MainForm->Handle(), WM_CLOSE, 0, 0);
        }
    };
    RunMainForm(VIMK_MainForm, on_signal, [] {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    });
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Another instance's window: nothing else happens.
    if (FindWindowA("TVIMK_MainForm", "Orlimax") != nullptr) return 0;
    try {
        // And the named lock, which two programs started at the same moment cannot
        // both pass. No lock, no start: a program that cannot tell whether another
        // one uses the same vimk.ini must not run beside it.
        const platform::SingleInstance instance = platform::AcquireSingleInstance(SettingsFilePath(), kSessionLockName);
        if (instance.outcome == platform::SingleInstance::Outcome::another_running) return 0;
        if (instance.outcome == platform::SingleInstance::Outcome::failed) {
            ShowException(LockFailureText(instance.failure));
            return 0;
        }
        const ComApartment com;
        RunProgram();
    } catch (const std::exception& error) {
        ShowException(error.what());
    } catch (...) {
        ShowException(std::string());
    }
    return 0;
}

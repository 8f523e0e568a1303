// The program's entry on Windows: at most one instance, COM for the main thread, the
// main window, the message loop. Every way out returns 0.

#include "app/program_instance.h"
#include "app/settings_file.h"
#include "shell/win32/error_display.h"
#include "shell/win32/main_unit.h"
#include "platform/main_thread.h"
#include "platform/power.h"
#include "platform/signals.h"
#include "platform/single_instance.h"
#include "platform/thread.h"

#include <windows.h>
#include <objbase.h>

#include <chrono>
#include <exception>
#include <memory>

namespace {

// The reader thread's log and every other self-deleting thread should be gone
// before the process ends; the window's end has already waited for its own.
constexpr std::chrono::milliseconds kFinalThreadWait{2000};

// COM for the main thread, in a single-threaded apartment, for the program's life.
struct ComApartment {
    bool entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ~ComApartment() {
        if (entered) CoUninitialize();
    }
};

void RunProgram() {
    platform::SetMainThread();
    // A console's Ctrl+C or close ends the program the ordinary way, through the
    // window's close, so everything is saved.
    platform::TerminationSignals signals_watch([](int) {
        if (VIMK_MainForm != nullptr && VIMK_MainForm->Handle() != nullptr) {
            VIMK_MainForm->NoteEndingUnattended();
            PostMessageW(VIMK_MainForm->Handle(), WM_CLOSE, 0, 0);
        }
    });

    std::unique_ptr<TVIMK_MainForm> form(new TVIMK_MainForm);
    VIMK_MainForm = form.get();
    struct FormRelease {
        std::unique_ptr<TVIMK_MainForm>& form;
        ~FormRelease() {
            VIMK_MainForm = nullptr;
            form.reset();  // stops the link and saves, unless the window's end did
        }
    } form_release{form};
    platform::PowerNotifications power([](unsigned message, std::uintptr_t wparam) -> long {
        return VIMK_MainForm != nullptr ? VIMK_MainForm->Dispatch(message, wparam) : 0;
    });

    // Until the window is closed: its destruction runs the logic's end and posts the quit.
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    platform::WaitForAllThreadsGone(kFinalThreadWait);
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

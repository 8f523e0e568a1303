// The program's entry: at most one instance, the application, the main window, the
// event loop. Every way out returns 0, but the toolkit's own exit on a lost display,
// which keeps its code and saves all the same.

#include "shell/qt/application.h"
#include "shell/qt/main_unit.h"
#include "app/program_run.h"
#include "app/program_instance.h"
#include "app/settings_file.h"
#include "platform/main_thread.h"
#include "shell/qt/qt_main_thread.h"
#include "shell/qt/toolkit_session_bus.h"
#include "platform/signals.h"
#include "platform/single_instance.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

// The toolkit ends the process itself when its display is gone: Qt's X11 platform
// calls exit(1) from the main thread once the server's connection has broken, and a
// shutdown often takes the X server down before or together with the program. That way out runs the exit handlers, and this one runs the window's end
// steps there (the link stopped, totals and settings saved), as the close would.
// Registered once the window exists, so it runs before the exit handlers and
// destructors of everything that existed by then; on the ordinary ways out the
// window is gone already and it does nothing. Main thread only: an exit from
// another thread leaves the window alone.
void FinishBeforeExit() {
    TVIMK_MainForm* const form = VIMK_MainForm;
    if (form == nullptr || !platform::IsMainThread()) return;
    VIMK_MainForm = nullptr;  // no signal or power notification reaches it any more
    NoteEndingUnattended();
    form->Finish();
    // The threads still running may queue calls, but nobody serves them any more.
    platform::RemoveQtMainThreadWakeup();
    std::fflush(nullptr);
}

// The window's run, with Qt's parts: the main thread's wakeup through the event
// loop, a termination signal that closes the window and ends the loop, the exit hook.
void RunProgram(TApplication& app) {
    platform::InstallQtMainThreadWakeup();
    struct WakeupRemoval {
        ~WakeupRemoval() { platform::RemoveQtMainThreadWakeup(); }
    } wakeup_removal;

    const auto on_signal = [](int) {
        NoteEndingUnattended();
        if (VIMK_MainForm != nullptr) VIMK_MainForm->close();
        QCoreApplication::quit();  // also ends a message box's loop that may be open
    };
    RunMainForm(VIMK_MainForm, on_signal, [&app] {
        static const bool exit_hook = std::atexit(FinishBeforeExit) == 0;
        if (!exit_hook)
            std::fprintf(stderr, "%s: %s\n", kProgramTitle,
                         "не удалось установить обработчик выхода: при потере экрана итоги не сохранятся");
        app.exec();
    });
}

// A start refused because the single-instance lock cannot be taken: the box waits
// for a click, and a termination signal (a shutdown with nobody at the screen) ends
// it instead. exit() rather than quit(): only exit() ends a dialog's own loop while
// the application's loop has not run yet.
void ShowLockFailure(const QString& message) {
    platform::SetMainThread();
    platform::InstallQtMainThreadWakeup();  // the signal's call reaches the box's loop
    struct WakeupRemoval {
        ~WakeupRemoval() { platform::RemoveQtMainThreadWakeup(); }
    } wakeup_removal;
    platform::TerminationSignals signals_watch([](int) { QCoreApplication::exit(0); });
    ShowException(message);
}

}  // namespace

int main(int argc, char** argv) {
    // No lock, no start: a program that cannot tell whether another one uses the
    // same vimk.ini must not run beside it.
    const platform::SingleInstance instance = platform::AcquireSingleInstance(SettingsFilePath(), kSessionLockName);
    if (instance.outcome == platform::SingleInstance::Outcome::another_running) return 0;
    std::unique_ptr<TApplication> app;
    try {
        app = std::make_unique<TApplication>(argc, argv);
        // Before any box or window and any thread of ours: Qt's own use of the
        // session bus must not hold them up on a bus that does not answer.
        platform::StartToolkitAccessibility();
        if (instance.outcome == platform::SingleInstance::Outcome::failed) {
            ShowLockFailure(QString::fromStdString(StartRefusalText(instance)));
            return 0;
        }
        RunProgram(*app);
    } catch (const std::exception& error) {
        ShowException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowException(QString());
    }
    return 0;
}

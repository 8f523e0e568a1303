// Subsystem: the program entry.
#pragma once
// The program's run from the main window's start to its end, as every entry has it:
// the main thread marked, the termination signals watched from before the window
// exists until it is gone (so a signal during start-up or the final save never kills
// the program half-way), the window made and published, the power notifications
// handed to it, the toolkit's event loop, the window unpublished and destroyed (its
// destructor stops the link and saves everything), and last the self-deleting
// threads waited for. The entry supplies the toolkit's parts: what a termination
// signal does and the event loop. Main thread only.

#include "platform/main_thread.h"
#include "platform/power.h"
#include "platform/signals.h"
#include "platform/thread.h"

#include <chrono>
#include <functional>
#include <memory>

// The reader thread's log and every other self-deleting thread should be gone
// before the process ends; the window's end has already waited for its own.
inline constexpr std::chrono::milliseconds kFinalThreadWait{2000};

// Form is the program's main window, made by its default constructor, with
// Dispatch(message, wparam) for the power notifications; main_form is the program's
// pointer to it, set while it exists. on_signal runs on the main thread for a
// termination signal; event_loop runs until the window is closed.
template <class Form, class EventLoop>
void RunMainForm(Form*& main_form, std::function<void(int)> on_signal, EventLoop&& event_loop) {
    platform::SetMainThread();
    platform::TerminationSignals signals_watch(std::move(on_signal));
    {
        std::unique_ptr<Form> form(new Form);
        main_form = form.get();
        struct FormRelease {
            Form*& main_form;
            std::unique_ptr<Form>& form;
            ~FormRelease() {
                // No signal or notification may reach a window that is being destroyed.
                main_form = nullptr;
                form.reset();
            }
        } form_release{main_form, form};
        platform::PowerNotifications power([&main_form](unsigned message, std::uintptr_t wparam) -> long {
            return main_form != nullptr ? main_form->Dispatch(message, wparam) : 0;
        });
        event_loop();
    }
    platform::WaitForAllThreadsGone(kFinalThreadWait);
}

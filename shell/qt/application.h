#pragma once
// Subsystem: the program entry.
// The application object and its error display. Errors that escape an event
// handler (a timer tick, a click, a power notification) are caught where Qt
// dispatches events and shown in a critical message box titled with the program's
// title. That box is opened without waiting for it: the event loop, and with it the
// main cycle, goes on under it exactly as without it, since nobody may be there to
// click it for a whole drive. The entry shows errors that escape start-up in a box
// that does wait, as nothing else runs then. Main thread only.

#include "app/form_window.h"  // kProgramTitle

#include <QApplication>
#include <QString>

#include <functional>

// The X11 class of the window (WM_CLASS). Qt's xcb platform takes it from the
// application name, so that is what the entry sets.
inline constexpr const char* kWindowClassName = "TVIMK_MainForm";

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The critical message box with the program's title, waiting until it is closed;
// also written to stderr, where a car PC without anyone at the screen keeps it in
// its journal. For errors outside the event loop.
void ShowException(const QString& message);
// The same box opened without waiting: it stays until it is closed, and the loop
// goes on meanwhile. It never keeps the program alive once the window is closed.
void ShowExceptionWithoutWaiting(const QString& message);
// Tests replace the box (which would wait for a click); empty restores it.
void SetExceptionDisplayForTests(std::function<void(const QString&)> display);

// Set when a termination signal ends the program, or the toolkit ends it because the
// display is gone: errors of the final save then go to stderr only, since a shutdown
// must not wait for a click nobody will make (nor open a box on no screen).
void NoteEndingUnattended();
bool EndingUnattended();

/*
 * Keeps exceptions from event handlers out of Qt's event loop: notify catches them and passes
 * their text to ShowException, which writes it to stderr and then to the test display or a message
 * box.
 */
#include "app/application.h"

#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace {
std::function<void(const QString&)> test_display;
bool ending_by_signal = false;
}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(kWindowClassName));
    setApplicationDisplayName(QString::fromLatin1(kProgramTitle));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowException(QString());  // an object that is no exception: an empty message
    }
    // Reached only after a throw: the event is reported as not handled.
    return false;
}

void ShowException(const QString& message) {
    std::fprintf(stderr, "%s: %s\n", kProgramTitle, message.toLocal8Bit().constData());
    // Flushed first, because the box below blocks until it is dismissed.
    std::fflush(stderr);
    if (test_display) {
        test_display(message);
        return;
    }
    // Widgets need an application object; without one, stderr alone gets the message.
    if (QApplication::instance() == nullptr) return;
    QMessageBox::critical(nullptr, QString::fromLatin1(kProgramTitle), message);
}

// An empty function restores the message box.
void SetExceptionDisplayForTests(std::function<void(const QString&)> display) {
    test_display = std::move(display);
}

void NoteEndingBySignal() { ending_by_signal = true; }
bool EndingBySignal() { return ending_by_signal; }

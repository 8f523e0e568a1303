#include "shell/qt/application.h"

#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace {
std::function<void(const QString&)> test_display;
bool ending_unattended = false;
}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromLatin1(kWindowClassName));
    setApplicationDisplayName(QString::fromLatin1(kProgramTitle));
    // The Wayland app id is the desktop entry's name (vimk.desktop); the X11 class its StartupWMClass.
    setDesktopFileName(QStringLiteral("vimk"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowExceptionWithoutWaiting(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowExceptionWithoutWaiting(QString());  // an object that is no exception: an empty message
    }
    return false;
}

namespace {

// Journal first; true when a test took the message instead of a box.
bool Report(const QString& message) {
    std::fprintf(stderr, "%s: %s\n", kProgramTitle, message.toLocal8Bit().constData());
    std::fflush(stderr);
    if (test_display) {
        test_display(message);
        return true;
    }
    return QApplication::instance() == nullptr;
}

}  // namespace

void ShowException(const QString& message) {
    if (Report(message)) return;
    QMessageBox::critical(nullptr, QString::fromLatin1(kProgramTitle), message);
}

void ShowExceptionWithoutWaiting(const QString& message) {
    if (Report(message)) return;
    // exec() would run a nested loop inside the handler that failed, and Qt does not
    // deliver a timer again while its handler is on the stack: the main cycle would
    // stop for as long as the box stays open.
    auto* box = new QMessageBox(QMessageBox::Critical, QString::fromLatin1(kProgramTitle), message,
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void SetExceptionDisplayForTests(std::function<void(const QString&)> display) {
    test_display = std::move(display);
}

void NoteEndingUnattended() { ending_unattended = true; }
bool EndingUnattended() { return ending_unattended; }

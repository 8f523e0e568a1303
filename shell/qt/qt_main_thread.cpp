#include "shell/qt/qt_main_thread.h"

#include "platform/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace platform {

void InstallQtMainThreadWakeup() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    // Posting an event is safe from any thread; the pump itself runs on the main thread.
    SetMainThreadWakeup([app] { QMetaObject::invokeMethod(app, [] { PumpMainThread(); }, Qt::QueuedConnection); });
}

void RemoveQtMainThreadWakeup() { SetMainThreadWakeup(nullptr); }

}  // namespace platform

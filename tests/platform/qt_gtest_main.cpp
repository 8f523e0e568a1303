// main() for the tests that need a QApplication: widgets on Qt's offscreen platform
// unless a platform is named, then GoogleTest. Linked before gtest_main, so this one runs.
// The main-thread dispatcher is served by the event loop, as in the program.

#include "platform/main_thread.h"
#include "shell/qt/qt_main_thread.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::SetMainThread();
    platform::InstallQtMainThreadWakeup();
    const int result = RUN_ALL_TESTS();
    platform::RemoveQtMainThreadWakeup();
    return result;
}

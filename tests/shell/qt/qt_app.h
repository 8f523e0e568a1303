#pragma once
// One QApplication for a widget test, on the offscreen platform unless the
// environment chooses another, with the window's font ("Arial Narrow", 22 px).

#include <QApplication>
#include <QFont>

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "vimk-ui-test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a QApplication torn down among the static destructors at
    // exit crashes in Qt's own clean-up.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline QFont WindowFont() {
    QFont font("Arial Narrow");
    font.setPixelSize(22);
    return font;
}

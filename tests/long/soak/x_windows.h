#pragma once
// The program's windows as the X server sees them, through xdotool and xprop.
//
// The main window is the one top-level window titled "Orlimax" of X11 class
// "TVIMK_MainForm" that is transient for nothing. An error box has the same title
// and class (it carries the program's title), but it is a dialog
// (_NET_WM_WINDOW_TYPE_DIALOG) transient for the program's client leader, and it is
// mapped. The client leader is an unmapped 1x1 window also titled "Orlimax", so only
// viewable windows are counted: any viewable window of the program or titled
// "Orlimax" other than the main one is a box.

#include <QString>
#include <QStringList>

#include <optional>

namespace soak {

class XScreen {
public:
    explicit XScreen(QString display) : display_(std::move(display)) {}

    // The main window of the process once it is viewable; nothing after the time-out.
    std::optional<QString> WaitForMainWindow(qint64 pid, int timeout_ms);
    // Maps the window and clicks the tab of the readouts page ("Текущие").
    void ShowReadoutsPage(const QString& window);

    struct Look {
        bool main_viewable = false;
        QStringList others;  // each described by its id, title, type and transient-for
    };
    Look LookAt(qint64 pid, const QString& main_window);

private:
    QStringList ViewableWindows(qint64 pid);
    QString Properties(const QString& window);
    QString Run(const QString& program, const QStringList& arguments);

    QString display_;
};

}  // namespace soak

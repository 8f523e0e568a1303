/*
 * Finds and drives windows by running xdotool and xprop as child processes and reading the text
 * they print. Windows are handled as xdotool's id strings: the wait picks the main one by its
 * properties, and later looks sort the viewable windows by comparing ids with it.
 */
#include "tests/long/soak/x_windows.h"

#include "tests/platform/qt_test_support.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace soak {

// DISPLAY is set for the child alone. A tool that hangs is killed after 10 s, and what it had
// printed by then is still returned; the exit code is not looked at.
QString XScreen::Run(const QString& program, const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(1000);
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList XScreen::ViewableWindows(qint64 pid) {
    QStringList ids = Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--pid"), QString::number(pid)})
                          .split('\n', Qt::SkipEmptyParts);
    const QStringList named = Run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("^Orlimax$")})
                                  .split('\n', Qt::SkipEmptyParts);
    // The search by title can add windows the search by pid did not give; one found by both is
    // listed once.
    for (const QString& id : named)
        if (!ids.contains(id)) ids << id;
    return ids;
}

QString XScreen::Properties(const QString& window) {
    // simplified() turns line breaks and runs of spaces into single spaces, the form that the
    // match on WM_TRANSIENT_FOR in WaitForMainWindow relies on.
    return Run(QStringLiteral("xprop"), {QStringLiteral("-notype"), QStringLiteral("-id"), window,
                                         QStringLiteral("WM_NAME"), QStringLiteral("WM_CLASS"),
                                         QStringLiteral("_NET_WM_WINDOW_TYPE"), QStringLiteral("WM_TRANSIENT_FOR")})
        .simplified()
        .remove(QStringLiteral("_NET_WM_WINDOW_TYPE_"));
}

std::optional<QString> XScreen::WaitForMainWindow(qint64 pid, int timeout_ms) {
    std::optional<QString> main;
    testsupport::PumpEventsUntil(
        [&] {
            for (const QString& id : ViewableWindows(pid)) {
                const QString props = Properties(id);
                if (props.contains(QStringLiteral("\"TVIMK_MainForm\"")) &&
                    props.contains(QStringLiteral("WM_TRANSIENT_FOR: not found"))) {
                    main = id;
                    return true;
                }
            }
            return false;
        },
        timeout_ms);
    return main;
}

void XScreen::ShowReadoutsPage(const QString& window) {
    Run(QStringLiteral("xdotool"), {QStringLiteral("windowmap"), window});
    // The click point is counted from the window's own corner, so it depends on the layout of the
    // tabs.
    Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                    QStringLiteral("48"), QStringLiteral("16"), QStringLiteral("click"),
                                    QStringLiteral("1")});
}

XScreen::Look XScreen::LookAt(qint64 pid, const QString& main_window) {
    Look look;
    for (const QString& id : ViewableWindows(pid)) {
        if (id == main_window) {
            look.main_viewable = true;
        } else {
            look.others << id + ": " + Properties(id);
        }
    }
    return look;
}

}  // namespace soak

// The widgets' floor: a window of the program's size with eleven plain labels
// in the readouts' places and of their size (taken from the window's own form
// table), each with its own palette and font, whose texts all change every
// 250 ms, and nothing else: no bevels, no tabs, no link.
//
// Usage: reference_window   (runs until SIGTERM or SIGINT; any Qt platform)

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "ui/form_table.h"

#include <vector>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

int stop_pipe[2];
void Stop(int) {
    const char c = 0;
    (void)!::write(stop_pipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (::pipe(stop_pipe) != 0) return 1;
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    QSocketNotifier stopper(stop_pipe[0], QSocketNotifier::Read);
    QObject::connect(&stopper, &QSocketNotifier::activated, &app, &QApplication::quit);

    QWidget window;
    window.setWindowTitle(QStringLiteral("reference window"));
    window.resize(794, 405);
    QPalette page = window.palette();
    page.setColor(QPalette::Window, Qt::black);
    window.setPalette(page);
    window.setAutoFillBackground(true);

    std::vector<QLabel*> labels;
    for (const FormComponent& readout : FormComponents()) {
        if (readout.kind != FormKind::ReadoutPanel) continue;
        auto* label = new QLabel(&window);
        const FormPlace& p = readout.place;
        label->setGeometry(p.left, p.top, p.width, p.height);
        label->setAlignment(Qt::AlignCenter);
        QPalette pal = label->palette();
        pal.setColor(QPalette::Window, QColor(0, 0, 128));
        pal.setColor(QPalette::WindowText, QColor(255, 255, 0));
        label->setPalette(pal);
        label->setAutoFillBackground(true);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(29);
        font.setBold(true);
        label->setFont(font);
        labels.push_back(label);
    }
    if (labels.size() != 11) return 1;

    long tick = 0;
    QTimer timer;
    timer.setInterval(250);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++tick;
        for (std::size_t i = 0; i < labels.size(); ++i)
            labels[i]->setText(QString::number((tick * 37 + static_cast<long>(i) * 11) % 1000 / 10.0, 'f', 1));
    });
    timer.start();
    window.show();
    const int code = app.exec();
    std::fprintf(stderr, "reference_window: %ld ticks\n", tick);
    return code;
}

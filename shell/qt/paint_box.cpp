/*
 * Each paint event opens a painter on the widget, binds it to the canvas directly or over the kept
 * backdrop, runs OnPaint, and ends the canvas while that painter still exists.
 */
#include "shell/qt/paint_box.h"

#include <QPainter>

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {}

void TPaintBox::SetKeepsBackdrop(bool keeps) {
    keeps_backdrop_ = keeps;
    // Its paint covers the whole box with the ground: nothing behind it to paint first.
    setAttribute(Qt::WA_OpaquePaintEvent, keeps);
    if (!keeps) canvas_.ForgetBackdrop();
}

QColor TPaintBox::Ground() const {
    // The topmost parent counts as a window, so the box's own palette serves only without a
    // parent.
    for (const QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
        if (w->autoFillBackground() || w->isWindow()) return w->palette().color(w->backgroundRole());
    return palette().color(QPalette::Window);
}

void TPaintBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (keeps_backdrop_) {
        canvas_.BeginOverBackdrop(painter, font(), size(), devicePixelRatio(), Ground(), logicalDpiY());
    } else {
        canvas_.Begin(painter, font());
    }
    if (OnPaint) OnPaint();
    canvas_.End();
}

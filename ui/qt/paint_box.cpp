/*
 * The canvas borrows a local painter, so End must come before paintEvent returns.
 */
#include "ui/qt/paint_box.h"

#include <QPainter>

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {}

void TPaintBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    canvas_.Begin(painter, font());
    if (OnPaint) OnPaint();
    canvas_.End();
}

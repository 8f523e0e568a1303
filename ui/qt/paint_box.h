#pragma once
// A widget that is only a surface: on every paint it binds a painter on itself
// into its canvas and calls OnPaint, which draws everything again. It paints no
// background of its own, so the page behind it shows through.

#include "ui/qt/qpainter_canvas.h"

#include <QWidget>

#include <functional>

class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    QPainterCanvas& Canvas() { return canvas_; }
    std::function<void()> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterCanvas canvas_;
};

#pragma once
// Subsystem: the round gauge.
// A widget that is only a surface: on every paint it binds a painter on itself
// into its canvas and calls OnPaint, which draws everything again. It paints no
// background of its own, so the page behind it shows through.
//
// A box that keeps a backdrop (SetKeepsBackdrop) instead paints on the ground of
// the page behind it (the colour of the nearest widget that fills its
// background), and its canvas starts each paint from what OnPaint kept with
// KeepBackdrop in an earlier paint of the same size and ground.

#include "shell/qt/qpainter_canvas.h"

#include <QWidget>

#include <functional>

class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    QPainterCanvas& Canvas() { return canvas_; }
    std::function<void()> OnPaint;

    void SetKeepsBackdrop(bool keeps);
    bool KeepsBackdrop() const { return keeps_backdrop_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor Ground() const;

    QPainterCanvas canvas_;
    bool keeps_backdrop_ = false;
};

#pragma once

#include "DeruzevApp/Support/EventLoop.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <functional>

namespace deruzev::test {

// A window painting a background of its own under an animated widget: a
// gradient, so that a copy of it laid back in the wrong place would show;
// across the window, or from top to bottom (each row of one colour) when
// `downwards`. It counts its paints.
class Backdrop : public QWidget {
public:
    QColor from{230, 236, 245};
    QColor to{40, 60, 90};
    bool downwards = false;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter painter(this);
        QLinearGradient gradient(0, 0, downwards ? 0 : width(), height());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(rect(), gradient);
    }
};

// The window as it stands in its backing store, and as painted afresh from
// its widgets at the same moment: the largest difference of any channel.
inline int shownAgainstPainted(QWidget& window) {
    const QImage shown =
        window.windowHandle()->screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != painted.size()) {
        return 255;
    }
    int largest = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = painted.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    return largest;
}

// For an animated widget on `window` whose frames lay back a copy of what
// the window painted under it (`frames(count)` plays that many frames):
// frame after frame the window is not painted again, except once in
// `framesBetweenCopies`, and the screen shows what painting everything
// afresh gives, also after the window changes its colour and after the
// widget moves.
inline void expectFramesLayBackTheBackdrop(Backdrop& window, QWidget& animated, const std::function<void(int)>& frames,
                                           int framesBetweenCopies) {
    const int paintsBefore = window.paints;
    frames(framesBetweenCopies * 2 / 3);
    EXPECT_LE(window.paints - paintsBefore, 1);
    EXPECT_LE(shownAgainstPainted(window), 1);

    // Now and then the window paints under the widget again.
    frames(framesBetweenCopies * 2 / 3);
    EXPECT_GE(window.paints - paintsBefore, 1);

    // The window's own repaint is taken for the frames that follow.
    window.from = QColor(250, 200, 120);
    window.update();
    settle();
    frames(5);
    EXPECT_LE(shownAgainstPainted(window), 1);

    // Moved within the window, the widget takes what lies under its new place.
    animated.move(10, 30);
    settle();
    frames(5);
    EXPECT_LE(shownAgainstPainted(window), 1);
}

} // namespace deruzev::test

#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QTransform>
#include <optional>
#include <vector>

class QEvent;
class QPainter;
class QWidget;

namespace deruzev {

// A copy of what the widgets below a see-through widget painted under it.
//
// An animation that only moves what the widget draws itself (a mark going
// round a ring, bands rippling) would otherwise have every widget below it
// paint its part again at every frame: the window, the cards, the track.
// With the copy, a frame marks the widget opaque for that one repaint, so Qt
// paints nothing under it, and the widget lays the copy back before drawing
// over it. Any other repaint lets the widgets below paint first and takes
// the copy afresh there, and so does one frame in `framesBetweenCopies`, in
// case something below changed within a frame's own repaint.
//
// The copy is kept in device pixels and only where the widget's pixels are
// whole device pixels at a whole-number ratio; anywhere else every frame is
// a plain one. It is dropped when the widget moves within its window, is
// resized, or changes its ratio, palette or style.
class UnderlayCopy {
public:
    static constexpr int usualFramesBetweenCopies = 30;

    explicit UnderlayCopy(QWidget& owner, int framesBetweenCopies = usualFramesBetweenCopies);

    // Before a frame asks for `area` to be repainted: lets the copy stand in
    // for the widgets below when it holds all of `area`, and lets them paint
    // otherwise. Answers whether the copy stands in.
    bool prepareFrame(const QRect& area);
    // The next repaint lets the widgets below paint first.
    void paintBelow();
    // At the start of the owner's paint: whether this repaint lays the copy
    // back. Every later repaint lets the widgets below paint again.
    bool beginPaint();

    // The image a painter draws into, when it draws on one this can copy to
    // and from (premultiplied ARGB32 or RGB32, not shared, only scaled and
    // moved, downwards); otherwise none.
    static QImage* deviceImage(QPainter& painter);
    // The widget's place in pixels on its device, if `toDevice` only scales
    // by `ratio`, a whole number, and moves by whole pixels.
    static std::optional<QPoint> devicePlace(const QTransform& toDevice, qreal ratio);

    // Copies what lies under `part` (widget coordinates) from `device`, where
    // the widgets below have just painted it.
    void take(const QImage& device, const QRect& part, const QTransform& toDevice);
    // Lays the copy back under `part`; answers the parts of it no copy was
    // taken for (they need the widgets below to paint).
    QRegion restore(QImage& device, const QRect& part, const QTransform& toDevice) const;
    // The same through a painter on any other device.
    QRegion restore(QPainter& painter, const QRegion& region) const;
    // Whether the copy holds all of `part` (widget coordinates) and every
    // row of it there is of one colour (a plain fill, a vertical gradient).
    // If so, `rows` holds those colours, one for each row of `device`, for
    // the rows `part` covers there; whoever draws then lays them down
    // instead of the copy.
    bool plainRows(const QImage& device, const QRect& part, const QTransform& toDevice, std::vector<QRgb>& rows) const;
    // On a repaint that lays the copy back, `restore`; on any other, `take`
    // (and nothing is missing).
    QRegion layBackOrTake(QImage& device, const QRect& part, const QTransform& toDevice, bool laysBack);
    // Has the widgets below paint `missing` again after this repaint: an
    // opaque repaint found no copy there.
    void repaintMissing(const QRegion& missing);

    // Forgets the copy when what lies below may have changed; call from the
    // owner's event().
    void follow(const QEvent& event);

private:
    // What was copied of one row of pixels since the copy was last
    // forgotten: every pixel taken lies within left..right, and with `plain`
    // they are all `colour`.
    struct Row {
        int left = 0;
        int right = -1;
        QRgb colour = 0;
        bool plain = false;
    };

    QPoint placeInWindow() const;
    // An image of `size` over `storage_`, which only grows.
    QImage reusedImage(QSize size, QImage::Format format);
    void forget();
    // Notes row `row` of the copy, columns left..right, just taken.
    void noteRow(int row, int left, int right);

    QWidget& owner_;
    int framesBetweenCopies_;
    // The whole widget, in device pixels, over `storage_`.
    std::vector<QRgb> storage_;
    QImage pixels_;
    // What it was taken for: the widget's place in its window and the pixel
    // ratio.
    QPoint place_;
    qreal ratio_ = 0;
    // The parts copied since.
    QRegion taken_;
    // One for each row of `pixels_`.
    std::vector<Row> rows_;
    int framesSinceTaken_ = 0;
};

} // namespace deruzev

/*
 * Lays out and paints a row of titled segments and turns input into a choice. Segment positions
 * are not stored: segmentRect works them out from the titles and the present width, and painting
 * and hit testing both use it, so a click lands on what is drawn. Clicks and arrow keys both end
 * in choose, which sets the selection and then emits.
 */
#include "Interface/Design/SegmentedControl.h"

#include "Interface/Design/ComponentShapes.h"
#include "Interface/Design/CutText.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/TabTint.h"
#include "Interface/Design/Typography.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <numeric>

namespace deruzev {

namespace {
constexpr double controlSegmentHeight = 24;
} // namespace

QFont SegmentedControl::segmentFont() { return Typography::system(12, QFont::Medium); }

std::vector<double> SegmentedControl::segmentWidths(const QStringList& titles, double available) {
    const QFontMetricsF metrics(segmentFont());
    std::vector<double> widths;
    double total = 0;
    for (const auto& title : titles) {
        // The advance is rounded up to keep widths whole: 40.3 gives 41 + 2 * 12 = 65.
        widths.push_back(std::ceil(metrics.horizontalAdvance(title)) + 2 * segmentTextPadding);
        total += widths.back();
    }
    // Narrower than the titles need (long titles, a narrow window): every
    // segment gives up the same share and its title is cut at its end.
    if (available > 0 && total > available) {
        for (auto& w : widths) {
            // Rounding down keeps the sum within `available`: 65 and 85 in 100 points become 43
            // and 56, with one point left over.
            w = std::floor(w * available / total);
        }
    }
    return widths;
}

double SegmentedControl::naturalWidth(const QStringList& titles) {
    // An available width of 0 turns the shrinking off.
    const auto widths = segmentWidths(titles, 0);
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

SegmentedControl::SegmentedControl(QStringList titles, QWidget* parent) : QWidget(parent), titles_(std::move(titles)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void SegmentedControl::setSelectedIndex(int index) {
    // An index outside the titles becomes -1, so selected_ is either -1 or a valid position.
    const int next = index >= 0 && index < titles_.size() ? index : -1;
    if (next != selected_) {
        selected_ = next;
        update();
    }
}

void SegmentedControl::choose(int index) {
    if (!isEnabled() || index < 0 || index >= titles_.size()) {
        return;
    }
    // Stored before the signal, so a slot that reads selectedIndex() sees the new value. Choosing
    // the selected segment again still emits.
    setSelectedIndex(index);
    emit chosen(index);
}

QRectF SegmentedControl::segmentRect(int index) const {
    if (index < 0 || index >= titles_.size()) {
        return {};
    }
    const auto widths = segmentWidths(titles_, width());
    double x = 0;
    for (int i = 0; i < index; ++i) {
        x += widths[static_cast<std::size_t>(i)];
    }
    // Placed as if left to right, by summing the widths before it; mirroring comes last.
    const QRectF box(x, (height() - controlSegmentHeight) / 2, widths[static_cast<std::size_t>(index)],
                     controlSegmentHeight);
    return ComponentShapes::mirrored(box, width(), layoutDirection() == Qt::RightToLeft);
}

QSize SegmentedControl::sizeHint() const {
    return ComponentShapes::ceilSize(naturalWidth(titles_), controlSegmentHeight);
}

QSize SegmentedControl::minimumSizeHint() const {
    // 36 points a segment however long its title, so four segments give 144.
    return ComponentShapes::ceilSize(static_cast<double>(titles_.size()) * 3 * segmentTextPadding,
                                     controlSegmentHeight);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < titles_.size(); ++i) {
        if (segmentRect(i).contains(event->position())) {
            choose(i);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    // Steps count in title order, so right to left the Right key goes to the earlier title, which
    // lies on that side.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    if (event->key() == Qt::Key_Right) {
        step = rightToLeft ? -1 : 1;
    } else if (event->key() == Qt::Key_Left) {
        step = rightToLeft ? 1 : -1;
    }
    if (step == 0 || titles_.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With nothing selected, the start is just outside the row, so the step enters at its near
    // end: forward goes from -1 to 0, back among three titles from 3 to 2.
    const int from = selected_ < 0 ? (step > 0 ? -1 : static_cast<int>(titles_.size())) : selected_;
    const int next = from + step;
    // No wrapping: at either end the selection stays and nothing is emitted.
    if (next >= 0 && next < titles_.size()) {
        choose(next);
    }
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    if (titles_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    painter.setFont(segmentFont());
    // The track spans the segments, not the widget, since rounding down can leave the row
    // narrower.
    const QRectF whole = segmentRect(0).united(segmentRect(static_cast<int>(titles_.size()) - 1));
    const CornerShape shape{controlSegmentHeight / 2 - 4};
    painter.fillPath(shape.path(whole), Brand::trackFill().current());
    CutText::begin(this);
    for (int i = 0; i < titles_.size(); ++i) {
        const QRectF box = segmentRect(i);
        if (i == selected_) {
            painter.fillPath(shape.path(box.adjusted(2, 2, -2, -2)), TabTint::of(this).current());
            painter.setPen(Brand::onTint().current());
        } else {
            painter.setPen(Brand::label().current());
        }
        // The limit is the box less 12, only half the padding segmentWidths added, so a squeezed
        // segment gives up padding before letters.
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine,
                         CutText::fitted(this, titles_[i], segmentFont(), box.width() - segmentTextPadding));
    }
    CutText::end(this);
}

} // namespace deruzev

#include "moc_SegmentedControl.cpp"

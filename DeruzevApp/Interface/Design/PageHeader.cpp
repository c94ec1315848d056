/*
 * Lays out and draws a page's title, subtitle and trailing control in one row. The work is in
 * layoutParts, which stores the boxes and the cut subtitle and places the trailing widget;
 * painting and the geometry getters call it first and then read what it stored. It returns early
 * while size and direction are unchanged, so a change of another kind has to clear laidOutFor_ to
 * be noticed, as changeEvent does. Since const getters can trigger it, the stored results are
 * mutable.
 */
#include "Interface/Design/PageHeader.h"

#include "Interface/Design/ComponentShapes.h"
#include "Interface/Design/CutText.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Design/Typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace deruzev {

namespace {

constexpr double headerLeading = 28;
constexpr double headerTop = 20;
constexpr double headerBottom = 14;
constexpr double pageTitleSpacing = 14;

QFont pageTitleFont() { return Typography::system(22, QFont::DemiBold); }
QFont subtitleFont() { return Typography::monospaced(11.5); }

} // namespace

PageHeader::PageHeader(QString title, QString subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), subtitle_(std::move(subtitle)), trailing_(trailing) {
    if (trailing_) {
        // The trailing control becomes a child, so it is deleted with the header and its geometry
        // is in header coordinates. A null pointer is allowed and means no control.
        trailing_->setParent(this);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layoutParts();
}

QRectF PageHeader::titleRect() const {
    // Laying out here gives a right answer even when the size was changed and no resize event has
    // arrived yet, as happens with a hidden widget.
    layoutParts();
    return titleRect_;
}

QRectF PageHeader::subtitleRect() const {
    layoutParts();
    return subtitleRect_;
}

QString PageHeader::shownSubtitle() const {
    layoutParts();
    return shownSubtitle_;
}

QRect PageHeader::trailingRect() const {
    layoutParts();
    return trailing_ != nullptr ? trailing_->geometry() : QRect();
}

QSize PageHeader::sizeHint() const {
    const QFontMetricsF title(pageTitleFont());
    const QFontMetricsF subtitle(subtitleFont());
    const QSize trailing = trailing_ ? trailing_->sizeHint() : QSize();
    const double rowHeight = std::max(title.height(), static_cast<double>(trailing.height()));
    // The preferred width holds the whole subtitle; the height follows the taller of the title and
    // the trailing control.
    return ComponentShapes::ceilSize(headerLeading + title.horizontalAdvance(title_) + pageTitleSpacing +
                                         subtitle.horizontalAdvance(subtitle_) + Spacing::extraLarge +
                                         trailing.width() + headerLeading,
                                     headerTop + rowHeight + headerBottom);
}

QSize PageHeader::minimumSizeHint() const {
    const QFontMetricsF title(pageTitleFont());
    const QSize trailing = trailing_ ? trailing_->sizeHint() : QSize();
    // The subtitle's own width is left out, so it can shrink to nothing, but the gaps on both
    // sides of it stay counted. The height is that of sizeHint because the row never gets lower.
    return {static_cast<int>(std::ceil(headerLeading + title.horizontalAdvance(title_) + pageTitleSpacing +
                                       Spacing::extraLarge + trailing.width() + headerLeading)),
            sizeHint().height()};
}

void PageHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void PageHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange) {
        // An empty QSize is -1 by -1, which no widget's size equals, so the next call can't return
        // early. A font change alone leaves size and direction as they were and would otherwise be
        // skipped.
        laidOutFor_ = QSize();
        layoutParts();
        update();
    }
    QWidget::changeEvent(event);
}

void PageHeader::layoutParts() const {
    if (laidOutFor_ == size() && laidOutDirection_ == layoutDirection()) {
        return;
    }
    laidOutFor_ = size();
    laidOutDirection_ = layoutDirection();
    const QFontMetricsF title(pageTitleFont());
    const QFontMetricsF subtitle(subtitleFont());
    const QSize trailingSize = trailing_ ? trailing_->sizeHint() : QSize(0, 0);
    const double width = this->width();
    const double rowHeight = std::max(title.height(), static_cast<double>(trailingSize.height()));
    const double rowTop = headerTop;
    // The title is centred in the row and its baseline then serves both texts. With a row 40 tall,
    // a title 28 tall and an ascent of 22, the baseline is at 20 + 6 + 22 = 48.
    const double baseline = rowTop + (rowHeight - title.height()) / 2 + title.ascent();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;

    // Laid out left to right, then mirrored for right-to-left languages.
    QRectF titleBox(headerLeading, baseline - title.ascent(), title.horizontalAdvance(title_), title.height());
    // Set against the right margin at its hinted size and centred in the row.
    QRectF trailingBox(width - headerLeading - trailingSize.width(), rowTop + (rowHeight - trailingSize.height()) / 2,
                       trailingSize.width(), trailingSize.height());
    const double subtitleLeft = titleBox.right() + pageTitleSpacing;
    // What is left between the title and the trailing control, or zero when they leave nothing. At
    // width 600, with a title 120 wide and a control 80 wide, the subtitle starts at 28 + 120 + 14
    // = 162 and the control at 492, so the room is 330 less Spacing::extraLarge.
    const double subtitleRoom = std::max(0.0, trailingBox.left() - Spacing::extraLarge - subtitleLeft);
    // The whole subtitle is the header's tooltip while it is cut.
    shownSubtitle_ = CutText::line(const_cast<PageHeader*>(this), subtitle_, subtitleFont(), subtitleRoom);
    // Each box starts its own font's ascent above the shared baseline, so the smaller subtitle
    // stands on the same line as the title instead of hanging from its top.
    QRectF subtitleBox(subtitleLeft, baseline - subtitle.ascent(),
                       std::min(subtitleRoom, subtitle.horizontalAdvance(shownSubtitle_)), subtitle.height());

    titleRect_ = ComponentShapes::mirrored(titleBox, width, rightToLeft);
    subtitleRect_ = ComponentShapes::mirrored(subtitleBox, width, rightToLeft);
    if (trailing_) {
        // toAlignedRect rounds outwards to whole pixels, so the control never gets less than its
        // box.
        trailing_->setGeometry(ComponentShapes::mirrored(trailingBox, width, rightToLeft).toAlignedRect());
    }
}

void PageHeader::paintEvent(QPaintEvent*) {
    layoutParts();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // With this direction Qt reads AlignLeft as the leading side, so right-to-left text holds to
    // the right of its mirrored box.
    painter.setLayoutDirection(layoutDirection());
    painter.setFont(pageTitleFont());
    painter.setPen(Brand::label().current());
    // Not clipped to the line's box: an underscore or a letter of a fallback
    // font reaches below the font's own descent.
    painter.drawText(titleRect_, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, title_);
    // Empty when there is no subtitle, and then there is nothing to draw.
    if (!shownSubtitle_.isEmpty()) {
        painter.setFont(subtitleFont());
        painter.setPen(Brand::tertiaryLabel().current());
        painter.drawText(subtitleRect_, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         shownSubtitle_);
    }
}

} // namespace deruzev

#include "moc_PageHeader.cpp"

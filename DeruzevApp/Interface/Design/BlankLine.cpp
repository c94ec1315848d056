#include "Interface/Design/BlankLine.h"

#include <QFontMetrics>
#include <QStyle>
#include <cmath>

namespace deruzev {

BlankLine::BlankLine(QFont font, Qt::Alignment alignment, QWidget* content, QWidget* parent)
    : QWidget(parent), font_(std::move(font)), alignment_(alignment), content_(content) {
    if (content_) {
        content_->setParent(this);
    }
    setMinimumHeight(lineHeight());
    place();
}

int BlankLine::lineHeight() const { return QFontMetrics(font_).height(); }

QSize BlankLine::sizeHint() const {
    const QSize inner = content_ ? content_->sizeHint() : QSize(0, 0);
    return {std::max(0, inner.width()), std::max(lineHeight(), inner.height())};
}

QSize BlankLine::minimumSizeHint() const { return {0, lineHeight()}; }

void BlankLine::resizeEvent(QResizeEvent*) { place(); }

void BlankLine::place() {
    if (!content_) {
        return;
    }
    const QSize inner = content_->sizeHint().boundedTo(size()).expandedTo(QSize(0, 0));
    content_->setGeometry(QStyle::alignedRect(layoutDirection(), alignment_, inner, rect()));
}

} // namespace deruzev

#include "moc_BlankLine.cpp"

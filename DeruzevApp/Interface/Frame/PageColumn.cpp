#include "Interface/Frame/PageColumn.h"

#include "Interface/Design/DesignTokens.h"

#include <QPainter>

namespace deruzev {

PageColumn::PageColumn(QWidget* parent) : QWidget(parent) {}

void PageColumn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Brand::windowBackground(*this));
}

} // namespace deruzev

#include "moc_PageColumn.cpp"

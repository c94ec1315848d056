#include "Interface/Frame/PanePicker.h"

#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Store/Modules/ScanModule.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace deruzev {
namespace {

constexpr double paneHorizontalPadding = 24;
constexpr double paneSegmentHeight = 24;
constexpr double segmentTextPadding = SegmentedControl::segmentTextPadding;

QFont segmentFont() { return SegmentedControl::segmentFont(); }

} // namespace

PanePicker::PanePicker(WindowState& windowState, AppTab tab, QWidget* parent)
    : QWidget(parent), windowState_(windowState), tab_(tab), ids_(AppTabs::moduleIDs(tab)) {
    for (const auto& id : ids_) {
        const auto module = ScanModules::fromRawValue(id);
        titles_.push_back(QString::fromStdString(module ? ScanModules::title(*module) : id));
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(Spacing::large * 2 + paneSegmentHeight + 1));
    connect(&windowState_, &WindowState::paneModuleIDsChanged, this, qOverload<>(&QWidget::update));
}

int PanePicker::selectedIndex() const {
    const auto chosen = windowState_.paneModuleID(tab_);
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        if (chosen && ids_[i] == *chosen) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<double> PanePicker::segmentWidths() const {
    return SegmentedControl::segmentWidths(titles_, width() - 2 * paneHorizontalPadding);
}

QRectF PanePicker::segmentRect(int index) const {
    const auto widths = segmentWidths();
    double x = paneHorizontalPadding;
    for (int i = 0; i < index; ++i) {
        x += widths[static_cast<std::size_t>(i)];
    }
    const QRectF rect(x, Spacing::large, widths[static_cast<std::size_t>(index)], paneSegmentHeight);
    if (layoutDirection() == Qt::RightToLeft) {
        return {width() - rect.x() - rect.width(), rect.y(), rect.width(), rect.height()};
    }
    return rect;
}

void PanePicker::choose(int index) {
    if (index < 0 || index >= static_cast<int>(ids_.size())) {
        return;
    }
    auto chosen = windowState_.paneModuleIDs();
    chosen[tab_] = ids_[static_cast<std::size_t>(index)];
    windowState_.setPaneModuleIDs(std::move(chosen));
}

QSize PanePicker::sizeHint() const {
    return {static_cast<int>(std::ceil(SegmentedControl::naturalWidth(titles_) + 2 * paneHorizontalPadding)), height()};
}

void PanePicker::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < static_cast<int>(ids_.size()); ++i) {
        if (segmentRect(i).contains(event->position())) {
            choose(i);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void PanePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(segmentFont());
    const int selected = selectedIndex();
    if (!ids_.empty()) {
        QRectF whole = segmentRect(0).united(segmentRect(static_cast<int>(ids_.size()) - 1));
        const CornerShape shape{paneSegmentHeight / 2 - 4};
        painter.fillPath(shape.path(whole), Brand::trackFill().current());
        for (int i = 0; i < static_cast<int>(ids_.size()); ++i) {
            const QRectF rect = segmentRect(i);
            if (i == selected) {
                painter.fillPath(shape.path(rect.adjusted(2, 2, -2, -2)), Brand::accent().current());
                painter.setPen(Brand::onTint().current());
            } else {
                painter.setPen(Brand::label().current());
            }
            const QFontMetricsF metrics(painter.font());
            painter.drawText(rect, Qt::AlignCenter,
                             metrics.elidedText(titles_[i], Qt::ElideRight, rect.width() - segmentTextPadding));
        }
    }
    painter.fillRect(QRectF(0, height() - 1, width(), 1), Brand::cardStroke().current());
}

} // namespace deruzev

#include "moc_PanePicker.cpp"

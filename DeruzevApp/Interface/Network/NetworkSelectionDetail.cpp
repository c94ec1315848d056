#include "Interface/Network/NetworkSelectionDetail.h"

#include "Interface/Design/AppIcon.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Interface/Frame/SideDetailLayout.h"
#include "Interface/Network/NetworkDetailList.h"
#include "Store/Overview/RateText.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace deruzev {

using duruzivoza::L;

namespace {

constexpr double selectionLabelTracking = 1.4;
constexpr double selectionRowSpacing = 4;

QFont selectionValueFont() { return Typography::monospaced(12); }

} // namespace

// NetworkDetailFigures

NetworkDetailFigures::NetworkDetailFigures(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFigures(0, 0, 0, 0);
}

void NetworkDetailFigures::setFigures(double rateIn, double rateOut, std::int64_t bytesIn, std::int64_t bytesOut) {
    now_ = qtText(RateText::pair(rateIn, rateOut));
    total_ = qtText(NetworkDetailContent::inOut(bytesIn, bytesOut));
    updateGeometry();
    update();
}

double NetworkDetailFigures::labelColumnWidth() const {
    return std::max(
        MonoLabel::size(localizedText("network.detail.now"), false, selectionLabelTracking, locale()).width(),
        MonoLabel::size(localizedText("network.detail.total"), false, selectionLabelTracking, locale()).width());
}

QSize NetworkDetailFigures::sizeHint() const {
    const QFontMetricsF value(selectionValueFont());
    const double rowHeight = std::max(
        value.height(),
        MonoLabel::size(localizedText("network.detail.now"), false, selectionLabelTracking, locale()).height());
    const double width =
        labelColumnWidth() + Spacing::large + std::max(value.horizontalAdvance(now_), value.horizontalAdvance(total_));
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(2 * rowHeight + selectionRowSpacing))};
}

void NetworkDetailFigures::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF value(selectionValueFont());
    const double rowHeight = (height() - selectionRowSpacing) / 2;
    const double labels = labelColumnWidth();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const auto mirrored = [&](QRectF box) {
        return rightToLeft ? QRectF(width() - box.right(), box.y(), box.width(), box.height()) : box;
    };
    const QColor secondary = Brand::secondaryLabel().current();
    const std::pair<const char*, QString> rows[] = {{"network.detail.now", now_}, {"network.detail.total", total_}};
    double top = 0;
    for (const auto& [key, text] : rows) {
        MonoLabel::paint(painter, mirrored(QRectF(0, top, labels, rowHeight)), localizedText(key), std::nullopt,
                         secondary, selectionLabelTracking, locale(), layoutDirection());
        painter.setFont(selectionValueFont());
        painter.setPen(Brand::label().current());
        const QRectF cell =
            mirrored(QRectF(labels + Spacing::large, top, width() - labels - Spacing::large, rowHeight));
        painter.drawText(cell, (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                         value.elidedText(text, Qt::ElideRight, cell.width()));
        top += rowHeight + selectionRowSpacing;
    }
}

// NetworkSelectionDetail

NetworkSelectionDetail::NetworkSelectionDetail(NetworkSelection selection,
                                               const std::vector<NetworkModel::Application>& applications,
                                               const NetworkFlowLayout& layout, OnSelect onSelect, Timers& timers,
                                               QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)), column_(new QVBoxLayout(this)),
      figures_(new NetworkDetailFigures), list_(new NetworkDetailList(std::move(onSelect), timers)) {
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    column_->addWidget(figures_);
    column_->addWidget(list_, 1);
    present(NetworkDetailContent::of(selection_, applications, layout), false);
}

const NetworkDetailContent& NetworkSelectionDetail::content() const { return list_->rows().content(); }

void NetworkSelectionDetail::setValues(const NetworkSelection& selection,
                                       const std::vector<NetworkModel::Application>& applications,
                                       const NetworkFlowLayout& layout) {
    const bool same = selection == selection_;
    selection_ = selection;
    present(NetworkDetailContent::of(selection_, applications, layout), same);
}

void NetworkSelectionDetail::present(const NetworkDetailContent& content, bool keepExpanded) {
    const bool empty = content.kind == NetworkDetailContent::Kind::empty;
    const auto headerValues = std::make_tuple(content.title, content.bundlePath, content.chip);
    if (empty || headerShown_ != headerValues) {
        delete header_;
        header_ = nullptr;
        headerShown_.reset();
    }
    if (!empty && !header_) {
        QWidget* icon = content.bundlePath ? new AppIcon(*content.bundlePath, 26) : nullptr;
        QWidget* chip = nullptr;
        if (content.chip) {
            // The chip keeps its own width under the title.
            chip = new QWidget;
            auto* row = new QHBoxLayout(chip);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(new MonoChip(qtText(*content.chip), Brand::accent()));
            row->addStretch(1);
        }
        header_ = new SideDetailHeader(qtText(content.title), icon, chip);
        column_->insertWidget(0, header_);
        headerShown_ = headerValues;
    }

    figures_->setVisible(content.hasFigures);
    figures_->setFigures(content.rateIn, content.rateOut, content.bytesIn, content.bytesOut);

    if (sectionShown_ != content.sectionKey) {
        delete sectionLabel_;
        sectionLabel_ = nullptr;
        sectionShown_ = content.sectionKey;
        if (!content.sectionKey.empty()) {
            sectionLabel_ = new MonoLabel(localizedText(content.sectionKey), std::nullopt, Brand::secondaryLabel(),
                                          selectionLabelTracking);
            column_->insertWidget(column_->indexOf(list_), sectionLabel_);
        }
    }
    list_->setVisible(!empty);
    list_->rows().setContent(content, keepExpanded);
}

} // namespace deruzev

#include "moc_NetworkSelectionDetail.cpp"

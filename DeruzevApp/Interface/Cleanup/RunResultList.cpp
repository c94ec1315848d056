#include "Interface/Cleanup/RunResultList.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace deruzev {

// RunResultModel

RunResultModel::RunResultModel(std::shared_ptr<const duruzivoza::RemovalRunResult> result, std::filesystem::path home,
                               QObject* parent)
    : QAbstractListModel(parent), result_(std::move(result)), home_(std::move(home)) {}

int RunResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(result_->items.size());
}

QVariant RunResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return row(index.row()).accessibleText();
    }
    return {};
}

ResultRow RunResultModel::row(int index) const {
    return ResultRow::of(result_->items.at(static_cast<std::size_t>(index)), namedProblemPaths, home_);
}

// RunResultDelegate

namespace {
// Room around a row's content for the keyboard's ring.
constexpr double resultListInset = 4;
} // namespace

RunResultDelegate::RunResultDelegate(const RunResultModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

void RunResultDelegate::setRowWidth(double width) {
    if (width == width_) {
        return;
    }
    width_ = width;
    heights_.clear();
}

QSize RunResultDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto at = static_cast<std::size_t>(index.row());
    if (heights_.size() != static_cast<std::size_t>(model_.rowCount())) {
        heights_.assign(static_cast<std::size_t>(model_.rowCount()), -1);
    }
    if (heights_[at] < 0) {
        const auto row = model_.row(index.row());
        heights_[at] =
            static_cast<int>(ResultRowLayout(row, width_ - 2 * resultListInset).height() + 2 * resultListInset);
    }
    return {static_cast<int>(width_), heights_[at]};
}

void RunResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto row = model_.row(index.row());
    const QRectF area =
        QRectF(option.rect).adjusted(resultListInset, resultListInset, -resultListInset, -resultListInset);
    const ResultRowLayout layout(row, area.width());
    layout.paint(*painter, area, option.direction);
    if (option.state & QStyle::State_HasFocus) {
        // The keyboard's row: a thin ring around its content.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Brand::accentStroke().current(), 1));
        painter->setBrush(Qt::NoBrush);
        const QRectF ring(option.rect.left() + 0.5, option.rect.top() + 0.5, option.rect.width() - 1,
                          layout.height() - ResultRowLayout::rowSpacing + 2 * resultListInset - 1);
        painter->drawPath(Brand::row().path(ring));
        painter->restore();
    }
}

// RunResultList

RunResultList::RunResultList(std::shared_ptr<const duruzivoza::RemovalRunResult> result, std::filesystem::path home,
                             QWidget* parent)
    : QListView(parent), model_(std::move(result), std::move(home)), delegate_(model_) {
    setModel(&model_);
    setItemDelegate(&delegate_);
    setUniformItemSizes(false);
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    if (model_.rowCount() > 0) {
        setCurrentIndex(model_.index(0));
    }
}

void RunResultList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    const double width = std::max(1, viewport()->width());
    if (width != delegate_.rowWidth()) {
        delegate_.setRowWidth(width);
        scheduleDelayedItemsLayout();
    }
}

} // namespace deruzev

#include "moc_RunResultList.cpp"

#pragma once

#include "Interface/Cleanup/ResultRow.h"
#include "Removal/RemovalRunResult.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <filesystem>
#include <memory>
#include <vector>

namespace deruzev {

// The items of a run result, one row each, in run order. A row's content is
// made when asked for; nothing per row is kept.
class RunResultModel : public QAbstractListModel {
    Q_OBJECT

public:
    // Problems written out per row before the rest is summed up.
    static constexpr int namedProblemPaths = 6;

    RunResultModel(std::shared_ptr<const duruzivoza::RemovalRunResult> result, std::filesystem::path home,
                   QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display and accessible text: every line of the row.
    QVariant data(const QModelIndex& index, int role) const override;

    ResultRow row(int index) const;

private:
    std::shared_ptr<const duruzivoza::RemovalRunResult> result_;
    std::filesystem::path home_;
};

// Paints result rows and tells their heights, which depend on the width:
// heights are kept per row for the width they were measured in.
class RunResultDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit RunResultDelegate(const RunResultModel& model, QObject* parent = nullptr);

    // The width rows are laid out in; a new width forgets the heights.
    void setRowWidth(double width);
    double rowWidth() const { return width_; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const RunResultModel& model_;
    double width_ = 400;
    mutable std::vector<int> heights_;
};

// The scrolling list of a result's rows: one view over the model, rows laid
// out in batches so the first screen shows at once for any size.
class RunResultList : public QListView {
    Q_OBJECT

public:
    RunResultList(std::shared_ptr<const duruzivoza::RemovalRunResult> result, std::filesystem::path home,
                  QWidget* parent = nullptr);

    RunResultModel& resultModel() { return model_; }
    RunResultDelegate& resultDelegate() { return delegate_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    RunResultModel model_;
    RunResultDelegate delegate_;
};

} // namespace deruzev

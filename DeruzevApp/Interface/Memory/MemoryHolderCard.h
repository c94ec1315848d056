#pragma once

#include "Interface/Memory/MemoryHolderRow.h"
#include "Interface/Memory/RowPresses.h"
#include "Store/CleanerStore.h"
#include "Store/Timers.h"

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QVariantAnimation;

namespace deruzev {

// The memory tab's holder card: one painted view over the heaviest holders,
// rows keyed by holder id. A new list slides rows from where they were to
// where they now are (the glide movement). Every control takes two presses
// (per holder id and control, on the given clock): by mouse, or on the
// current row (arrow keys) through its context menu or Return (the row's
// first control). After the store has finished a quit, restart or end,
// `onEnded` runs once.
class MemoryHolderCard : public QWidget {
    Q_OBJECT

public:
    using Control = MemoryHolderRow::Control;

    MemoryHolderCard(CleanerStore& store, std::function<void()> onEnded, Timers& timers = Timers::live(),
                     std::optional<std::chrono::milliseconds> settle = std::nullopt, QWidget* parent = nullptr);
    ~MemoryHolderCard() override;

    void setHolders(std::vector<duruzivoza::MemoryHolder> holders);
    const std::vector<duruzivoza::MemoryHolder>& holders() const { return holders_; }

    // The row of holder `index` as it is drawn now.
    MemoryHolderRow row(std::size_t index) const;
    // Where row `index` sits now (it may still be sliding), in widget coordinates.
    QRectF rowRect(std::size_t index) const;
    // Where a control of row `index` sits, in widget coordinates; null when absent.
    QRect controlRect(std::size_t index, Control control) const;
    // One press of a control, as a click or a key makes it.
    void press(const std::string& holderID, Control control);
    bool isEnding(const std::string& holderID) const { return ending_.contains(holderID); }
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    // The hover help at a point (widget coordinates), as plain text.
    QString helpAt(const QPoint& point) const;
    bool isSliding() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static constexpr double horizontalPadding = 14;
    static constexpr double verticalPadding = 4;

    double targetTop(std::size_t index) const;
    // The widest controls among the listed holders, which every row keeps
    // room for; worked out once per paint rather than once per row.
    double controlColumn() const;
    MemoryHolderRow row(std::size_t index, double controlColumn) const;
    std::string key(const std::string& holderID, Control control) const;
    std::optional<std::pair<std::size_t, Control>> controlAt(const QPoint& point) const;
    void describeCurrent();

    CleanerStore& store_;
    std::function<void()> onEnded_;
    RowPresses presses_;
    std::vector<duruzivoza::MemoryHolder> holders_;
    std::set<std::string> ending_;
    // Where each row started its slide, by holder id.
    std::map<std::string, double> slideFrom_;
    QVariantAnimation* slide_;
    double progress_ = 1;
    int current_ = -1;
    std::optional<std::pair<std::string, Control>> pressed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace deruzev

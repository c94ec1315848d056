#pragma once

#include "Interface/Memory/MemoryHolderRow.h"
#include "Interface/Rows/RowPresses.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Threads/Timers.h"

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
// rows keyed by holder id. A new list moves rows to where they now are over
// the glide's time, in two halves that never draw one row over another: a
// row that changes place fades out where it was, then in where it now is,
// and a new row fades in during the second half. While the list is held (the
// pointer is over it, a control is armed, or a question is open) a new list
// changes no row's place: the rows shown take the new figures in place and
// the rest waits until the list is let go. Every control takes two presses
// (per holder id and control, on the given clock): by mouse, or on the
// current row (arrow keys) through its context menu or Return (the row's
// first control). A row the desktop session stands on (or one this program
// was started from) then asks once more, naming what ending it takes with
// it. After the store has finished a quit, restart or end, `onEnded` runs
// once.
class MemoryHolderCard : public QWidget {
    Q_OBJECT

public:
    using Control = MemoryHolderRow::Control;
    // Asks whether to go on with a control of a session row; `answer` is
    // called once, later or at once, with true to go on.
    using Asker = std::function<void(QWidget* parent, const MemoryHolderRow& row, Control control,
                                     std::function<void(bool)> answer)>;

    MemoryHolderCard(CleanerStore& store, std::function<void()> onEnded, Timers& timers,
                     std::optional<std::chrono::milliseconds> settle = std::nullopt, QWidget* parent = nullptr);
    ~MemoryHolderCard() override;

    void setHolders(std::vector<duruzivoza::MemoryHolder> holders);
    const std::vector<duruzivoza::MemoryHolder>& holders() const { return holders_; }
    // The list is held still: the pointer is over it, a control is armed
    // or a question about a session row is open.
    bool isHeld() const;
    // A list that came while the list was held, shown once it is let go.
    bool hasWaitingList() const { return waiting_.has_value(); }
    // How strongly row `index` is drawn now (1 at rest; lower while it moves).
    double rowOpacity(std::size_t index) const;
    // Replaces the question asked before a session row's control acts (the
    // default is a message box with the consequence and two buttons).
    void setAsker(Asker asker) { asker_ = std::move(asker); }
    static void askWithMessageBox(QWidget* parent, const MemoryHolderRow& row, Control control,
                                  std::function<void(bool)> answer);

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
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Shows the list that waited, once nothing holds the list any more.
    void letGo();
    void act(const duruzivoza::MemoryHolder& holder, Control control);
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
    std::optional<std::vector<duruzivoza::MemoryHolder>> waiting_;
    bool pointerInside_ = false;
    bool asking_ = false;
    Asker asker_ = &MemoryHolderCard::askWithMessageBox;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace deruzev

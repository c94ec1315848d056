#pragma once

#include "Interface/Design/ItemRow.h"
#include "Interface/Design/Spacing.h"
#include "Model/CleanupItem.h"

#include <optional>
#include <string>

namespace deruzev {

// The row of one item of a disk or memory module: its checkbox (or the mark
// that says why there is none), title, warning, why it cannot go, the unlock
// control of a locked item, unmet preconditions, and its size with how far
// the measurement goes and how sure the finding is. A warning of an item
// that needs none stays folded behind a chevron until unfolded.
class CleanupItemRow : public ItemRow {
public:
    // What stands in place of the checkbox when the item cannot be toggled.
    struct Mark {
        QString symbol;
        AppearanceColor colour;
        // Hover help: the planned action's label for an item that cannot run.
        QString help;
    };

    static constexpr double leadingControl = 16;
    static constexpr double spacing = Spacing::large;
    static constexpr double verticalPadding = 7;
    static constexpr double horizontalPadding = Spacing::large;
    static constexpr double chevronSize = 16;

    CleanupItemRow(const duruzivoza::CleanupItem& item, bool isSelected, bool isUnlocked, bool isShowingDetail);

    bool canToggle() const override { return canToggle_; }
    bool showsUnlock() const override;
    bool showsChevron() const override;
    // Why the planned action cannot run, when that is not told by unmet
    // preconditions (for an info row only when it shows its reason).
    const std::optional<std::string>& unexecutableReason() const { return unexecutableReason_; }
    std::optional<Mark> mark() const;
    bool showsWarning() const;
    bool showsSizeColumn() const;
    bool showsOpenLock() const;
    // The size text ("?" when not measured), the partial line, the evidence line.
    QString sizeText() const;
    std::optional<QString> partialText() const;
    std::optional<QString> evidenceText() const;
    // The statements of the unmet preconditions, in order.
    QStringList preconditionLines() const;

    double height(double width) const override;
    void paint(QPainter& painter, const QRectF& rect) const override;
    Hit hitTest(const QPointF& point, double width) const override;
    QString accessibleText() const override;
    QString helpAt(const QPointF& point, double width) const override;

    // Where the parts sit in a row of `width` (row coordinates, left to right).
    QRectF checkboxRect(double width) const override;
    // The mark in place of the checkbox, when there is one.
    QRectF markRect(double width) const;
    QRectF unlockRect(double width) const override;
    QRectF chevronRect(double width) const override;
    const duruzivoza::CleanupItem& item() const { return item_; }
    bool isSelected() const { return isSelected_; }
    // How far the chevron has turned towards showing the warning (0 to 1);
    // by default as far as the warning is shown. A folded warning unfolds
    // with it: it takes that share of its room, shown from the top, and is
    // drawn at that opacity.
    void setChevronTurn(double turn) { chevronTurn_ = turn; }
    double chevronTurn() const { return chevronTurn_; }
    // How far the warning is shown now (0 to 1): 1 for a warning the risk
    // requires, the chevron's turn for a folded one, 0 without a warning.
    double warningShown() const;

private:
    struct Geometry {
        double height = 0;
        QRectF leading;
        QRectF upperText;
        QRectF unlock;
        QRectF lowerText;
        QRectF size;
        QRectF chevron;
    };
    Geometry geometry(double width) const;
    double sizeColumnWidth() const;
    // The text column above the unlock button: the title, the warning and
    // the reason, each a column of its own so the warning can unfold
    // between the other two.
    RowTextColumn titleColumn() const;
    std::optional<RowTextColumn> warningColumn() const;
    std::optional<RowTextColumn> reasonColumn() const;
    // The warning's room at `width` as far as it is shown (the spacing above it included).
    double warningRoom(double width) const;
    std::vector<RowTextBlock> lowerBlocks() const;
    std::vector<RowTextBlock> sizeBlocks() const;

    duruzivoza::CleanupItem item_;
    bool isSelected_;
    bool isUnlocked_;
    bool isShowingDetail_;
    double chevronTurn_;
    bool isExecutable_;
    std::string actionLabel_;
    bool canToggle_;
    std::optional<std::string> unexecutableReason_;
};

} // namespace deruzev

#pragma once

#include "Cleanup/ItemRow.h"
#include "Model/CleanupItem.h"

namespace deruzev {

// The row of a security finding: the group's symbol, the title, what the
// finding means and, unless the list states it once for every row, why it
// cannot be removed. A finding is never selected: no checkbox, no size.
class SecurityFindingRow : public ItemRow {
public:
    static constexpr double verticalPadding = 9;
    static constexpr double horizontalPadding = 12;

    SecurityFindingRow(const duruzivoza::CleanupItem& item, bool showsLimitation);

    // The limitation line, when the row states it.
    std::optional<QString> limitationText() const;

    double height(double width) const override;
    void paint(QPainter& painter, const QRectF& rect) const override;
    QString accessibleText() const override;

private:
    std::vector<RowTextBlock> blocks() const;

    duruzivoza::CleanupItem item_;
    bool showsLimitation_;
};

} // namespace deruzev

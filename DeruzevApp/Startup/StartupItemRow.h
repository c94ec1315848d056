#pragma once

#include "Cleanup/ItemRow.h"
#include "Model/CleanupItem.h"

namespace deruzev {

// The row of a startup item: its mark and title, warning, why it cannot be
// switched, and for a locked switchable item the unlock control.
class StartupItemRow : public ItemRow {
public:
    static constexpr double verticalPadding = 9;
    static constexpr double horizontalPadding = 12;

    StartupItemRow(const duruzivoza::CleanupItem& item, bool isUnlocked);

    bool showsUnlock() const override;
    std::optional<QString> markSymbol() const;
    // The state in words at the trailing edge: an informational item's "state" detail.
    std::optional<QString> displayedState() const;
    std::optional<QString> reason() const;

    double height(double width) const override;
    void paint(QPainter& painter, const QRectF& rect) const override;
    Hit hitTest(const QPointF& point, double width) const override;
    QString accessibleText() const override;
    QString helpAt(const QPointF& point, double width) const override;
    QRectF unlockRect(double width) const;

private:
    struct Geometry {
        double height = 0;
        QRectF text;
        QRectF unlock;
        QRectF trailing;
    };
    Geometry geometry(double width) const;
    std::vector<RowTextBlock> blocks() const;

    duruzivoza::CleanupItem item_;
    bool isUnlocked_;
};

} // namespace deruzev

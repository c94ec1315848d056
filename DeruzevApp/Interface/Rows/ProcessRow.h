#pragma once

#include "Interface/Design/ItemRow.h"
#include "Model/CleanupItem.h"

#include <optional>

namespace deruzev {

// The tint of a share of memory: the accent above one half, amber above one
// quarter, neutral otherwise and without a share. Both bounds are strict.
const AppearanceColor& shareTint(std::optional<double> share);

// The row of an item that stands for a running process: a side bar in the
// share's tint, the title, its details on one line, the share meter, its size,
// the two-press End chip and, when asked, its warning. The row holds values
// only: whether its End chip is armed and whether an end it started is still
// running are kept by its list, per item id.
class ProcessRow : public ItemRow {
public:
    static constexpr double horizontalPadding = 12;
    static constexpr double meterWidth = 150;

    struct Ending {
        bool isArmed = false;
        // An end started from this row is running: the chip takes no press.
        bool isEnding = false;
    };

    ProcessRow(const duruzivoza::CleanupItem& item, bool showsWarning, std::optional<double> share = std::nullopt);
    ProcessRow(const duruzivoza::CleanupItem& item, bool showsWarning, std::optional<double> share, Ending ending);

    // "label: value" pieces joined by " · "; empty without details.
    QString detailsText() const;
    // The size, only from 1 byte up.
    std::optional<QString> sizeText() const;
    bool showsWarningLine() const;
    bool showsMeter() const { return share_.has_value(); }
    const AppearanceColor& tint() const { return shareTint(share_); }
    // The row's End chip: its text now (armed or at rest) and whether it takes presses.
    bool hasEndChip() const override { return true; }
    QString endChipText() const override;
    bool isEndEnabled() const override { return !ending_.isEnding; }
    // Where the End chip sits, in row coordinates from the leading edge.
    QRectF endChipRect(double width) const;

    double height(double width) const override;
    void paint(QPainter& painter, const QRectF& rect) const override;
    Hit hitTest(const QPointF& point, double width) const override;
    QString accessibleText() const override;

private:
    duruzivoza::CleanupItem item_;
    bool showsWarning_;
    std::optional<double> share_;
    Ending ending_;
};

} // namespace deruzev

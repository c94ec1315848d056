#pragma once

#include "Cleanup/ItemRow.h"
#include "Model/CleanupItem.h"

namespace deruzev {

// The row of an item that stands for a running process: a side bar, the
// title, its details on one line, its size and, when asked, its warning.
class ProcessRow : public ItemRow {
public:
    static constexpr double horizontalPadding = 12;

    ProcessRow(const duruzivoza::CleanupItem& item, bool showsWarning);

    // "label: value" pieces joined by " · "; empty without details.
    QString detailsText() const;
    // The size, only from 1 byte up.
    std::optional<QString> sizeText() const;
    bool showsWarningLine() const;

    double height(double width) const override;
    void paint(QPainter& painter, const QRectF& rect) const override;
    QString accessibleText() const override;

private:
    duruzivoza::CleanupItem item_;
    bool showsWarning_;
};

} // namespace deruzev

#pragma once

#include "Interface/Design/ItemRow.h"
#include "Model/CleanupItem.h"
#include "Store/Security/SecurityFinding.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace deruzev {

// The row of a security finding: the group's symbol beside the title with a
// standing badge, where the item lies, a table of facts, what the finding
// means (with a bar in the attention colour for the worrying standings), why
// it cannot be removed (unless the list states that once for every row) and
// its doors. A finding is never selected: no checkbox, no size.
class SecurityFindingRow : public ItemRow {
public:
    static constexpr double verticalPadding = 10;
    static constexpr double horizontalPadding = 12;
    static constexpr double iconSide = 28;
    static constexpr double labelWidth = 116;

    // `canOpenStartupModule`: the store lists a startup module and the list
    // can show it. `home` shortens the location. `hoveredDoor`: the door
    // under the pointer, or -1.
    SecurityFindingRow(const duruzivoza::CleanupItem& item, bool showsLimitation, bool canOpenStartupModule = false,
                       std::filesystem::path home = {}, int hoveredDoor = -1);

    const SecurityFinding& finding() const { return finding_; }
    const duruzivoza::CleanupItem& item() const { return item_; }
    // The doors the row shows, in order: the finding's doors but the privacy
    // settings, which this system has no pane for.
    const std::vector<SecurityDoor>& doors() const { return doors_; }
    // The limitation line, when the row states it.
    std::optional<QString> limitationText() const;
    // The location as shown: shortened by the home folder, outside text made visible.
    std::optional<QString> locationText() const;
    // The standing badge's text, none for a plain statement.
    std::optional<QString> badgeText() const;
    bool isAttentionStanding() const;
    QColor meaningBarColour() const;
    // Whether the closing section (limitation or doors) is shown.
    bool showsClosing() const;
    static QString doorTitle(const SecurityDoor& door);
    static QString doorSymbol(const SecurityDoor& door);
    static QString standingSymbol(duruzivoza::FindingStanding standing);

    // Where parts lie for a width, in row coordinates (left to right).
    QRectF doorRect(int index, double width) const;
    QRectF badgeRect(double width) const;
    QRectF meaningRect(double width) const;
    QRectF factsRect(double width) const;

    double height(double width) const override;
    void paint(QPainter& painter, const QRectF& rect) const override;
    Hit hitTest(const QPointF& point, double width) const override;
    int doorAt(const QPointF& point, double width) const override;
    QString accessibleText() const override;
    std::vector<CopyableText> copyableTexts() const override;
    std::optional<QString> copyText() const override;
    // The doors as the list opens them: the item in the file manager, the
    // startup module.
    std::vector<DoorTarget> doorTargets() const override;

private:
    struct Geometry {
        double height = 0;
        QRectF icon;
        QRectF title;
        QRectF badge;
        QRectF location;
        QRectF facts;
        std::vector<std::pair<QRectF, QRectF>> factLines;
        QRectF meaning;
        QRectF limitation;
        std::vector<QRectF> doors;
    };
    Geometry geometry(double width) const;

    duruzivoza::CleanupItem item_;
    bool showsLimitation_;
    std::filesystem::path home_;
    int hoveredDoor_;
    SecurityFinding finding_;
    std::vector<SecurityDoor> doors_;
};

} // namespace deruzev

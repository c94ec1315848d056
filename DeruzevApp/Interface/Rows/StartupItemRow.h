#pragma once

#include "Interface/Design/ItemRow.h"
#include "Model/CleanupItem.h"
#include "Store/Startup/StartupControl.h"
#include "Store/Startup/StartupRowFacts.h"

#include <optional>
#include <string>

namespace deruzev {

// The row of a startup item: its mark and title, the command it runs, a strip
// of timing facts, its other details, its warning, why it cannot be switched,
// the last switch failure and, for a locked switchable item, the unlock
// control; at its trailing edge the on/off switch or the state in words.
// The switch shows the store's state only: the row never flips it itself.
class StartupItemRow : public ItemRow {
public:
    static constexpr double verticalPadding = 9;
    static constexpr double horizontalPadding = 12;
    static constexpr double labelWidth = 116;
    static constexpr QSizeF switchSize{32, 18};

    // What the store tells of the item now.
    struct StoreFacts {
        // The switch the store gives for the item; none without a switch method.
        std::optional<StartupControl> control;
        // The item's switch change is under way.
        bool isBusy = false;
        // The failure of the last switch attempt.
        std::optional<std::string> error;
    };

    // The facts a store without recorded switches gives: the control as the scan read it.
    static StoreFacts scannedFacts(const duruzivoza::CleanupItem& item);

    StartupItemRow(const duruzivoza::CleanupItem& item, bool isUnlocked);
    StartupItemRow(const duruzivoza::CleanupItem& item, bool isUnlocked, StoreFacts facts);

    const duruzivoza::CleanupItem& item() const { return item_; }
    const std::optional<StartupControl>& control() const { return store_.control; }
    const StartupRowFacts& facts() const { return facts_; }
    // The switch is shown.
    bool hasSwitch() const override;
    // The switch is shown and may be turned now (not while its change runs).
    bool switchEnabled() const override;
    // The store's switch is on.
    bool isSwitchOn() const override;
    bool showsUnlock() const override;
    std::optional<QString> markSymbol() const;
    // The state in words at the trailing edge when no switch is shown.
    std::optional<QString> displayedState() const;
    // The state under the switch.
    std::optional<QString> switchStateText() const;
    std::optional<QString> reason() const;
    std::optional<QString> errorText() const;
    QString switchAccessibleName() const;

    double height(double width) const override;
    void paint(QPainter& painter, const QRectF& rect) const override;
    Hit hitTest(const QPointF& point, double width) const override;
    QString accessibleText() const override;
    QString helpAt(const QPointF& point, double width) const override;
    std::vector<CopyableText> copyableTexts() const override;
    std::optional<QString> copyText() const override;
    QRectF unlockRect(double width) const override;
    QRectF switchRect(double width) const;

private:
    struct Line {
        QRectF label;
        QRectF value;
    };
    struct Geometry {
        double height = 0;
        QRectF title;
        Line command;
        std::vector<std::pair<QRectF, QRectF>> strip;
        std::vector<QRectF> dots;
        std::vector<Line> details;
        QRectF warning;
        QRectF reason;
        QRectF error;
        QRectF unlock;
        QRectF switchTrack;
        QRectF switchState;
        QRectF trailing;
    };
    Geometry geometry(double width) const;

    duruzivoza::CleanupItem item_;
    bool isUnlocked_;
    StoreFacts store_;
    StartupRowFacts facts_;
};

} // namespace deruzev

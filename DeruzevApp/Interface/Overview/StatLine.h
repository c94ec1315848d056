#pragma once

#include "Interface/Design/DesignTokens.h"
#include "Interface/Design/Spacing.h"
#include "Store/Overview/HeroStat.h"

#include <QAbstractButton>
#include <functional>

class QPainter;

namespace deruzev {

// A small chevron pointing to where a line leads (mirrored right to left).
void paintChevron(QPainter& painter, const QRectF& rect, Qt::LayoutDirection direction, const QColor& colour);

// One hero figure on a line: a small dot (the accent for the selected
// figure), its label, then its value, in the 12-point monospaced face. The
// tooltip is the figure's help. With an action and a stated figure the line
// is a button (reached by Tab, named by label and value) with a small
// trailing chevron. Too narrow for one line, the value goes under the label;
// it is never cut. A figure not stated keeps its place but draws nothing,
// takes no focus or clicks and is left out of the accessibility tree.
class StatLine : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double gap = Spacing::small;
    static constexpr double chevronSize = 9;
    static constexpr double dotSize = 6;

    StatLine(HeroStat stat, std::function<void()> onOpen, QWidget* parent = nullptr);

    void setStat(HeroStat stat, std::function<void()> onOpen);
    const HeroStat& stat() const { return stat_; }
    // Whether pressing the line does something now.
    bool opens() const { return onOpen_ && stat_.isStated; }
    // The whole of what the line says: "label, value" (empty when not stated).
    QString spokenText() const;

    // Where the parts sit now, in widget coordinates.
    QRectF dotRect() const;
    QRectF labelRect() const;
    QRectF valueRect() const;
    QRectF chevronRect() const;

    // Whether the value sits under the label (too narrow for one line).
    bool isStacked() const;
    // The dot's colour: the accent for the selected figure, else secondary.
    const AppearanceColor& dotColour() const;
    // Whether assistive technology is told of the line (only when stated).
    bool isHiddenFromAccessibility() const { return !stat_.isStated; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QFont labelFont() const;
    QFont valueFont() const;
    double lineHeight() const;
    double leadWidth() const;
    double labelWidth() const;
    double valueWidth() const;
    double chevronWidth() const;
    double oneLineWidth() const;
    void apply();

    HeroStat stat_;
    std::function<void()> onOpen_;
};

} // namespace deruzev

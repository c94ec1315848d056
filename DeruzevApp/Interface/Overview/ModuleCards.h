#pragma once

#include "Interface/Design/Spacing.h"
#include "Interface/Overview/PaintedButtons.h"
#include "Interface/Overview/SettlingValues.h"
#include "Store/Overview/ModuleRanking.h"
#include "Store/Sessions/CleanerStore.h"

#include <QFont>

namespace deruzev {

class WindowState;

// The overview's cards of the four cleanup modules that hold the most: each
// names its module, counts its items, shows its bytes with a meter against
// the largest and names its two biggest groups (while the module is read,
// "…" and a note instead). A card opens its module. Four columns while every
// card's header fits, else two.
class ModuleCards : public PaintedButtons {
    Q_OBJECT

public:
    static constexpr double spacing = Spacing::large;
    static constexpr double padding = Spacing::extraLarge;
    static constexpr double stackSpacing = 14;

    ModuleCards(CleanerStore& store, WindowState& windowState, Timers& timers, QWidget* parent = nullptr);

    // What a card shows.
    struct Card {
        std::string moduleID;
        QString title;
        QString symbol;
        QString count;
        QString figure;
        std::optional<QString> unit;
        double fraction = 0;
        QString foot;
        bool isScanning = false;
    };
    const std::vector<Card>& cards() const { return cards_; }
    int columns() const { return columnsFor(width()); }
    int columnsFor(double width) const;
    // Whether a card's header (title and chip) fits a card of this width.
    static bool headerFits(const Card& card, double cardWidth, const QLocale& locale);
    static double cardHeight();

    std::size_t buttonCount() const override { return cards_.size(); }
    QRectF buttonRect(std::size_t index) const override;
    QString buttonName(std::size_t index) const override;
    QString buttonHelp(std::size_t index) const override;
    void press(std::size_t index) override;

    void refresh();

    // The fraction a card's meter shows now, on its way to the card's fraction.
    double shownFraction(std::size_t index) const;
    bool areMetersSettling() const { return meters_.isMoving(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CleanerStore& store_;
    WindowState& windowState_;
    std::vector<Card> cards_;
    SettlingValues meters_;
};

} // namespace deruzev

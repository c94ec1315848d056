#pragma once

#include "Interface/Design/Spacing.h"
#include "Services/LiveReadings/SystemFacts.h"

#include <QStringList>
#include <QWidget>
#include <functional>

namespace deruzev {

class CleanerStore;

// The status grid's card of the machine's fixed facts: a header with the
// chip's name (when it can be read), the installed memory and the system's
// name and version as chips, the time since the machine started as the
// figure, and what the access report says as the foot line. The facts are
// read through `readFacts` each time the card comes on screen (and once when
// it is made), never while it paints, so the uptime stays as it was read
// until the card is shown again. Painted as one view.
class MachineCard : public QWidget {
    Q_OBJECT

public:
    using Reader = std::function<duruzivoza::SystemFacts()>;
    static constexpr double padding = Spacing::extraLarge;
    static constexpr double spacing = Spacing::large;
    static constexpr double chipSpacing = Spacing::extraSmall;

    MachineCard(CleanerStore& store, Reader readFacts, QWidget* parent = nullptr);

    const duruzivoza::SystemFacts& facts() const { return facts_; }
    // The header's chips, in order.
    static QStringList chips(const duruzivoza::SystemFacts& facts);
    // The chips as they fit beside the label in a header `width` wide: the
    // first (the longest, the chip's name) is cut at its end when they do not,
    // then the last; when even that is too wide, chips go from the first.
    static QStringList fittedChips(const QStringList& chips, double width);
    // The width a row of chips takes.
    static double chipsWidth(const QStringList& chips);
    // The figure and its unit.
    static QString uptimeText(const duruzivoza::SystemFacts& facts);
    static QString uptimeUnit();
    // The foot line: the access caption, " " without one.
    QString footText() const;
    // How many times the facts were read.
    int reads() const { return reads_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void read();
    void describe();

    CleanerStore& store_;
    Reader readFacts_;
    duruzivoza::SystemFacts facts_;
    int reads_ = 0;
};

} // namespace deruzev

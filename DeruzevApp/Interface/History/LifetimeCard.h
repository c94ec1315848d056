#pragma once

#include "Removal/RemovalTotals.h"

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace deruzev {

// The lifetime totals of the removal log on a card: everything removed as
// one figure and a line of facts (items, applications, this month, the first
// removal); with nothing removed yet, a short note instead of the figure.
class LifetimeCard : public QWidget {
    Q_OBJECT

public:
    explicit LifetimeCard(duruzivoza::RemovalTotals totals, QWidget* parent = nullptr);

    void setTotals(duruzivoza::RemovalTotals totals);
    const duruzivoza::RemovalTotals& totals() const { return totals_; }

    // The facts line: item count, applications (when any), this month, the
    // first removal (when known), joined by " · ".
    static QString facts(const duruzivoza::RemovalTotals& totals);
    // The figure's text; absent when nothing was removed (the note shows).
    static std::optional<QString> figure(const duruzivoza::RemovalTotals& totals);

    // A date in the user's locale and time zone: `long` style without time,
    // the medium (abbreviated) style, or the short time alone.
    enum class DateStyle { longDate, abbreviatedDate, shortTime };
    static QString dateText(std::chrono::system_clock::time_point date, DateStyle style);

private:
    void rebuild();

    duruzivoza::RemovalTotals totals_;
    QVBoxLayout* stack_ = nullptr;
};

} // namespace deruzev

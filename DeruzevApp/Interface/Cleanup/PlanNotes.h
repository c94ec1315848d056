#pragma once

#include "Removal/RemovalPlan.h"

#include <QWidget>
#include <vector>

class QLabel;

namespace deruzev {

// The notes that qualify a plan's estimate and method, in this order: entries
// without an estimate, the Trash, permanent deletion, what is skipped. Each
// wraps; none shows when none applies.
class PlanNotes : public QWidget {
    Q_OBJECT

public:
    struct Note {
        QString text;
        bool isPrimary = false;
    };
    static std::vector<Note> notes(const duruzivoza::RemovalPlan& plan);

    explicit PlanNotes(const duruzivoza::RemovalPlan& plan, QWidget* parent = nullptr);

    void setPlan(const duruzivoza::RemovalPlan& plan);
    // The labels shown now, in order.
    std::vector<QLabel*> shownNotes() const;

private:
    void refresh(const std::vector<Note>& notes);

    std::vector<QLabel*> labels_;
};

} // namespace deruzev

#pragma once

#include "Interface/Frame/TabScaffold.h"
#include "Store/Maintenance/MaintenanceModel.h"

#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace deruzev {

class CapsuleButton;
class MaintenanceOutcomeLine;
class MaintenanceRow;

// The maintenance tab: the seven tasks, each with its checkbox, symbol,
// title, summary, a lock mark when it needs an administrator, and what it
// reported in the current or last run; under them a bar with the progress
// of a run or the age of the last one, a note when a chosen task will ask for
// an administrator password, and the button that starts the run. Everything
// it shows comes from the model; it keeps nothing of its own.
class MaintenanceTabView : public QWidget {
    Q_OBJECT

public:
    MaintenanceTabView(CleanerStore& store, MaintenanceModel& model, ActivityClock clock, QWidget* parent = nullptr);

    // The chosen tasks in their fixed order.
    static std::vector<duruzivoza::MaintenanceTask> chosen(const MaintenanceModel& model);
    // "2 of 4", then " · " and the title of the first chosen task running.
    static QString runningLine(const MaintenanceModel& model, const std::vector<duruzivoza::MaintenanceTask>& chosen);

    TabScaffold* scaffold() const { return scaffold_; }
    MaintenanceRow* row(duruzivoza::MaintenanceTask task) const { return rows_.at(task); }
    int dividerCount() const { return dividers_; }
    // The footer's status text; empty when it shows none.
    QString statusText() const;
    bool adminNoteShown() const;
    QAbstractButton* startButton() const;

private:
    void refresh();

    MaintenanceModel& model_;
    ActivityClock clock_;
    TabScaffold* scaffold_ = nullptr;
    std::map<duruzivoza::MaintenanceTask, MaintenanceRow*> rows_;
    int dividers_ = 0;
    QLabel* status_ = nullptr;
    QWidget* adminNote_ = nullptr;
    CapsuleButton* start_ = nullptr;
};

// One task of the tab. The whole row takes the click; its checkbox lets the
// mouse through (one click, one toggle) but takes focus, Space turning it.
class MaintenanceRow : public QWidget {
    Q_OBJECT

public:
    MaintenanceRow(MaintenanceModel& model, duruzivoza::MaintenanceTask task, QWidget* parent = nullptr);

    duruzivoza::MaintenanceTask task() const { return task_; }
    QCheckBox* checkbox() const { return checkbox_; }
    bool hasLockMark() const { return lock_ != nullptr; }
    // The outcome line's text and colour; none without an outcome.
    std::optional<QString> outcomeText() const;
    std::optional<QColor> outcomeColour() const;

    void refresh();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    MaintenanceModel& model_;
    duruzivoza::MaintenanceTask task_;
    QCheckBox* checkbox_;
    QWidget* lock_ = nullptr;
    MaintenanceOutcomeLine* outcome_;
    std::optional<duruzivoza::MaintenanceOutcome> shown_;
    bool pressed_ = false;
};

} // namespace deruzev

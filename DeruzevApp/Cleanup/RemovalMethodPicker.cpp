/*
 * Offers the removal methods as an exclusive pair of buttons whose checked state follows the
 * store. A click on the other method asks the store to plan again, and refresh() then checks
 * whichever method the store holds. Changes of the store's method or phase lead to the same
 * refresh(), while setPlan() settles whether the picker is visible.
 */
#include "Cleanup/RemovalMethodPicker.h"

#include "Cleanup/CleanupText.h"
#include "Model/RemovalPreference.h"
#include "Support/Localization.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace deruzev {

using duruzivoza::RemovalPreference;

namespace {

// The position here is the button's id: a click looks its method up by it, and segment() counts on
// Trash being 0 and permanent 1, so a new order must change both places.
constexpr RemovalPreference segments[] = {RemovalPreference::trash, RemovalPreference::permanent};

} // namespace

RemovalMethodPicker::RemovalMethodPicker(CleanerStore& store, const duruzivoza::RemovalPlan& plan, QWidget* parent)
    : QWidget(parent), store_(store), shows_(showsFor(plan)), group_(new QButtonGroup(this)) {
    setObjectName("plan.method");
    setAccessibleName(CleanupText::text(duruzivoza::L("plan.method")));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_->setExclusive(true);
    int index = 0;
    for (const auto method : segments) {
        auto* button = new QPushButton(CleanupText::text(duruzivoza::label(method)), this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAccessibleName(CleanupText::text(duruzivoza::L("plan.method")) + QStringLiteral(": ") +
                                  button->text());
        group_->addButton(button, index++);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        const auto picked = segments[id];
        // Pressing the segment already in force must not plan again.
        if (picked != store_.plannedMethod()) {
            store_.replanCleanup(picked);
        }
        // The button group has already checked the pressed segment; this sets it back if the store
        // kept its method.
        refresh();
    });
    connect(&store_, &CleanerStore::plannedMethodChanged, this, &RemovalMethodPicker::refresh);
    connect(&store_, &CleanerStore::cleanupPhaseChanged, this, &RemovalMethodPicker::refresh);
    refresh();
}

bool RemovalMethodPicker::showsFor(const duruzivoza::RemovalPlan& plan) {
    return plan.movesAnythingToTheTrash() || plan.deletesAnythingPermanently();
}

void RemovalMethodPicker::setPlan(const duruzivoza::RemovalPlan& plan) {
    shows_ = showsFor(plan);
    refresh();
}

QAbstractButton* RemovalMethodPicker::segment(RemovalPreference method) const {
    return group_->button(method == RemovalPreference::trash ? 0 : 1);
}

void RemovalMethodPicker::refresh() {
    setVisible(shows_);
    // Checking a button from code does not emit idClicked, so this cannot start another plan.
    segment(store_.plannedMethod())->setChecked(true);
    setEnabled(!store_.cleanupPhase().isRunning());
}

} // namespace deruzev

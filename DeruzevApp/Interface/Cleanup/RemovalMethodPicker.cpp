#include "Interface/Cleanup/RemovalMethodPicker.h"

#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Model/RemovalPreference.h"
#include "Store/QtText.h"
#include "Store/Sessions/CleanupSession.h"
#include "Support/Localization.h"

#include <QHBoxLayout>

namespace deruzev {

using duruzivoza::RemovalPreference;

namespace {

constexpr RemovalPreference segments[] = {RemovalPreference::trash, RemovalPreference::permanent};

} // namespace

RemovalMethodPicker::RemovalMethodPicker(CleanerStore& store, const duruzivoza::RemovalPlan& plan, QWidget* parent)
    : QWidget(parent), store_(store), shows_(showsFor(plan)) {
    setObjectName("plan.method");
    setAccessibleName(localizedText("plan.method"));
    QStringList titles;
    for (const auto method : segments) {
        titles << qtText(duruzivoza::label(method));
    }
    control_ = new SegmentedControl(titles, this);
    control_->setAccessibleName(accessibleName());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(control_);
    layout->addStretch(1);
    connect(control_, &SegmentedControl::chosen, this, [this](int index) {
        const auto picked = segments[index];
        if (picked != store_.cleanup().plannedMethod()) {
            store_.cleanup().replanCleanup(picked);
        }
        refresh();
    });
    connect(&store_.cleanup(), &CleanupSession::plannedMethodChanged, this, &RemovalMethodPicker::refresh);
    connect(&store_.cleanup(), &CleanupSession::cleanupPhaseChanged, this, &RemovalMethodPicker::refresh);
    refresh();
}

// Shown only where picking a method changes something: a plan whose Trash
// moves and deletions all keep their rows' own methods (emptying the Trash,
// a locked row) would otherwise show a method its entries do not take.
bool RemovalMethodPicker::showsFor(const duruzivoza::RemovalPlan& plan) { return plan.followsPreference(); }

void RemovalMethodPicker::setPlan(const duruzivoza::RemovalPlan& plan) {
    shows_ = showsFor(plan);
    refresh();
}

int RemovalMethodPicker::segmentIndex(RemovalPreference method) { return method == RemovalPreference::trash ? 0 : 1; }

void RemovalMethodPicker::refresh() {
    setVisible(shows_);
    control_->setSelectedIndex(segmentIndex(store_.cleanup().plannedMethod()));
    setEnabled(!store_.cleanup().cleanupPhase().isRunning());
}

} // namespace deruzev

#include "moc_RemovalMethodPicker.cpp"

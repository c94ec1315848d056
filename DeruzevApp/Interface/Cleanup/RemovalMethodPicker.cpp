#include "Interface/Cleanup/RemovalMethodPicker.h"

#include "Interface/Design/CleanupText.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DesignTokens.h"
#include "Model/RemovalPreference.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace deruzev {

using duruzivoza::RemovalPreference;

namespace {

constexpr RemovalPreference segments[] = {RemovalPreference::trash, RemovalPreference::permanent};

} // namespace

RemovalMethodPicker::RemovalMethodPicker(CleanerStore& store, const duruzivoza::RemovalPlan& plan, QWidget* parent)
    : QWidget(parent), store_(store), shows_(showsFor(plan)), follows_(plan.followsPreference()) {
    setObjectName("plan.method");
    setAccessibleName(localizedText("plan.method"));
    QStringList titles;
    for (const auto method : segments) {
        titles << qtText(duruzivoza::label(method));
    }
    control_ = new SegmentedControl(titles, this);
    control_->setAccessibleName(accessibleName());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(control_);
    layout->addStretch(1);
    column->addLayout(layout);
    fixedReason_ = CleanupText::label(localizedText("plan.method.fixed"), CleanupText::caption(),
                                      Brand::secondaryLabel(), true, this);
    fixedReason_->setObjectName("plan.method.fixed");
    column->addWidget(fixedReason_);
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

// Shown whenever the plan moves something to the Trash or deletes something
// for good. Where every such entry keeps its row's own method (emptying the
// Trash, a locked row), picking changes nothing: the picker stays, disabled,
// with a line that says why.
bool RemovalMethodPicker::showsFor(const duruzivoza::RemovalPlan& plan) {
    return plan.movesAnythingToTheTrash() || plan.deletesAnythingPermanently();
}

void RemovalMethodPicker::setPlan(const duruzivoza::RemovalPlan& plan) {
    shows_ = showsFor(plan);
    follows_ = plan.followsPreference();
    refresh();
}

int RemovalMethodPicker::segmentIndex(RemovalPreference method) { return method == RemovalPreference::trash ? 0 : 1; }

void RemovalMethodPicker::refresh() {
    setVisible(shows_);
    control_->setSelectedIndex(segmentIndex(store_.cleanup().plannedMethod()));
    control_->setEnabled(follows_ && !store_.cleanup().cleanupPhase().isRunning());
    fixedReason_->setVisible(!follows_);
}

} // namespace deruzev

#include "moc_RemovalMethodPicker.cpp"

/*
 * Turns a removal plan into short notes, one label under another. notes() picks them from the plan
 * alone and in a fixed order, and refresh() replaces the labels with new ones for that list. A new
 * plan takes the same path, and a plan without notes hides the widget.
 */
#include "Cleanup/PlanNotes.h"

#include "Cleanup/CleanupText.h"
#include "StoreTexts.h"
#include "Support/Localization.h"

#include <QLabel>
#include <QVBoxLayout>

namespace deruzev {

std::vector<PlanNotes::Note> PlanNotes::notes(const duruzivoza::RemovalPlan& plan) {
    using duruzivoza::L;
    std::vector<Note> shown;
    if (const auto unknown = plan.unknownEstimateCount(); unknown >= 1) {
        shown.push_back({CleanupText::text(L("plan.estimate.unknown", static_cast<long long>(unknown))), false});
    }
    if (plan.movesAnythingToTheTrash()) {
        shown.push_back({CleanupText::text(L("plan.trash.note")), false});
    }
    // The only primary note: refresh() gives it the main label colour, the others the secondary
    // one.
    if (plan.deletesAnythingPermanently()) {
        shown.push_back({CleanupText::text(L("plan.permanent.note")), true});
    }
    if (const auto skipped = plan.skipped(); !skipped.empty()) {
        shown.push_back({CleanupText::text(L("plan.skipped.total", formatted(plan.skippedEstimatedBytes()),
                                             static_cast<long long>(skipped.size()))),
                         false});
    }
    return shown;
}

PlanNotes::PlanNotes(duruzivoza::RemovalPlan plan, QWidget* parent) : QWidget(parent), plan_(std::move(plan)) {
    setObjectName("plan.notes");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    refresh();
}

void PlanNotes::setPlan(duruzivoza::RemovalPlan plan) {
    plan_ = std::move(plan);
    refresh();
}

// The pointers hold only until the next setPlan(), which deletes these labels.
std::vector<QLabel*> PlanNotes::shownNotes() const { return labels_; }

void PlanNotes::refresh() {
    // Deleting a label also takes it out of the layout, so only the list of pointers is left to
    // clear.
    for (auto* label : labels_) {
        delete label;
    }
    labels_.clear();
    for (const auto& note : notes(plan_)) {
        auto* label = CleanupText::label(note.text, CleanupText::caption(),
                                         note.isPrimary ? Brand::label() : Brand::secondaryLabel(), true, this);
        layout()->addWidget(label);
        labels_.push_back(label);
    }
    setVisible(!labels_.empty());
}

} // namespace deruzev

#include "Interface/Cleanup/PlanNotes.h"

#include "Interface/Design/CleanupText.h"
#include "Store/Text/QtText.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace deruzev {

std::vector<PlanNotes::Note> PlanNotes::notes(const duruzivoza::RemovalPlan& plan) {
    using duruzivoza::L;
    std::vector<Note> shown;
    if (const auto unknown = plan.unknownEstimateCount(); unknown >= 1) {
        shown.push_back({qtText(L("plan.estimate.unknown", static_cast<long long>(unknown))), false});
    }
    if (plan.movesAnythingToTheTrash()) {
        shown.push_back({localizedText("plan.trash.note"), false});
    }
    if (plan.deletesAnythingPermanently()) {
        shown.push_back({localizedText("plan.permanent.note"), true});
    }
    const auto skipped = std::count_if(plan.entries.begin(), plan.entries.end(),
                                       [](const duruzivoza::PlannedRemoval& entry) { return !entry.isExecutable(); });
    if (skipped > 0) {
        shown.push_back(
            {qtText(L("plan.skipped.total", formatted(plan.skippedEstimatedBytes()), static_cast<long long>(skipped))),
             false});
    }
    return shown;
}

PlanNotes::PlanNotes(const duruzivoza::RemovalPlan& plan, QWidget* parent) : QWidget(parent) {
    setObjectName("plan.notes");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    refresh(notes(plan));
}

void PlanNotes::setPlan(const duruzivoza::RemovalPlan& plan) { refresh(notes(plan)); }

std::vector<QLabel*> PlanNotes::shownNotes() const { return labels_; }

void PlanNotes::refresh(const std::vector<Note>& shown) {
    for (auto* label : labels_) {
        delete label;
    }
    labels_.clear();
    for (const auto& note : shown) {
        auto* label = CleanupText::label(note.text, CleanupText::caption(),
                                         note.isPrimary ? Brand::label() : Brand::secondaryLabel(), true, this);
        layout()->addWidget(label);
        labels_.push_back(label);
    }
    setVisible(!labels_.empty());
}

} // namespace deruzev

#include "moc_PlanNotes.cpp"

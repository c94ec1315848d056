#include "Model/InformingRow.h"

namespace duruzivoza {
namespace {

// What the row is as a scan row and as a catalogue location alike.
CleanupRowTerms termsOf(const InformingRow& row) {
    CleanupRowTerms terms;
    terms.id = row.id;
    terms.title = row.title;
    terms.evidence = EvidenceLevel::certain;
    terms.risk = RiskTier::info;
    terms.method = RemovalMethod::notRemovable(row.reason);
    terms.reversibility = row.reversibility;
    terms.warning = row.warning;
    return terms;
}

} // namespace

CleanupItem InformingRow::item() const {
    CleanupItem row(termsOf(*this));
    row.groupID = groupID;
    row.dimension = dimension;
    row.logicalBytes = 0;
    row.reclaimableBytes = std::nullopt;
    row.showsReason = showsReason;
    return row;
}

CleanupLocation InformingRow::location() const {
    CleanupLocation location;
    static_cast<CleanupRowTerms&>(location) = termsOf(*this);
    location.groupID = groupID;
    location.sizing = LocationSizing::notSized();
    return location;
}

} // namespace duruzivoza

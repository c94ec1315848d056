#include "Model/InformingRow.h"

namespace duruzivoza {

CleanupItem InformingRow::item() const {
    CleanupItem row;
    row.id = id;
    row.groupID = groupID;
    row.title = title;
    row.dimension = dimension;
    row.logicalBytes = 0;
    row.reclaimableBytes = std::nullopt;
    row.evidence = EvidenceLevel::certain;
    row.risk = RiskTier::info;
    row.method = RemovalMethod::notRemovable(reason);
    row.reversibility = reversibility;
    row.warning = warning;
    row.showsReason = showsReason;
    return row;
}

CleanupLocation InformingRow::location() const {
    CleanupLocation location;
    location.id = id;
    location.groupID = groupID;
    location.title = title;
    location.sizing = LocationSizing::notSized();
    location.evidence = EvidenceLevel::certain;
    location.risk = RiskTier::info;
    location.method = RemovalMethod::notRemovable(reason);
    location.reversibility = reversibility;
    location.warning = warning;
    return location;
}

} // namespace duruzivoza

#pragma once

#include "Model/CleanupDetail.h"
#include "Model/EvidenceLevel.h"
#include "Model/Finding.h"
#include "Model/FreedWithRow.h"
#include "Model/Precondition.h"
#include "Model/RemovalMethod.h"
#include "Model/ResourceDimension.h"
#include "Model/Reversibility.h"
#include "Model/RiskTier.h"
#include "Model/ScanIdentity.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// The one row record of the system: what a scan module found, and what the
// removal engine acts on. Built once by a module and then treated as a
// value; changes are made on copies (withReclaimableBytes, withOwner).
//
// A row is identified by `id`: two items with equal ids stand for the same row
// (selection, plans and outcomes refer to it by id), so the record has no
// equality of its own.
//
// The defaults are the safe ones, so a field a producer forgets never makes a
// row selectable or removable: not sized, `info` tier, not removable.
struct CleanupItem {
    // Made, copied, moved and destroyed out of line: nearly every file of the
    // store and the screens copies rows, and building these members' copies
    // inline in each of them was a large share of the whole build.
    CleanupItem();
    CleanupItem(const CleanupItem&);
    CleanupItem(CleanupItem&&) noexcept;
    CleanupItem& operator=(const CleanupItem&);
    CleanupItem& operator=(CleanupItem&&) noexcept;
    ~CleanupItem();

    std::string id{};
    std::optional<std::string> groupID{};
    std::string title{};
    std::optional<std::filesystem::path> path{};
    ResourceDimension dimension = ResourceDimension::disk;
    // Logical size of what the row covers; 0 when not sized.
    std::int64_t logicalBytes = 0;
    // Bytes expected to be freed; absent when the row was not sized (never 0
    // for "unknown").
    std::optional<std::int64_t> reclaimableBytes{};
    EvidenceLevel evidence = EvidenceLevel::nameOnly;
    RiskTier risk = RiskTier::info;
    RemovalMethod method{};
    Reversibility reversibility = Reversibility::none;
    // Every removal path is a symbolic link that is itself what the row
    // removes (a command linking into an application, a service's switch):
    // the link goes, what it leads to is never touched. Such a path is
    // offered only while the folder holding it lies inside the folder
    // searched for it.
    bool removesLinkItself = false;
    // A removal path that is a symbolic link is removed as the link itself,
    // like any other entry, never followed (the items of a Trash being
    // emptied): what it leads to is never touched. Unlike removesLinkItself,
    // the row's other paths need not be links. Such a link is offered only
    // while the folder holding it lies inside the folder searched for it.
    bool removesLinksAsEntries = false;
    std::optional<std::string> warning{};
    // An informing row that stands for something found and left alone, not
    // a note: the reason it is not removable (the rule that spared it) is
    // shown under its title.
    bool showsReason = false;
    std::vector<Precondition> preconditions{};
    // Bytes left out of the row's own figure that it frees together with
    // other rows of the scan.
    std::vector<FreedWithRow> freedWith{};
    std::vector<CleanupDetail> details{};
    std::optional<Finding> finding{};
    // The paths removal acts on when they differ from `path`; empty means
    // `path` alone.
    std::vector<std::filesystem::path> removalPaths{};
    // What each removal path was when the row was measured; a path without
    // one makes the row not removable in a plan.
    std::vector<ScanIdentity> scanIdentities{};
    bool isPartialMeasurement = false;
    std::optional<std::filesystem::path> volumeURL{};
    // Set only through withOwner().
    std::optional<std::filesystem::path> owner{};

    // removalPaths when not empty (as they are), else [path], else nothing.
    std::vector<std::filesystem::path> effectiveRemovalPaths() const;
    // The preconditions whose scan-time verdict is false, in order.
    std::vector<Precondition> unmetPreconditions() const;
    const std::optional<std::string>& displayedWarning() const { return warning; }

    // EstimatedFigure: the reclaimable bytes, with the partial flag above.
    std::optional<std::int64_t> displayedEstimateBytes() const { return reclaimableBytes; }

    CleanupItem withReclaimableBytes(std::optional<std::int64_t> bytes) const;
    CleanupItem withOwner(std::filesystem::path ownerURL) const;

private:
    CleanupItem copy(std::optional<std::int64_t> bytes, std::optional<std::filesystem::path> ownerURL) const;
};

} // namespace duruzivoza

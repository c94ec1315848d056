#pragma once

#include "Model/CleanupDetail.h"
#include "Model/CleanupRowTerms.h"
#include "Model/Finding.h"
#include "Model/Precondition.h"
#include "Model/ResourceDimension.h"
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
//
// Its name and removal terms are the ones a catalogue location carries too
// (CleanupRowTerms); the rest is what measuring and scanning add.
struct CleanupItem : CleanupRowTerms {
    // Made, copied, moved and destroyed out of line: nearly every file of the
    // store and the screens copies rows, and building these members' copies
    // inline in each of them was a large share of the whole build.
    CleanupItem();
    CleanupItem(const CleanupItem&);
    CleanupItem(CleanupItem&&) noexcept;
    CleanupItem& operator=(const CleanupItem&);
    CleanupItem& operator=(CleanupItem&&) noexcept;
    ~CleanupItem();
    // A row of these terms, not yet sized or placed.
    explicit CleanupItem(const CleanupRowTerms& terms);

    std::optional<std::string> groupID{};
    std::optional<std::filesystem::path> path{};
    ResourceDimension dimension = ResourceDimension::disk;
    // Logical size of what the row covers; 0 when not sized.
    std::int64_t logicalBytes = 0;
    // Bytes expected to be freed; absent when the row was not sized (never 0
    // for "unknown").
    std::optional<std::int64_t> reclaimableBytes{};
    // An informing row that stands for something found and left alone, not
    // a note: the reason it is not removable (the rule that spared it) is
    // shown under its title.
    bool showsReason = false;
    std::vector<CleanupDetail> details{};
    std::optional<Finding> finding{};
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

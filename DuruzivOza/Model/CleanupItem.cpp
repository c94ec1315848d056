#include "Model/CleanupItem.h"

namespace duruzivoza {

CleanupItem::CleanupItem() = default;
CleanupItem::CleanupItem(const CleanupItem&) = default;
CleanupItem::CleanupItem(CleanupItem&&) noexcept = default;
CleanupItem& CleanupItem::operator=(const CleanupItem&) = default;
CleanupItem& CleanupItem::operator=(CleanupItem&&) noexcept = default;
CleanupItem::~CleanupItem() = default;
CleanupItem::CleanupItem(const CleanupRowTerms& terms) : CleanupRowTerms(terms) {}

std::vector<std::filesystem::path> CleanupItem::effectiveRemovalPaths() const {
    if (!removalPaths.empty()) {
        return removalPaths;
    }
    if (path) {
        return {*path};
    }
    return {};
}

std::vector<Precondition> CleanupItem::unmetPreconditions() const {
    std::vector<Precondition> unmet;
    for (const auto& precondition : preconditions) {
        if (!precondition.isSatisfied) {
            unmet.push_back(precondition);
        }
    }
    return unmet;
}

CleanupItem CleanupItem::withReclaimableBytes(std::optional<std::int64_t> bytes) const { return copy(bytes, owner); }

CleanupItem CleanupItem::withOwner(std::filesystem::path ownerURL) const {
    return copy(reclaimableBytes, std::move(ownerURL));
}

CleanupItem CleanupItem::copy(std::optional<std::int64_t> bytes, std::optional<std::filesystem::path> ownerURL) const {
    CleanupItem item = *this;
    item.reclaimableBytes = bytes;
    item.owner = std::move(ownerURL);
    return item;
}

} // namespace duruzivoza

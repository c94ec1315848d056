#include "Store/Overview/ShelfFigures.h"

#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <algorithm>
#include <vector>

namespace deruzev::ShelfFigures {

Shares shares(const duruzivoza::VolumeReading& volume, const duruzivoza::EstimateTotal& reclaimable) {
    if (volume.totalBytes < 1) {
        return {};
    }
    const double total = static_cast<double>(volume.totalBytes);
    // In floating point: the difference of two extreme counts must not wrap.
    const double used = total - static_cast<double>(volume.availableBytes);
    const double usedShare = std::min(1.0, std::max(0.0, used) / total);
    const double reclaim = std::min(1.0, static_cast<double>(reclaimable.bytes) / total);
    return {usedShare, std::max(0.0, std::min(usedShare, reclaim))};
}

double visibleWidth(double share, double width) {
    if (!(share > 0) || !(width > 0)) {
        return 0;
    }
    return std::min(width, std::max(shortestCapsule, share * width));
}

double reclaimableOffset(double used, double reclaimable, double width) {
    return std::max(0.0, visibleWidth(used, width) - visibleWidth(reclaimable, width));
}

std::string facts(const duruzivoza::VolumeReading& volume, const duruzivoza::EstimateTotal& reclaimable) {
    using duruzivoza::L;
    std::vector<std::string> parts{L(volume.isInternal ? "ui.volume.internal" : "ui.volume.external")};
    if (volume.isBoot) {
        parts.push_back(L("ui.volume.boot"));
    }
    if (volume.isReadOnly) {
        parts.push_back(L("ui.volume.read_only"));
    }
    if (reclaimable.bytes >= 1) {
        parts.push_back(L("ui.volume.cleanable", formatted(reclaimable)));
    }
    std::string text;
    for (const auto& part : parts) {
        text += (text.empty() ? "" : " \u00B7 ") + part;
    }
    return text;
}

} // namespace deruzev::ShelfFigures

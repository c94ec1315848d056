#include "Store/Overview/HeroStat.h"

#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

namespace deruzev {

const std::array<HeroStat::Kind, 4>& HeroStat::allKinds() {
    static const std::array<Kind, 4> kinds{Kind::selected, Kind::unselected, Kind::unavailable, Kind::otherVolumes};
    return kinds;
}

std::vector<HeroStat> HeroStat::figures(ScanStatus status, const Totals& totals) {
    const bool scanEnded = status == ScanStatus::done || status == ScanStatus::stopped;
    const auto selectable = [&](const duruzivoza::EstimateTotal& total) {
        return scanEnded || (status == ScanStatus::scanning && total.bytes > 0);
    };
    const auto elsewhere = [&](const duruzivoza::EstimateTotal& total) {
        return status != ScanStatus::neverScanned && total.bytes > 0;
    };
    return {
        HeroStat{Kind::selected, duruzivoza::L("ui.safe_to_delete"), formatted(totals.selected), std::nullopt,
                 selectable(totals.selected)},
        HeroStat{Kind::unselected, duruzivoza::L("ui.left_to_you"), formatted(totals.unselected), std::nullopt,
                 selectable(totals.unselected)},
        HeroStat{Kind::unavailable, duruzivoza::L("ui.unavailable_here"), formatted(totals.unavailable),
                 duruzivoza::L("ui.unavailable_here.detail"), elsewhere(totals.unavailable)},
        HeroStat{Kind::otherVolumes, duruzivoza::L("ui.other_volumes"), formatted(totals.otherVolumes),
                 duruzivoza::L("ui.other_volumes.detail"), elsewhere(totals.otherVolumes)},
    };
}

std::vector<HeroStat> HeroStat::figures(const CleanerStore& store, std::optional<duruzivoza::EstimateTotal> selected) {
    using duruzivoza::ResourceDimension;
    return figures(store.scan().scanStatus(),
                   Totals{selected ? *selected : store.figures().selectedBytes(ResourceDimension::disk),
                          store.figures().unselectedBytes(ResourceDimension::disk),
                          store.figures().unavailableBytes(ResourceDimension::disk),
                          store.figures().otherVolumeBytes(ResourceDimension::disk)});
}

} // namespace deruzev

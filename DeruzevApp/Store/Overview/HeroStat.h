#pragma once

#include "Model/EstimateTotal.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanStatus.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {

// One headline figure of the overview's reclaim card: a label, the byte
// figure as text, an optional explanation and whether it is stated yet. A
// figure not stated keeps its place but is not seen.
struct HeroStat {
    // Declaration order is the order on screen.
    enum class Kind { selected, unselected, unavailable, otherVolumes };
    static const std::array<Kind, 4>& allKinds();

    Kind id = Kind::selected;
    std::string label;
    std::string value;
    std::optional<std::string> help;
    bool isStated = false;

    friend bool operator==(const HeroStat&, const HeroStat&) = default;

    // The four disk totals the figures are made of.
    struct Totals {
        duruzivoza::EstimateTotal selected;
        duruzivoza::EstimateTotal unselected;
        duruzivoza::EstimateTotal unavailable;
        duruzivoza::EstimateTotal otherVolumes;
    };

    // Always four figures, in kind order. Before the first scan none is
    // stated; while scanning each once its bytes are above 0; after a scan
    // (done or stopped) the selected and unselected ones always, the other
    // two only above 0. The lower-bound flag plays no part in it.
    static std::vector<HeroStat> figures(ScanStatus status, const Totals& totals);
    // The same from the store's disk dimension; `selected` when the caller
    // already read it.
    static std::vector<HeroStat> figures(const CleanerStore& store,
                                         std::optional<duruzivoza::EstimateTotal> selected = std::nullopt);
};

} // namespace deruzev

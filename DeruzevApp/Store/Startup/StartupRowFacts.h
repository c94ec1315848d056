#pragma once

#include "Model/CleanupDetail.h"

#include <optional>
#include <string>
#include <vector>

namespace deruzev {

// A short fact of a startup row's strip; `label` is absent where the value
// speaks for itself.
struct StartupFact {
    std::string id{};
    std::optional<std::string> label{};
    std::string value{};

    friend bool operator==(const StartupFact&, const StartupFact&) = default;
};

// How a startup row lays out its item's details: the command on a line of its
// own, the timing facts as a strip ("when" before "first-seen"), and every
// other detail as label/value lines. Computed afresh for every draw.
struct StartupRowFacts {
    std::optional<duruzivoza::CleanupDetail> runs{};
    std::vector<StartupFact> strip{};
    std::vector<duruzivoza::CleanupDetail> rest{};

    friend bool operator==(const StartupRowFacts&, const StartupRowFacts&) = default;

    // `hasSwitch`: the item's on/off state is governed by a switch, which
    // states it itself, so its "state" detail is shown nowhere. Ids match
    // exactly; of a repeated id only the first detail is used, and none of
    // them reaches `rest`. A detail whose value is blank is shown nowhere:
    // no label stands without its value.
    static StartupRowFacts of(const std::vector<duruzivoza::CleanupDetail>& details, bool hasSwitch);
};

} // namespace deruzev

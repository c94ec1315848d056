#include "Store/Startup/StartupRowFacts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace deruzev {

namespace {

constexpr std::string_view stateID = "state";
constexpr std::string_view runsID = "runs";
// The details that become strip facts, in strip order.
constexpr std::array<std::string_view, 2> stripIDs{"when", "first-seen"};
// Strip facts shown without their label.
constexpr std::array<std::string_view, 1> selfEvidentIDs{"when"};

} // namespace

StartupRowFacts StartupRowFacts::of(const std::vector<duruzivoza::CleanupDetail>& details, bool hasSwitch) {
    std::vector<const duruzivoza::CleanupDetail*> shown;
    // A label is shown with its value or not at all: a detail whose value
    // is empty or blank ("Starts" of a unit with no trigger) is left out.
    const auto isBlank = [](const std::string& value) {
        return std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    };
    for (const auto& detail : details) {
        if (isBlank(detail.value)) {
            continue;
        }
        if (!(hasSwitch && detail.id == stateID)) {
            shown.push_back(&detail);
        }
    }
    const auto firstWith = [&](std::string_view id) -> const duruzivoza::CleanupDetail* {
        const auto found = std::ranges::find_if(shown, [&](const auto* detail) { return detail->id == id; });
        return found == shown.end() ? nullptr : *found;
    };

    StartupRowFacts facts;
    if (const auto* runs = firstWith(runsID)) {
        facts.runs = *runs;
    }
    for (const auto id : stripIDs) {
        if (const auto* detail = firstWith(id)) {
            const bool selfEvident = std::ranges::find(selfEvidentIDs, id) != selfEvidentIDs.end();
            facts.strip.push_back(StartupFact{
                detail->id, selfEvident ? std::nullopt : std::optional<std::string>(detail->label), detail->value});
        }
    }
    for (const auto* detail : shown) {
        const bool placed = detail->id == runsID || std::ranges::find(stripIDs, detail->id) != stripIDs.end();
        if (!placed) {
            facts.rest.push_back(*detail);
        }
    }
    return facts;
}

} // namespace deruzev

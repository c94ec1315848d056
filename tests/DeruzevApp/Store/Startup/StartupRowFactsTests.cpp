#include "Store/Startup/StartupRowFacts.h"

#include <gtest/gtest.h>

namespace deruzev {
namespace {

using duruzivoza::CleanupDetail;

const CleanupDetail stateDetail{"state", "State", "On"};
const CleanupDetail runsDetail{"runs", "Runs", "/usr/bin/agent --daemon"};
const CleanupDetail whenDetail{"when", "When", "At login"};
const CleanupDetail firstSeenDetail{"first-seen", "First seen", "3 days ago"};
const CleanupDetail signerDetail{"signer", "Signed by", "Someone"};
const CleanupDetail fileDetail{"file", "File", "x.plist"};

const StartupFact whenFact{"when", std::nullopt, "At login"};
const StartupFact firstSeenFact{"first-seen", "First seen", "3 days ago"};

TEST(StartupRowFacts, SplitsDetailsIntoCommandStripAndRest) {
    struct Case {
        const char* name;
        std::vector<CleanupDetail> details;
        bool hasSwitch;
        StartupRowFacts facts;
    };
    const CleanupDetail secondRuns{"runs", "Runs", "/bin/other"};
    const CleanupDetail secondWhen{"when", "When", "Every hour"};
    const CleanupDetail secondSeen{"first-seen", "First seen", "today"};
    const CleanupDetail upperRuns{"Runs", "Runs", "not the command: ids match exactly"};
    for (const auto& c : std::vector<Case>{
             {"switch hides the state",
              {signerDetail, stateDetail, runsDetail, whenDetail, firstSeenDetail, fileDetail},
              true,
              {runsDetail, {whenFact, firstSeenFact}, {signerDetail, fileDetail}}},
             {"without a switch the state stays in place",
              {signerDetail, stateDetail, runsDetail, whenDetail, firstSeenDetail, fileDetail},
              false,
              {runsDetail, {whenFact, firstSeenFact}, {signerDetail, stateDetail, fileDetail}}},
             {"no command and no timing",
              {signerDetail, fileDetail},
              true,
              {std::nullopt, {}, {signerDetail, fileDetail}}},
             {"nothing at all", {}, false, {}},
             {"first-seen before when",
              {firstSeenDetail, signerDetail, whenDetail},
              false,
              {std::nullopt, {whenFact, firstSeenFact}, {signerDetail}}},
             {"first-seen alone", {firstSeenDetail}, false, {std::nullopt, {firstSeenFact}, {}}},
             {"repeated ids: the first wins, none is in the rest",
              {runsDetail, secondWhen, whenDetail, secondRuns, firstSeenDetail, secondSeen, fileDetail},
              false,
              {runsDetail, {{"when", std::nullopt, "Every hour"}, firstSeenFact}, {fileDetail}}},
             {"ids are case-sensitive", {upperRuns}, false, {std::nullopt, {}, {upperRuns}}},
         }) {
        EXPECT_EQ(StartupRowFacts::of(c.details, c.hasSwitch), c.facts) << c.name;
    }
}

TEST(StartupRowFacts, NewUserStartupRowFactsShowNoLabelWithoutItsValue) {
    const CleanupDetail emptyWhen{"when", "Starts", ""};
    const CleanupDetail blankOrigin{"origin", "Installed by package", "  "};
    const CleanupDetail emptyRuns{"runs", "Runs", ""};
    const auto facts =
        StartupRowFacts::of({stateDetail, emptyRuns, emptyWhen, firstSeenDetail, blankOrigin, signerDetail}, false);
    EXPECT_EQ(facts.runs, std::nullopt);
    EXPECT_EQ(facts.strip, (std::vector<StartupFact>{firstSeenFact}));
    EXPECT_EQ(facts.rest, (std::vector<CleanupDetail>{stateDetail, signerDetail}));
}

} // namespace
} // namespace deruzev

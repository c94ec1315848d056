#include "Store/Startup/StartupRowFacts.h"

#include <gtest/gtest.h>

namespace deruzev {
namespace {

using duruzivoza::CleanupDetail;

const CleanupDetail state{"state", "State", "On"};
const CleanupDetail runs{"runs", "Runs", "/usr/bin/agent --daemon"};
const CleanupDetail when{"when", "When", "At login"};
const CleanupDetail firstSeen{"first-seen", "First seen", "3 days ago"};
const CleanupDetail signer{"signer", "Signed by", "Someone"};
const CleanupDetail file{"file", "File", "x.plist"};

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
              {signer, state, runs, when, firstSeen, file},
              true,
              {runs, {whenFact, firstSeenFact}, {signer, file}}},
             {"without a switch the state stays in place",
              {signer, state, runs, when, firstSeen, file},
              false,
              {runs, {whenFact, firstSeenFact}, {signer, state, file}}},
             {"no command and no timing", {signer, file}, true, {std::nullopt, {}, {signer, file}}},
             {"nothing at all", {}, false, {}},
             {"first-seen before when",
              {firstSeen, signer, when},
              false,
              {std::nullopt, {whenFact, firstSeenFact}, {signer}}},
             {"first-seen alone", {firstSeen}, false, {std::nullopt, {firstSeenFact}, {}}},
             {"repeated ids: the first wins, none is in the rest",
              {runs, secondWhen, when, secondRuns, firstSeen, secondSeen, file},
              false,
              {runs, {{"when", std::nullopt, "Every hour"}, firstSeenFact}, {file}}},
             {"ids are case-sensitive", {upperRuns}, false, {std::nullopt, {}, {upperRuns}}},
         }) {
        EXPECT_EQ(StartupRowFacts::of(c.details, c.hasSwitch), c.facts) << c.name;
    }
}

TEST(StartupRowFacts, NewUserStartupRowFactsShowNoLabelWithoutItsValue) {
    const CleanupDetail emptyWhen{"when", "Starts", ""};
    const CleanupDetail blankOrigin{"origin", "Installed by package", "  "};
    const CleanupDetail emptyRuns{"runs", "Runs", ""};
    const auto facts = StartupRowFacts::of({state, emptyRuns, emptyWhen, firstSeen, blankOrigin, signer}, false);
    EXPECT_EQ(facts.runs, std::nullopt);
    EXPECT_EQ(facts.strip, (std::vector<StartupFact>{firstSeenFact}));
    EXPECT_EQ(facts.rest, (std::vector<CleanupDetail>{state, signer}));
}

} // namespace
} // namespace deruzev

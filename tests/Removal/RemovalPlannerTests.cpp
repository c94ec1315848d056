#include "Removal/RemovalPlanner.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace duruzivoza;

namespace {

using Kind = PlannedAction::Kind;
using Preference = std::optional<RemovalPreference>;

const RemovalCommand pruneCommand{"/usr/bin/true", {"prune"}};
const DockerCall imageCall{DockerCall::Verb::delete_, "/images/abc", "Delete image abc"};

Precondition precondition(std::string statement, bool satisfied) {
    return Precondition{std::move(statement), satisfied, PreconditionCheck::statedAtScanTime()};
}

CleanupItem item(std::string id, RemovalMethod method, std::vector<std::filesystem::path> paths = {"/data/x"},
                 std::optional<std::int64_t> bytes = 100) {
    CleanupItem row;
    row.id = std::move(id);
    row.groupID = "cache.group.temporary";
    row.title = "Row " + row.id;
    row.removalPaths = std::move(paths);
    row.reclaimableBytes = bytes;
    row.risk = RiskTier::on;
    row.method = std::move(method);
    row.reversibility = Reversibility::full;
    row.evidence = EvidenceLevel::strong;
    // What the scan saw at each path.
    for (const auto& path : row.removalPaths) {
        ScanIdentity identity;
        identity.path = path;
        identity.inode = 1;
        identity.kind = ScanIdentity::Kind::folder;
        identity.canonicalParent = path.parent_path();
        row.scanIdentities.push_back(std::move(identity));
    }
    return row;
}

RemovalPlan planOf(const std::vector<CleanupItem>& items, Preference preference = std::nullopt) {
    std::unordered_set<std::string> selected;
    for (const auto& row : items) {
        selected.insert(row.id);
    }
    return RemovalPlanner::plan(items, selected, "/home/user", preference, std::chrono::system_clock::time_point{});
}

std::vector<std::string> ids(const std::vector<PlannedRemoval>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(entry.itemID);
    }
    return result;
}

} // namespace

TEST(RemovalPlanner, PreferenceReplacesOnlyTheMethodThatFollowsIt) {
    struct Case {
        RemovalMethod method;
        Preference preference;
        RemovalMethod::Kind expected;
    };
    using K = RemovalMethod::Kind;
    const Case cases[] = {
        {RemovalMethod::byPreference(), std::nullopt, K::trash},
        {RemovalMethod::byPreference(), RemovalPreference::trash, K::trash},
        {RemovalMethod::byPreference(), RemovalPreference::permanent, K::permanent},
        {RemovalMethod::trash(), RemovalPreference::permanent, K::trash},
        {RemovalMethod::permanent(), std::nullopt, K::permanent},
        {RemovalMethod::permanent(), RemovalPreference::trash, K::permanent},
        {RemovalMethod::finderTrash(), RemovalPreference::trash, K::finderTrash},
        {RemovalMethod::finderTrash(), RemovalPreference::permanent, K::finderTrash},
        {RemovalMethod::command(pruneCommand), RemovalPreference::permanent, K::command},
        {RemovalMethod::notRemovable("kept"), RemovalPreference::trash, K::notRemovable},
        {RemovalMethod::signal(42, 1), RemovalPreference::permanent, K::signal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemovalPlanner::effectiveMethod(c.method, c.preference).kind(), c.expected)
            << static_cast<int>(c.method.kind()) << " / " << (c.preference ? rawValue(*c.preference) : "none");
    }
}

// The plan entry carries the method the runner removes with, the preference
// already resolved: a row that follows it is moved to the Trash or deleted
// as the preference says, every fixed method stays its own.
TEST(RemovalPlanner, ThePlanEntryCarriesTheResolvedMethod) {
    struct Case {
        const char* name;
        RemovalMethod method;
        RiskTier risk;
        Preference preference;
        RemovalMethod expected;
    };
    const Case cases[] = {
        {"follows, no preference", RemovalMethod::byPreference(), RiskTier::on, std::nullopt, RemovalMethod::trash()},
        {"follows the Trash", RemovalMethod::byPreference(), RiskTier::on, RemovalPreference::trash,
         RemovalMethod::trash()},
        {"follows a deletion", RemovalMethod::byPreference(), RiskTier::on, RemovalPreference::permanent,
         RemovalMethod::permanent()},
        {"locked, follows a deletion", RemovalMethod::byPreference(), RiskTier::locked, RemovalPreference::permanent,
         RemovalMethod::trash()},
        {"fixed Trash", RemovalMethod::trash(), RiskTier::on, RemovalPreference::permanent, RemovalMethod::trash()},
        {"fixed deletion", RemovalMethod::permanent(), RiskTier::on, RemovalPreference::trash,
         RemovalMethod::permanent()},
        {"fixed deletion, no preference", RemovalMethod::permanent(), RiskTier::on, std::nullopt,
         RemovalMethod::permanent()},
        {"Finder move", RemovalMethod::finderTrash(), RiskTier::on, RemovalPreference::permanent,
         RemovalMethod::finderTrash()},
        {"command", RemovalMethod::command(pruneCommand), RiskTier::on, RemovalPreference::permanent,
         RemovalMethod::command(pruneCommand)},
        {"not removable", RemovalMethod::notRemovable("kept"), RiskTier::on, RemovalPreference::trash,
         RemovalMethod::notRemovable("kept")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = item("a", c.method);
        row.risk = c.risk;
        auto plan = planOf({row}, c.preference);
        ASSERT_EQ(plan.entries.size(), 1u);
        const auto& entry = plan.entries[0];
        EXPECT_EQ(entry.method, c.expected);
        EXPECT_NE(entry.method.kind(), RemovalMethod::Kind::byPreference);
        // The action says the same as the method the runner will use.
        if (c.expected.kind() == RemovalMethod::Kind::permanent) {
            EXPECT_EQ(entry.action, PlannedAction::delete_());
        } else if (c.expected.kind() == RemovalMethod::Kind::trash ||
                   c.expected.kind() == RemovalMethod::Kind::finderTrash) {
            EXPECT_EQ(entry.action, PlannedAction::trash());
        }
    }
}

// Whether a row can be removed at all does not depend on the preference;
// every screen and figure asks this one question.
TEST(RemovalPlanner, IsRemovableTable) {
    auto with = [](CleanupItem row, auto change) {
        change(row);
        return row;
    };
    struct Case {
        const char* name;
        CleanupItem row;
        bool removable;
    };
    const Case cases[] = {
        {"follows the preference", item("a", RemovalMethod::byPreference()), true},
        {"fixed Trash", item("a", RemovalMethod::trash()), true},
        {"fixed deletion", item("a", RemovalMethod::permanent()), true},
        {"Finder move", item("a", RemovalMethod::finderTrash()), true},
        {"command", item("a", RemovalMethod::command(pruneCommand), {}), true},
        {"locked", with(item("a", RemovalMethod::byPreference()), [](CleanupItem& r) { r.risk = RiskTier::locked; }),
         true},
        {"a note", with(item("a", RemovalMethod::byPreference()), [](CleanupItem& r) { r.risk = RiskTier::info; }),
         false},
        {"not removable", item("a", RemovalMethod::notRemovable("kept")), false},
        {"no method stated", item("a", RemovalMethod()), false},
        {"signal", item("a", RemovalMethod::signal(42, 1)), false},
        {"startup switch", item("a", RemovalMethod::startupSwitch("job", StartupScope::user, true)), false},
        {"no path", item("a", RemovalMethod::byPreference(), {}), false},
        {"unmet precondition",
         with(item("a", RemovalMethod::byPreference()),
              [](CleanupItem& r) { r.preconditions = {precondition("closed", false)}; }),
         false},
        {"path the scan did not see",
         with(item("a", RemovalMethod::byPreference()), [](CleanupItem& r) { r.scanIdentities.clear(); }), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemovalPlanner::isRemovable(c.row), c.removable) << c.name;
    }
}

TEST(RemovalPlanner, APathTheScanDidNotIdentifyIsRefused) {
    for (const auto& method : {RemovalMethod::trash(), RemovalMethod::permanent(), RemovalMethod::finderTrash(),
                               RemovalMethod::byPreference()}) {
        auto row = item("a", method, {"/data/x", "/data/y"});
        row.scanIdentities.pop_back();
        EXPECT_EQ(RemovalPlanner::action(row, std::nullopt), PlannedAction::notRemovable(L("plan.not_identified")));
        auto plan = planOf({row});
        ASSERT_EQ(plan.entries.size(), 1u);
        EXPECT_FALSE(plan.entries[0].isExecutable());
        EXPECT_TRUE(plan.entries[0].scanIdentities.empty());
        EXPECT_FALSE(RemovalPlanner::isRemovable(row));
    }
    // Calls act on no path of their own: nothing to identify.
    auto call = item("c", RemovalMethod::command(pruneCommand), {});
    EXPECT_TRUE(RemovalPlanner::action(call, std::nullopt).isExecutable());
}

TEST(RemovalPlanner, ActionTable) {
    auto withPreconditions = [](CleanupItem row, std::vector<Precondition> preconditions) {
        row.preconditions = std::move(preconditions);
        return row;
    };
    const std::vector<Precondition> unmet = {precondition("met", true), precondition("first unmet", false),
                                             precondition("second unmet", false)};
    struct Case {
        const char* name;
        CleanupItem row;
        Preference preference;
        PlannedAction expected;
    };
    const Case cases[] = {
        {"trash", item("a", RemovalMethod::trash()), std::nullopt, PlannedAction::trash()},
        {"trash under permanent", item("a", RemovalMethod::trash()), RemovalPreference::permanent,
         PlannedAction::trash()},
        {"by preference", item("a", RemovalMethod::byPreference()), std::nullopt, PlannedAction::trash()},
        {"by preference under permanent", item("a", RemovalMethod::byPreference()), RemovalPreference::permanent,
         PlannedAction::delete_()},
        {"by preference under trash", item("a", RemovalMethod::byPreference()), RemovalPreference::trash,
         PlannedAction::trash()},
        {"permanent", item("a", RemovalMethod::permanent()), std::nullopt, PlannedAction::delete_()},
        {"permanent under trash", item("a", RemovalMethod::permanent()), RemovalPreference::trash,
         PlannedAction::delete_()},
        {"finder under permanent", item("a", RemovalMethod::finderTrash()), RemovalPreference::permanent,
         PlannedAction::trash()},
        {"trash without paths", item("a", RemovalMethod::trash(), {}), std::nullopt,
         PlannedAction::notRemovable(L("plan.no_path"))},
        {"no path wins over an unmet precondition", withPreconditions(item("a", RemovalMethod::trash(), {}), unmet),
         std::nullopt, PlannedAction::notRemovable(L("plan.no_path"))},
        {"first unmet precondition blocks", withPreconditions(item("a", RemovalMethod::trash()), unmet),
         RemovalPreference::permanent, PlannedAction::blocked("first unmet")},
        {"command", item("a", RemovalMethod::command(pruneCommand), {}), std::nullopt,
         PlannedAction::run(L("plan.action.run.command"))},
        {"engine call", item("a", RemovalMethod::docker(imageCall), {}), std::nullopt,
         PlannedAction::run(L("plan.action.run.docker"))},
        {"engine call first",
         item("a", RemovalMethod::calls({{imageCall, "image", 1, {}}, {pruneCommand, "prune", 2, {}}})), std::nullopt,
         PlannedAction::run(L("plan.action.run.docker"))},
        {"command first",
         item("a", RemovalMethod::calls({{pruneCommand, "prune", 2, {}}, {imageCall, "image", 1, {}}})), std::nullopt,
         PlannedAction::run(L("plan.action.run.command"))},
        {"empty call list", withPreconditions(item("a", RemovalMethod::calls({})), unmet), std::nullopt,
         PlannedAction::notRemovable(L("plan.no_path"))},
        {"blocked command", withPreconditions(item("a", RemovalMethod::command(pruneCommand)), unmet), std::nullopt,
         PlannedAction::blocked("first unmet")},
        {"signal", item("a", RemovalMethod::signal(42, 1)), RemovalPreference::trash,
         PlannedAction::unavailableInThisVersion(L("plan.unsupported.signal"))},
        {"startup switch", item("a", RemovalMethod::startupSwitch("com.example.job", StartupScope::user, true)),
         std::nullopt, PlannedAction::unavailableInThisVersion(L("plan.unsupported.startup"))},
        {"not removable keeps its reason",
         withPreconditions(item("a", RemovalMethod::notRemovable("In use by Xcode.")), unmet), std::nullopt,
         PlannedAction::notRemovable("In use by Xcode.")},
    };
    for (const auto& c : cases) {
        auto action = RemovalPlanner::action(c.row, c.preference);
        EXPECT_EQ(action, c.expected) << c.name << ": got " << action.label();
    }
    EXPECT_EQ(PlannedAction::trash().label(), L("plan.action.trash"));
    EXPECT_EQ(PlannedAction::delete_().label(), L("plan.action.delete"));
    EXPECT_EQ(PlannedAction::blocked("why").label(), "why");
}

TEST(RemovalPlanner, CallsComeFromTheRowsOwnMethod) {
    auto command = item("c", RemovalMethod::command(pruneCommand), {}, 77);
    auto calls = RemovalPlanner::calls(command);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (CallTarget{pruneCommand, "Row c", 77, {}}));
    std::vector<CallTarget> targets = {{imageCall, "image", std::nullopt, {precondition("unattached", true)}}};
    EXPECT_EQ(RemovalPlanner::calls(item("l", RemovalMethod::calls(targets))), targets);
    EXPECT_TRUE(RemovalPlanner::calls(item("t", RemovalMethod::trash())).empty());
}

TEST(RemovalPlanner, ReversibilityFollowsThePreferenceForRowsThatFollowIt) {
    struct Case {
        RemovalMethod method;
        Preference preference;
        Reversibility expected;
    };
    const Case cases[] = {
        {RemovalMethod::byPreference(), std::nullopt, Reversibility::full},
        {RemovalMethod::byPreference(), RemovalPreference::trash, Reversibility::trash},
        {RemovalMethod::byPreference(), RemovalPreference::permanent, Reversibility::none},
        {RemovalMethod::trash(), RemovalPreference::permanent, Reversibility::full},
        {RemovalMethod::permanent(), RemovalPreference::trash, Reversibility::full},
        {RemovalMethod::finderTrash(), RemovalPreference::permanent, Reversibility::full},
        {RemovalMethod::command(pruneCommand), RemovalPreference::permanent, Reversibility::full},
    };
    for (const auto& c : cases) {
        auto plan = planOf({item("a", c.method)}, c.preference);
        ASSERT_EQ(plan.entries.size(), 1u);
        EXPECT_EQ(plan.entries[0].reversibility, c.expected) << static_cast<int>(c.method.kind());
    }
    auto finder = planOf({item("f", RemovalMethod::finderTrash())}, RemovalPreference::permanent).entries[0];
    EXPECT_TRUE(finder.movesThroughFinder());
    EXPECT_EQ(finder.action, PlannedAction::trash());
    EXPECT_FALSE(planOf({item("t", RemovalMethod::trash())}).entries[0].movesThroughFinder());
    EXPECT_FALSE(planOf({item("p", RemovalMethod::byPreference())}).entries[0].movesThroughFinder());
}

TEST(RemovalPlanner, ARowWithAFixedMethodIgnoresThePreference) {
    struct Case {
        RemovalMethod method;
        Reversibility reversibility;
        Preference preference;
        PlannedAction expected;
    };
    const Case cases[] = {
        {RemovalMethod::trash(), Reversibility::trash, RemovalPreference::permanent, PlannedAction::trash()},
        {RemovalMethod::trash(), Reversibility::trash, RemovalPreference::trash, PlannedAction::trash()},
        {RemovalMethod::permanent(), Reversibility::none, RemovalPreference::trash, PlannedAction::delete_()},
    };
    for (const auto& c : cases) {
        auto row = item("fixed", c.method);
        row.reversibility = c.reversibility;
        auto plan = planOf({row}, c.preference);
        ASSERT_EQ(plan.entries.size(), 1u);
        EXPECT_EQ(plan.entries[0].action, c.expected);
        EXPECT_EQ(plan.entries[0].reversibility, c.reversibility);
        EXPECT_EQ(RemovalPlanner::action(row, c.preference), c.expected);
    }
    // A row that says it follows the preference does.
    auto follows = item("follows", RemovalMethod::byPreference());
    EXPECT_EQ(planOf({follows}, RemovalPreference::permanent).entries[0].action, PlannedAction::delete_());
}

TEST(RemovalPlanner, APermanentPreferenceNeverDeletesALockedRowForGood) {
    struct Case {
        RemovalMethod method;
        Preference preference;
        PlannedAction expected;
        Reversibility reversibility;
    };
    const Case cases[] = {
        // The preference may not make a locked row a deletion...
        {RemovalMethod::byPreference(), RemovalPreference::permanent, PlannedAction::trash(), Reversibility::trash},
        // ...but it may send it to the Trash...
        {RemovalMethod::byPreference(), RemovalPreference::trash, PlannedAction::trash(), Reversibility::trash},
        // ...and a locked row its module deletes goes to the Trash too.
        {RemovalMethod::permanent(), RemovalPreference::trash, PlannedAction::trash(), Reversibility::trash},
    };
    for (const auto& c : cases) {
        auto row = item("locked", c.method);
        row.risk = RiskTier::locked;
        row.reversibility =
            c.method.kind() == RemovalMethod::Kind::permanent ? Reversibility::none : Reversibility::trash;
        auto plan = planOf({row}, c.preference);
        ASSERT_EQ(plan.entries.size(), 1u);
        EXPECT_EQ(plan.entries[0].action, c.expected);
        EXPECT_EQ(plan.entries[0].reversibility, c.reversibility);
        EXPECT_EQ(RemovalPlanner::action(row, c.preference), c.expected);
    }
}

TEST(RemovalPlanner, PlanKeepsSelectedRowsInTheirOrderAndDropsNotes) {
    auto note = item("note", RemovalMethod::trash());
    note.risk = RiskTier::info;
    std::vector<CleanupItem> items = {
        item("first", RemovalMethod::trash()), note, item("second", RemovalMethod::permanent()),
        item("unselected", RemovalMethod::trash()), item("third", RemovalMethod::trash())};
    auto plan = RemovalPlanner::plan(items, {"third", "second", "note", "first", "missing"}, "/home/user", std::nullopt,
                                     std::chrono::system_clock::time_point(std::chrono::seconds(5)));
    EXPECT_EQ(ids(plan.entries), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(plan.volumeURL, "/home/user");
    EXPECT_EQ(plan.createdAt, std::chrono::system_clock::time_point(std::chrono::seconds(5)));

    const auto& entry = plan.entries[0];
    EXPECT_EQ(entry.id(), "first");
    EXPECT_EQ(entry.groupID, "cache.group.temporary");
    EXPECT_EQ(entry.title, "Row first");
    EXPECT_EQ(entry.paths, std::vector<std::filesystem::path>{"/data/x"});
    EXPECT_EQ(entry.estimatedBytes, 100);
    EXPECT_EQ(entry.evidence, EvidenceLevel::strong);
    EXPECT_EQ(entry.risk, RiskTier::on);

    EXPECT_FALSE(RemovalPlanner::isRemovable(note));
    EXPECT_TRUE(RemovalPlanner::isRemovable(items[0]));
    EXPECT_FALSE(RemovalPlanner::isRemovable(item("n", RemovalMethod::notRemovable("no"))));
}

TEST(RemovalPlanner, AnEmptySelectionPlansNothing) {
    auto plan =
        RemovalPlanner::plan({item("a", RemovalMethod::trash())}, {}, "/home/user", RemovalPreference::trash, {});
    EXPECT_TRUE(plan.entries.empty());
    EXPECT_EQ(plan.estimatedBytes(), EstimateTotal::zero());
    EXPECT_EQ(plan.pathCount(), 0);
    EXPECT_EQ(plan.lockedCount(), 0);
    EXPECT_EQ(plan.irreversibleCount(), 0);
    EXPECT_EQ(plan.unknownEstimateCount(), 0);
    EXPECT_FALSE(plan.isConfirmable(""));
    EXPECT_FALSE(plan.isConfirmable(L("plan.confirm_word")));
}

TEST(RemovalPlan, CountsAndTotalsOverExecutableEntries) {
    auto calls = item("calls", RemovalMethod::calls({{pruneCommand, "prune", 1, {}}, {imageCall, "image", 2, {}}}),
                      {"/a", "/b", "/c"}, 10);
    auto unknown = item("unknown", RemovalMethod::permanent(), {"/d"}, std::nullopt);
    auto trash = item("trash", RemovalMethod::byPreference(), {"/e", "/f", "/g", "/h"}, 5);
    auto blocked = item("blocked", RemovalMethod::trash(), {"/i"}, 1000);
    blocked.preconditions = {precondition("still open", false)};
    auto partialSkipped = item("kept", RemovalMethod::notRemovable("kept"), {"/j"}, 7);
    partialSkipped.isPartialMeasurement = true;

    auto plan = planOf({calls, unknown, trash, blocked, partialSkipped});
    EXPECT_EQ(ids(plan.executable()), (std::vector<std::string>{"calls", "unknown", "trash"}));
    EXPECT_EQ(ids(plan.skipped()), (std::vector<std::string>{"blocked", "kept"}));
    // Two calls of the call entry, one path of the deletion, four of the Trash move.
    EXPECT_EQ(plan.pathCount(), 2 + 1 + 4);
    // 10 + absent + 5 bytes: 15, at least.
    EXPECT_EQ(plan.estimatedBytes(), (EstimateTotal{15, true}));
    EXPECT_EQ(plan.unknownEstimateCount(), 1);
    EXPECT_EQ(plan.skippedEstimatedBytes(), (EstimateTotal{1007, true}));
    EXPECT_TRUE(plan.movesAnythingToTheTrash());
    EXPECT_TRUE(plan.deletesAnythingPermanently());
    EXPECT_EQ(plan.irreversibleCount(), 0); // every row here keeps its own "full"

    auto permanentPlan = planOf({calls, unknown, trash, blocked}, RemovalPreference::permanent);
    EXPECT_FALSE(permanentPlan.movesAnythingToTheTrash());
    // The row that follows the preference becomes a deletion; the blocked row
    // does not count, and the module's own deletion keeps its "full".
    EXPECT_EQ(permanentPlan.irreversibleCount(), 1);
    EXPECT_EQ(permanentPlan.entries[3].unmetPreconditions(), blocked.preconditions);
}

TEST(RemovalPlan, PathCountOfTheWorkedExample) {
    auto calls = item("calls", RemovalMethod::calls({{pruneCommand, "prune", 1, {}}, {pruneCommand, "again", 1, {}}}),
                      {"/a", "/b", "/c"});
    auto trash = item("trash", RemovalMethod::trash(), {"/d", "/e", "/f", "/g"});
    EXPECT_EQ(planOf({calls, trash}).pathCount(), 6);
}

TEST(RemovalPlan, TypedConfirmationRule) {
    auto locked = item("locked", RemovalMethod::trash());
    locked.risk = RiskTier::locked;
    auto plan = planOf({locked, item("plain", RemovalMethod::trash())});
    EXPECT_EQ(plan.lockedCount(), 1);
    EXPECT_TRUE(plan.requiresTypedConfirmation());

    struct Case {
        const char* typed;
        bool confirms;
    };
    const Case cases[] = {
        {"Löschen", true},   {"  Löschen \n", true}, {"LÖSCHEN\r\n", true}, {"loschen", true}, {"\tlöschen\t", true},
        {"Lösschen", false}, {"Lö schen", false},    {"Lösche", false},     {"", false},       {"Delete", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plan.isConfirmable(c.typed, "Löschen", "de"), c.confirms) << '"' << c.typed << '"';
    }

    // The user's language's word, however it is spelled in the tables.
    auto word = L("plan.confirm_word");
    std::string shouted = word;
    std::transform(shouted.begin(), shouted.end(), shouted.begin(),
                   [](unsigned char character) { return static_cast<char>(std::toupper(character)); });
    std::string lowered = word;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    EXPECT_TRUE(plan.isConfirmable(word));
    EXPECT_TRUE(plan.isConfirmable(" " + shouted + "\n"));
    EXPECT_TRUE(plan.isConfirmable(lowered));
    EXPECT_FALSE(plan.isConfirmable(word.substr(0, 2) + "x" + word.substr(2)));
    EXPECT_FALSE(plan.isConfirmable(""));
}

TEST(RemovalPlan, SkippedLockedEntriesDemandNoWord) {
    auto lockedBlocked = item("locked", RemovalMethod::trash());
    lockedBlocked.risk = RiskTier::locked;
    lockedBlocked.preconditions = {precondition("still running", false)};

    auto withOther = planOf({lockedBlocked, item("plain", RemovalMethod::trash())});
    EXPECT_EQ(withOther.lockedCount(), 0);
    EXPECT_FALSE(withOther.requiresTypedConfirmation());
    EXPECT_TRUE(withOther.isConfirmable(""));

    // Nothing executable: never confirmable, whatever is typed.
    auto alone = planOf({lockedBlocked, item("note-like", RemovalMethod::notRemovable("no"))});
    EXPECT_FALSE(alone.isConfirmable(""));
    EXPECT_FALSE(alone.isConfirmable(L("plan.confirm_word")));
}

TEST(RemovalPlanner, BytesFreedTogetherCountOnlyWhenTheOtherRowIsPlannedToo) {
    const DockerCall untag{DockerCall::Verb::delete_, "/images/web:1", "DELETE /images/web:1"};
    const DockerCall last{DockerCall::Verb::delete_, "/images/web:2", "DELETE /images/web:2"};
    CallTarget first{untag, "web:1", std::nullopt, {}};
    first.isRecorded = false;
    auto image = item("image", RemovalMethod::calls({first, CallTarget{last, "web:2", 0, {}}}), {}, 0);
    image.freedWith = {FreedWithRow{{"cache"}, 3'000}};
    auto cache =
        item("cache", RemovalMethod::docker(DockerCall{DockerCall::Verb::post, "/build/prune", "prune"}), {}, 500);
    auto blockedCache = cache;
    blockedCache.preconditions = {precondition("not now", false)};

    struct Case {
        std::string label;
        std::vector<CleanupItem> rows;
        std::int64_t imageEstimate;
        std::int64_t planTotal;
    };
    const std::vector<Case> cases{
        {"image alone", {image}, 0, 0},
        {"image with the build cache", {image, cache}, 3'000, 3'500},
        {"the build cache blocked", {image, blockedCache}, 0, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        auto plan = planOf(testCase.rows);
        ASSERT_FALSE(plan.entries.empty());
        const auto& entry = plan.entries[0];
        EXPECT_EQ(entry.estimatedBytes, testCase.imageEstimate);
        ASSERT_EQ(entry.calls.size(), 2u);
        // The record of the step that takes the image keeps the same figure.
        EXPECT_EQ(entry.calls[0].estimatedBytes, std::nullopt);
        EXPECT_EQ(entry.calls[1].estimatedBytes, testCase.imageEstimate);
        EXPECT_EQ(plan.estimatedBytes().bytes, testCase.planTotal);
    }
}

// Whatever method a module wrote into a locked row (a copy of the user's
// preference, or its own fixed one), the planner never deletes it for good:
// it goes to the Trash, and says so.
TEST(RemovalPlanner, RemovalScopeALockedRowIsNeverPlannedForPermanentDeletion) {
    for (const bool fixed : {false, true}) {
        for (const Preference preference :
             {Preference{}, Preference{RemovalPreference::trash}, Preference{RemovalPreference::permanent}}) {
            SCOPED_TRACE(testing::Message()
                         << "fixed " << fixed << ", preference " << (preference ? rawValue(*preference) : "none"));
            auto row = item("locked", fixed ? RemovalMethod::permanent() : RemovalMethod::byPreference());
            row.risk = RiskTier::locked;
            row.reversibility = fixed ? Reversibility::none : Reversibility::trash;
            EXPECT_EQ(RemovalPlanner::action(row, preference), PlannedAction::trash());
            auto plan = planOf({row}, preference);
            ASSERT_EQ(plan.entries.size(), 1u);
            EXPECT_EQ(plan.entries[0].action, PlannedAction::trash());
            EXPECT_EQ(plan.entries[0].method, RemovalMethod::trash());
            EXPECT_EQ(plan.entries[0].reversibility, Reversibility::trash);
            EXPECT_FALSE(plan.deletesAnythingPermanently());
            EXPECT_FALSE(plan.entries[0].followsPreference);
        }
    }
}

// A row says it follows the preference (its method is the Trash until the
// planner applies the preference); only then does switching the method
// change its entry.
TEST(RemovalPlanner, RemovalScopeOnlyRowsThatFollowThePreferenceAreChangedByIt) {
    auto follows = item("follows", RemovalMethod::byPreference(), {"/data/follows"});
    auto fixed = item("fixed", RemovalMethod::permanent(), {"/data/fixed"});
    auto locked = item("locked", RemovalMethod::byPreference(), {"/data/locked"});
    locked.risk = RiskTier::locked;
    struct Case {
        CleanupItem row;
        bool followsPreference;
    };
    const Case cases[] = {
        {follows, true},
        {fixed, false},
        {locked, false},
        {item("finder", RemovalMethod::finderTrash()), false},
        {item("command", RemovalMethod::command(pruneCommand)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row.id);
        for (const auto preference : {RemovalPreference::trash, RemovalPreference::permanent}) {
            auto plan = planOf({c.row}, preference);
            ASSERT_EQ(plan.entries.size(), 1u);
            EXPECT_EQ(plan.entries[0].followsPreference, c.followsPreference);
            EXPECT_EQ(plan.followsPreference(), c.followsPreference);
        }
    }
    // A plan of a Trash row the module empties for good and a locked row has
    // nothing a method switch could change.
    EXPECT_FALSE(planOf({fixed, locked}, RemovalPreference::trash).followsPreference());
    EXPECT_TRUE(planOf({fixed, locked, follows}, RemovalPreference::trash).followsPreference());
    EXPECT_EQ(RemovalPlanner::action(follows, std::nullopt), PlannedAction::trash());
}

// Two rows of one plan where one path lies inside the other ("Program
// caches" is all of ~/.cache, "Web cache" one folder in it): the outer path
// is removed once, the inner row goes with it and is counted once.
TEST(RemovalPlanner, RemovalScopeOverlappingRowsKeepTheOuterPathOnce) {
    const std::filesystem::path cache = "/home/user/.cache";
    const std::filesystem::path web = cache / "chromium/Default/Cache";
    auto outer = item("caches", RemovalMethod::byPreference(), {cache}, 1'000);
    outer.title = "Program caches";
    auto inner = item("web", RemovalMethod::byPreference(), {web}, 400);
    inner.title = "Web cache";
    auto blockedOuter = outer;
    blockedOuter.preconditions = {precondition("still open", false)};
    auto sibling = item("sibling", RemovalMethod::byPreference(), {"/home/user/.cache-old"}, 50);
    auto twoPlaces = item("two", RemovalMethod::byPreference(), {"/home/user/Downloads/x", web / "f"}, 70);
    auto nested = item("nested", RemovalMethod::byPreference(), {"/data/a", "/data/a/b"}, 30);
    auto same = item("same", RemovalMethod::byPreference(), {cache.native() + "/"}, 900);
    auto third = item("third", RemovalMethod::byPreference(), {web / "deeper"}, 10);
    auto call = item("call", RemovalMethod::command(pruneCommand), {cache}, 5);

    struct Expected {
        std::string id;
        std::vector<std::filesystem::path> paths;
        std::optional<std::string> coveredBy;
        std::optional<std::int64_t> estimate;
    };
    struct Case {
        std::string label;
        std::vector<CleanupItem> rows;
        std::vector<Expected> entries;
        EstimateTotal total;
        std::int64_t steps;
    };
    const std::vector<Case> cases{
        {"outer first",
         {outer, inner},
         {{"caches", {cache}, {}, 1'000}, {"web", {}, "caches", 400}},
         {1'000, false},
         1},
        {"inner first",
         {inner, outer},
         {{"web", {}, "caches", 400}, {"caches", {cache}, {}, 1'000}},
         {1'000, false},
         1},
        {"three levels",
         {third, inner, outer},
         {{"third", {}, "caches", 10}, {"web", {}, "caches", 400}, {"caches", {cache}, {}, 1'000}},
         {1'000, false},
         1},
        {"the same place twice",
         {outer, same},
         {{"caches", {cache}, {}, 1'000}, {"same", {}, "caches", 900}},
         {1'000, false},
         1},
        {"a name that only begins alike",
         {outer, sibling},
         {{"caches", {cache}, {}, 1'000}, {"sibling", {"/home/user/.cache-old"}, {}, 50}},
         {1'050, false},
         2},
        {"one of two places covered",
         {outer, twoPlaces},
         {{"caches", {cache}, {}, 1'000}, {"two", {"/home/user/Downloads/x"}, "caches", std::nullopt}},
         {1'000, true},
         2},
        {"a row's own places nested", {nested}, {{"nested", {"/data/a"}, {}, 30}}, {30, false}, 1},
        {"a blocked outer row covers nothing",
         {blockedOuter, inner},
         {{"caches", {cache}, {}, 1'000}, {"web", {web}, {}, 400}},
         {400, false},
         1},
        {"a call's place covers nothing",
         {call, inner},
         {{"call", {cache}, {}, 5}, {"web", {web}, {}, 400}},
         {405, false},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto plan = planOf(c.rows, RemovalPreference::permanent);
        ASSERT_EQ(plan.entries.size(), c.entries.size());
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const auto& entry = plan.entries[i];
            const auto& expected = c.entries[i];
            SCOPED_TRACE(expected.id);
            EXPECT_EQ(entry.itemID, expected.id);
            EXPECT_EQ(entry.paths, expected.paths);
            EXPECT_EQ(entry.coveredBy, expected.coveredBy);
            EXPECT_EQ(entry.estimatedBytes, expected.estimate);
            // The removal acts only on the places the entry keeps.
            std::vector<std::filesystem::path> identified;
            for (const auto& identity : entry.scanIdentities) {
                identified.push_back(identity.path);
            }
            if (entry.isExecutable() && entry.calls.empty()) {
                EXPECT_EQ(identified, expected.paths);
            }
            if (entry.isCovered()) {
                // It goes the way the entry that holds it goes.
                EXPECT_TRUE(entry.isExecutable());
                EXPECT_EQ(entry.action, PlannedAction::delete_());
                EXPECT_EQ(entry.method, RemovalMethod::permanent());
                EXPECT_FALSE(entry.coveredPaths.empty());
            }
        }
        EXPECT_EQ(plan.estimatedBytes(), c.total);
        EXPECT_EQ(plan.pathCount(), c.steps);
        EXPECT_EQ(plan.unknownEstimateCount(), c.total.isLowerBound ? 1 : 0);
    }
}

// An outer row that would delete a locked row's place for good goes to the
// Trash instead, and the locked row with it.
TEST(RemovalPlanner, RemovalScopeAnOuterRowNeverDeletesALockedRowItHolds) {
    auto outer = item("outer", RemovalMethod::byPreference(), {"/home/user/.config/app"}, 100);
    auto secrets = item("secrets", RemovalMethod::byPreference(), {"/home/user/.config/app/keys"}, 10);
    secrets.risk = RiskTier::locked;
    auto plan = planOf({outer, secrets}, RemovalPreference::permanent);
    ASSERT_EQ(plan.entries.size(), 2u);
    EXPECT_EQ(plan.entries[0].action, PlannedAction::trash());
    // The runner acts with the entry's method: it must say the Trash too.
    EXPECT_EQ(plan.entries[0].method, RemovalMethod::trash());
    EXPECT_EQ(plan.entries[0].reversibility, Reversibility::trash);
    EXPECT_EQ(plan.entries[1].action, PlannedAction::trash());
    EXPECT_EQ(plan.entries[1].method, RemovalMethod::trash());
    EXPECT_EQ(plan.entries[1].coveredBy, "outer");
    EXPECT_FALSE(plan.deletesAnythingPermanently());
    // The locked row still asks for the typed word: its place goes.
    EXPECT_EQ(plan.lockedCount(), 1);
    EXPECT_TRUE(plan.requiresTypedConfirmation());
}

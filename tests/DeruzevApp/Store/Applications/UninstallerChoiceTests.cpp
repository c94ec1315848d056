#include "DeruzevApp/Support/StoreFixture.h"
#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Removal/RemovalLog.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Applications/UninstallerChoice.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace deruzev {
namespace {

namespace fs = std::filesystem;
using duruzivoza::test::TemporaryFolder;
using Detail = UninstallerChoice::Detail;

UninstallerRow app(const fs::path& bundle) { return UninstallerRow::application(bundle.string()); }

struct ChoiceFixture {
    TemporaryFolder folder;
    fs::path foo = folder.write("Applications/Foo.AppImage", "image");
    fs::path bar = folder.write("Applications/Bar.AppImage", "image");
    fs::path baz = folder.write("Applications/Baz.AppImage", "image");
    UserDefaults defaults{folder / "settings"};
    Preferences preferences{defaults};
    std::shared_ptr<test::Lanes> lanes = std::make_shared<test::Lanes>();
    std::unique_ptr<CleanerStore> store;
    InstalledApplicationIndex index{{folder / "Applications"}, InstalledApplicationIndex::Parts{}};
    std::unique_ptr<UninstallerChoice> choice;

    ChoiceFixture() {
        auto parts = test::quietParts([lanes = lanes] {
            auto cleaner = std::make_shared<test::FakeCleaner>();
            cleaner->moduleID = "uninstaller";
            cleaner->lanes = lanes;
            return test::cleanersOf({cleaner});
        });
        parts.removalLog = std::make_shared<duruzivoza::RemovalLog>(
            folder / "removals", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock());
        store = std::make_unique<CleanerStore>(std::move(parts));
        index.setApplications({bar, baz, foo});
        choice = std::make_unique<UninstallerChoice>(*store, preferences, index,
                                                     InstalledApplicationIndex::OwnApplication::live());
    }

    // Lets every reaction run, those started by reactions included.
    void react() {
        do {
            test::settle();
        } while (choice->hasPendingReaction());
    }

    std::vector<fs::path> targets() {
        react();
        return preferences.uninstallTargets();
    }

    // The uninstaller readings started so far, once every queued one ran.
    std::size_t readings() {
        react();
        EXPECT_TRUE(test::runUntil([&] { return store->scan().remeasuringModuleIDs().empty(); }));
        return lanes->startedIDs().size();
    }

    static duruzivoza::RunningProcess runningFrom(const fs::path& bundle, std::int32_t pid) {
        duruzivoza::RunningProcess process;
        process.pid = pid;
        process.path = bundle.string();
        process.name = bundle.stem().string();
        return process;
    }
};

TEST(UninstallerChoice, TheDetailFollowsTheSelectionAndTheBatchSize) {
    ChoiceFixture f;
    struct Case {
        std::optional<UninstallerRow> selection;
        std::vector<fs::path> batch;
        Detail detail;
    };
    const std::vector<Case> cases{
        {std::nullopt, {}, Detail::pick},
        {std::nullopt, {f.foo, f.bar}, Detail::batch},
        {UninstallerRow::leftovers(), {}, Detail::leftovers},
        {UninstallerRow::leftovers(), {f.foo, f.bar, f.baz}, Detail::batch},
        {app(f.foo), {}, Detail::application},
        {app(f.foo), {f.foo}, Detail::application},
        {app(f.bar), {f.foo, f.bar}, Detail::batch},
    };
    // What the pane shows follows at once, before any reaction ran.
    for (const auto& c : cases) {
        f.choice->setSelection(c.selection);
        f.choice->setBatch(c.batch);
        EXPECT_EQ(f.choice->detail(), c.detail);
    }
}

TEST(UninstallerChoice, OneBatchEntryIsChosenAloneAndSelectedTwoAreStoredTogether) {
    ChoiceFixture f;
    f.choice->setSelection(UninstallerRow::leftovers());
    EXPECT_TRUE(f.targets().empty());

    f.choice->setBatch({f.bar});
    EXPECT_EQ(f.targets(), std::vector<fs::path>{f.bar});
    EXPECT_EQ(f.choice->selection(), app(f.bar));
    EXPECT_EQ(f.choice->detail(), Detail::application);

    f.choice->setBatch({f.bar, f.foo});
    EXPECT_EQ(f.targets(), (std::vector<fs::path>{f.bar, f.foo}));
    // Clearing the batch chooses the selected application alone again.
    f.choice->setBatch({});
    EXPECT_EQ(f.targets(), std::vector<fs::path>{f.bar});

    // Clearing while the leftovers row is selected changes no target.
    f.choice->setBatch({f.bar, f.foo});
    f.choice->setSelection(UninstallerRow::leftovers());
    EXPECT_EQ(f.targets(), (std::vector<fs::path>{f.bar, f.foo}));
    f.choice->setBatch({});
    EXPECT_EQ(f.targets(), (std::vector<fs::path>{f.bar, f.foo}));
}

TEST(UninstallerChoice, WithThreeEntriesADroppedMemberLeavesAndIsSelectedAtTwoTheBatchFallsToOne) {
    ChoiceFixture f;
    f.choice->setSelection(app(f.foo));
    f.react();
    f.choice->setBatch({f.foo, f.bar, f.baz});
    EXPECT_EQ(f.targets(), (std::vector<fs::path>{f.foo, f.bar, f.baz}));

    f.choice->chooseBundle(f.bar);
    EXPECT_EQ(f.targets(), (std::vector<fs::path>{f.foo, f.baz}));
    EXPECT_EQ(f.choice->selection(), app(f.bar));
    EXPECT_EQ(f.choice->batch(), (std::vector<fs::path>{f.foo, f.baz}));
    // The same drop again: the selection stays, nothing changes.
    f.choice->chooseBundle(f.bar);
    EXPECT_EQ(f.targets(), (std::vector<fs::path>{f.foo, f.baz}));
    // Another row, then the drop once more: it comes back at the end.
    f.choice->setSelection(UninstallerRow::leftovers());
    f.react();
    f.choice->chooseBundle(f.bar);
    EXPECT_EQ(f.targets(), (std::vector<fs::path>{f.foo, f.baz, f.bar}));

    // At two entries, dropping a member leaves one: that one is selected and
    // chosen alone.
    f.choice->setBatch({f.foo, f.baz});
    f.react();
    f.choice->chooseBundle(f.foo);
    EXPECT_EQ(f.targets(), std::vector<fs::path>{f.baz});
    EXPECT_EQ(f.choice->batch(), std::vector<fs::path>{f.baz});
    EXPECT_EQ(f.choice->selection(), app(f.baz));
    EXPECT_EQ(f.choice->detail(), Detail::application);
}

TEST(UninstallerChoice, ChangedInstalledApplicationsChooseTheBatchOrTheSelectionAgain) {
    ChoiceFixture f;
    f.choice->setBatch({f.foo, f.bar});
    EXPECT_EQ(f.targets(), (std::vector<fs::path>{f.foo, f.bar}));
    f.preferences.chooseUninstallTargets(
        {f.baz},
        duruzivoza::RemovalLog(f.folder / "removals", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock()));
    f.index.setApplications({f.bar, f.foo});
    EXPECT_EQ(f.targets(), (std::vector<fs::path>{f.foo, f.bar}));

    f.choice->setBatch({});
    f.choice->setSelection(app(f.baz));
    EXPECT_EQ(f.targets(), std::vector<fs::path>{f.baz});
    f.preferences.chooseUninstallTargets(
        {f.foo},
        duruzivoza::RemovalLog(f.folder / "removals", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock()));
    f.index.setApplications({f.foo});
    EXPECT_EQ(f.targets(), std::vector<fs::path>{f.baz});
}

TEST(UninstallerChoice, OnScreenTheFirstStoredTargetIsSelectedAndItsModuleReadOnce) {
    ChoiceFixture f;
    f.preferences.chooseUninstallTargets(
        {f.bar, f.foo},
        duruzivoza::RemovalLog(f.folder / "removals", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock()));
    f.choice->appeared();
    EXPECT_EQ(f.choice->selection(), app(f.bar));
    // No module yet: the choice reads it.
    EXPECT_EQ(f.readings(), 1u);
    EXPECT_EQ(f.targets(), std::vector<fs::path>{f.bar});
    // Shown again with a selection: nothing changes.
    f.choice->appeared();
    EXPECT_EQ(f.readings(), 1u);
}

TEST(UninstallerChoice, OnlyAFlipOfTheFirstTargetsRunningStateReadsTheModuleAgain) {
    ChoiceFixture f;
    const auto other = ChoiceFixture::runningFrom(f.baz, 300);
    // Without a stored target nothing is recorded.
    f.choice->rereadIfRunningChanged({ChoiceFixture::runningFrom(f.foo, 100)}, 1);
    EXPECT_EQ(f.choice->chosenIsRunning(), std::nullopt);

    f.choice->setSelection(app(f.foo));
    const auto first = f.readings();
    f.choice->rereadIfRunningChanged({other}, 1);
    EXPECT_EQ(f.choice->chosenIsRunning(), std::optional<bool>(false));
    EXPECT_EQ(f.readings(), first);
    // Other applications come and go: nothing.
    f.choice->rereadIfRunningChanged({}, 1);
    EXPECT_EQ(f.readings(), first);
    // Foo starts: read again, once.
    f.choice->rereadIfRunningChanged({other, ChoiceFixture::runningFrom(f.foo, 100)}, 1);
    EXPECT_EQ(f.choice->chosenIsRunning(), std::optional<bool>(true));
    EXPECT_EQ(f.readings(), first + 1);
    f.choice->rereadIfRunningChanged({ChoiceFixture::runningFrom(f.foo, 100)}, 1);
    EXPECT_EQ(f.readings(), first + 1);

    // A new first target forgets the state.
    f.choice->setSelection(app(f.bar));
    f.react();
    f.react();
    EXPECT_EQ(f.choice->chosenIsRunning(), std::nullopt);
}

TEST(UninstallerChoice, AListArrivingBeforeTheReactionToANewTargetOnlyRecordsIt) {
    ChoiceFixture f;
    f.choice->setSelection(app(f.foo));
    EXPECT_EQ(f.targets(), std::vector<fs::path>{f.foo});
    f.choice->rereadIfRunningChanged({}, 1);
    const auto first = f.readings();
    EXPECT_EQ(f.choice->chosenIsRunning(), std::optional<bool>(false));

    // Bar becomes the target while it runs; the list comes before any
    // reaction looked at the new target: Foo's state says nothing of Bar's.
    f.preferences.chooseUninstallTargets(
        {f.bar},
        duruzivoza::RemovalLog(f.folder / "removals", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock()));
    f.choice->rereadIfRunningChanged({ChoiceFixture::runningFrom(f.bar, 200)}, 1);
    EXPECT_EQ(f.choice->chosenIsRunning(), std::optional<bool>(true));
    EXPECT_EQ(f.readings(), first);
}

TEST(UninstallerChoice, TheApplicationDetailGetsTheModuleOnlyForTheFirstTargetAndLeftoversAreCounted) {
    ChoiceFixture f;
    CleanerStore::Module row;
    row.id = "uninstaller";
    row.state = ModuleState::ready();
    for (int i = 0; i < 2; ++i) {
        duruzivoza::CleanupItem item;
        item.id = "uninstall.leftover." + std::to_string(i);
        item.groupID = "uninstall.group.leftovers";
        item.logicalBytes = 1'000'000;
        item.reclaimableBytes = 1'000'000;
        row.items.push_back(item);
    }
    duruzivoza::CleanupItem data;
    data.id = "uninstall.data.1";
    data.groupID = "uninstall.group.application";
    row.items.push_back(data);
    f.store->scan().setModulesForTesting({row});

    EXPECT_EQ(f.choice->leftoverGroups().size(), 1u);
    ASSERT_TRUE(f.choice->leftoverCaption());
    EXPECT_NE(f.choice->leftoverCaption()->find("2"), std::string::npos);

    f.preferences.chooseUninstallTargets(
        {f.foo},
        duruzivoza::RemovalLog(f.folder / "removals", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock()));
    f.choice->setSelection(app(f.bar));
    EXPECT_EQ(f.choice->moduleForSelection(), nullptr);
    f.choice->setSelection(app(f.foo));
    EXPECT_NE(f.choice->moduleForSelection(), nullptr);

    row.state = ModuleState::scanning();
    f.store->scan().setModulesForTesting({row});
    EXPECT_TRUE(f.choice->leftoverGroups().empty());
    EXPECT_EQ(f.choice->leftoverCaption(), std::nullopt);
}

// A package's application runs while a process runs its package's program,
// which the entry's launcher script started: the choice reads the package's
// file list through the index's root.
TEST(UninstallerChoice, RealDesktopAPackagedApplicationRunsWhileItsPackagesProgramDoes) {
    duruzivoza::test::LinuxApplicationTree tree;
    tree.program("/usr/bin/chromium");
    const auto program = tree.program("/usr/lib/chromium/chromium");
    const auto entry =
        tree.entry("/usr/share/applications/chromium.desktop", "Name=Chromium\nExec=/usr/bin/chromium %U");
    tree.package("chromium", "120",
                 {"/usr/bin/chromium", "/usr/lib/chromium/chromium", "/usr/share/applications/chromium.desktop"});
    UserDefaults defaults{tree.folder() / "settings"};
    Preferences preferences{defaults};
    CleanerStore store(test::quietParts([] { return CleanerStore::CleanerList{}; }));
    InstalledApplicationIndex index(InstalledApplicationIndex::linuxDirectories(tree.locations()),
                                    InstalledApplicationIndex::Parts::linuxApplications(tree.locations(), {}));
    bool read = false;
    index.refreshIfChanged([&] { read = true; });
    ASSERT_TRUE(test::runUntil([&] { return read; }));
    ASSERT_TRUE(index.linuxApplication(entry));
    UninstallerChoice choice(store, preferences, index, {});

    // Processes the table names only by their paths (no such pids run).
    auto at = [](std::int32_t pid, const fs::path& path) {
        return duruzivoza::RunningProcess(pid, path.filename().string(), path.string(), {}, 0, true, false, 1);
    };
    EXPECT_TRUE(choice.isRunning(entry, {at(4'000'001, program)}, 1));
    EXPECT_FALSE(choice.isRunning(entry, {at(4'000'002, "/usr/bin/dash")}, 1)) << "the launcher's shell";
    EXPECT_FALSE(choice.isRunning(entry, {at(4'000'001, program)}, 4'000'001)) << "this program itself";
}

} // namespace
} // namespace deruzev

#include "DeruzevApp/Support/StoreFixture.h"
#include "Removal/RemovalLog.h"
#include "Store/Applications/UninstallTargets.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace deruzev {
namespace {

namespace fs = std::filesystem;
using duruzivoza::test::TemporaryFolder;

duruzivoza::CleanupItem itemWithID(std::string id) {
    duruzivoza::CleanupItem item;
    item.id = std::move(id);
    item.groupID = "uninstall.group.application";
    return item;
}

// An AppImage that no desktop entry names: an application by itself.
fs::path writeAppImage(const TemporaryFolder& folder, const std::string& relative) {
    return folder.write(relative, "image");
}

CleanerStore::Module uninstallerRow(ModuleState state, bool bundleRow) {
    CleanerStore::Module row;
    row.id = "uninstaller";
    row.title = "Uninstaller";
    row.state = std::move(state);
    row.items.push_back(itemWithID("uninstall.data.1"));
    if (bundleRow) {
        row.items.push_back(itemWithID("uninstall.bundle.com.maker.foo"));
    } else {
        // The row of a bundle that is gone is no bundle row.
        row.items.push_back(itemWithID("uninstall.bundle.gone.com.maker.foo"));
    }
    return row;
}

struct TargetsFixture {
    TemporaryFolder folder;
    fs::path bundle = writeAppImage(folder, "Applications/Foo.AppImage");
    UserDefaults defaults{folder / "settings"};
    Preferences preferences{defaults};
    std::shared_ptr<test::Lanes> lanes = std::make_shared<test::Lanes>();
    std::unique_ptr<CleanerStore> store;

    TargetsFixture() {
        auto parts = test::quietParts([lanes = lanes] {
            auto cleaner = std::make_shared<test::FakeCleaner>();
            cleaner->moduleID = "uninstaller";
            cleaner->lanes = lanes;
            return test::cleanersOf({cleaner});
        });
        parts.removalLog = std::make_shared<duruzivoza::RemovalLog>(
            folder / "removals", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock());
        store = std::make_unique<CleanerStore>(std::move(parts));
    }
};

TEST(UninstallTargets, ChoosingOneApplicationScansAgainOnlyWhenTheResultNoLongerFits) {
    enum class Disk { present, gone };
    struct Case {
        std::string name;
        bool storedBefore;
        std::optional<CleanerStore::Module> module;
        Disk disk;
        bool rescans;
    };
    const auto ready = ModuleState::ready();
    const std::vector<Case> cases{
        {"first choice", false, uninstallerRow(ready, true), Disk::present, true},
        {"same choice, result fits", true, uninstallerRow(ready, true), Disk::present, false},
        {"same choice, module scanning", true, uninstallerRow(ModuleState::scanning(), false), Disk::present, false},
        {"bundle moved to the Trash since", true, uninstallerRow(ready, true), Disk::gone, true},
        {"bundle came back", true, uninstallerRow(ready, false), Disk::present, true},
        {"gone and its result says so", true, uninstallerRow(ready, false), Disk::gone, false},
        {"module stopped", true, uninstallerRow(ModuleState::stopped(), true), Disk::present, true},
        {"module unavailable", true, uninstallerRow(ModuleState::unavailable("x"), true), Disk::present, true},
        {"module needs a permission", true, uninstallerRow(ModuleState::needsPermission("x"), true), Disk::present,
         true},
        {"no module", true, std::nullopt, Disk::present, true},
    };
    for (const auto& c : cases) {
        TargetsFixture f;
        if (c.storedBefore) {
            f.preferences.chooseUninstallTargets({f.bundle}, duruzivoza::RemovalLog(f.folder / "removals",
                                                                                    duruzivoza::DayFormatter::shared(),
                                                                                    duruzivoza::systemClock()));
        }
        f.store->scan().setModulesForTesting(c.module ? std::vector{*c.module} : std::vector<CleanerStore::Module>{});
        if (c.disk == Disk::gone) {
            fs::rename(f.bundle, f.folder / "Foo.AppImage");
        }
        EXPECT_EQ(UninstallTargets::choose(f.bundle, f.preferences, *f.store), c.rescans) << c.name;
        EXPECT_EQ(f.preferences.uninstallTargets(), std::vector<fs::path>{f.bundle}) << c.name;
    }
}

TEST(UninstallTargets, ALinkAboveTheApplicationIsTheSameTargetAndNewIdentifiersScanAgain) {
    TargetsFixture f;
    std::vector<std::string> known{"com.maker.foo"};
    Preferences::Identify identify;
    identify.installed = [&known](const fs::path&) { return known; };
    fs::create_directory_symlink(f.folder / "Applications", f.folder / "Linked");
    f.store->scan().setModulesForTesting({uninstallerRow(ModuleState::ready(), true)});
    EXPECT_TRUE(UninstallTargets::choose(f.bundle, f.preferences, *f.store, identify));
    EXPECT_FALSE(UninstallTargets::choose(f.folder / "Linked/Foo.AppImage", f.preferences, *f.store, identify));
    EXPECT_EQ(f.preferences.rememberedIdentifiers(f.bundle), std::vector<std::string>{"com.maker.foo"});

    // The application was replaced by one with another identifier.
    known = {"com.maker.other"};
    EXPECT_TRUE(UninstallTargets::choose(f.bundle, f.preferences, *f.store, identify));
    EXPECT_FALSE(UninstallTargets::choose(f.bundle, f.preferences, *f.store, identify));
}

TEST(UninstallTargets, ThisPlatformWhatIsNoApplicationIsIgnoredAFolderNamedLikeABundleToo) {
    TargetsFixture f;
    UninstallTargets::choose(f.bundle, f.preferences, *f.store);
    const auto document = f.folder.write("Notes.txt", "x");
    const auto bundle =
        f.folder.write("Foo.app/Contents/Info.plist", "<plist><dict/></plist>").parent_path().parent_path();
    for (const auto& path : {document, bundle, f.folder / "Foo.AppImage.zip"}) {
        EXPECT_FALSE(UninstallTargets::choose(path, f.preferences, *f.store)) << path;
        EXPECT_FALSE(UninstallTargets::choose(std::vector<fs::path>{path}, f.preferences, *f.store)) << path;
        EXPECT_EQ(f.preferences.uninstallTargets(), std::vector<fs::path>{f.bundle});
    }
}

TEST(UninstallTargets, ChoosingAListScansAgainOnlyWhenTheStoredTargetsChanged) {
    TargetsFixture f;
    const auto bar = writeAppImage(f.folder, "Applications/Bar.AppImage");
    // No module at all: still nothing when the list is the same.
    EXPECT_TRUE(UninstallTargets::choose(std::vector<fs::path>{f.bundle, bar}, f.preferences, *f.store));
    EXPECT_FALSE(UninstallTargets::choose(std::vector<fs::path>{f.bundle, bar}, f.preferences, *f.store));
    EXPECT_TRUE(UninstallTargets::choose(std::vector<fs::path>{bar, f.bundle}, f.preferences, *f.store));
    EXPECT_EQ(f.preferences.uninstallTargets(), (std::vector<fs::path>{bar, f.bundle}));
    // Documents in the list are left out by the preferences.
    const auto document = f.folder.write("Notes.txt", "x");
    EXPECT_FALSE(UninstallTargets::choose(std::vector<fs::path>{bar, document, f.bundle}, f.preferences, *f.store));
    EXPECT_TRUE(UninstallTargets::choose(std::vector<fs::path>{bar}, f.preferences, *f.store));
}

TEST(UninstallTargets, TheScanAskedForReadsTheUninstallerOnceAfterTheCallReturned) {
    TargetsFixture f;
    ASSERT_TRUE(UninstallTargets::choose(f.bundle, f.preferences, *f.store));
    // Asked from the event loop, not inside the call.
    EXPECT_TRUE(f.lanes->startedIDs().empty());
    ASSERT_TRUE(test::runUntil([&] { return f.lanes->finished.load() == 1; }));
    test::settle();
    EXPECT_EQ(f.lanes->startedIDs(), std::vector<std::string>{"uninstaller"});
    ASSERT_FALSE(f.store->scan().modules().empty());
    EXPECT_EQ(f.store->scan().modules().front().id, "uninstaller");
}

} // namespace
} // namespace deruzev

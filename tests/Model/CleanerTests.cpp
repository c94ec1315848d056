#include "Cleaner.h"
#include "Model/ModuleIdentity.h"

#include <gtest/gtest.h>

#include <set>

using namespace duruzivoza;

namespace {

// A module that states only what every module must: the rest are defaults.
class MinimalCleaner : public Cleaner {
public:
    std::string id() const override { return "minimal"; }
    std::string title() const override { return "Minimal"; }
    ResourceDimension dimension() const override { return ResourceDimension::disk; }
    Availability probe(std::stop_token) const override { return Availability::available(); }
    ScanResult scan(std::stop_token, const ScanProgressHandler& progress) const override {
        progress(ScanProgress{"first", 1});
        progress(ScanProgress{"second", 2});
        CleanupItem first;
        first.id = "a";
        CleanupItem second;
        second.id = "b";
        return ScanResult({first, second}, {ScanCount{"minimal.count", 2}});
    }
};

} // namespace

TEST(Cleaner, DefaultsOfTheContract) {
    MinimalCleaner cleaner;
    const Cleaner& module = cleaner;
    EXPECT_TRUE(module.joinsDimensionCleanup());
    EXPECT_TRUE(module.plannedGroupIDs().empty());
    EXPECT_FALSE(module.measuresAfterScan());
}

TEST(Cleaner, ScanWithAndWithoutProgress) {
    MinimalCleaner cleaner;
    const Cleaner& module = cleaner;
    std::vector<ScanProgress> reports;
    auto reported = module.scan(std::stop_token{}, [&](const ScanProgress& progress) { reports.push_back(progress); });
    EXPECT_EQ(reports, (std::vector<ScanProgress>{{"first", 1}, {"second", 2}}));
    EXPECT_EQ(reported.items.size(), 2u);

    auto quiet = module.scan(std::stop_token{});
    ASSERT_EQ(quiet.items.size(), 2u);
    EXPECT_EQ(quiet.items[1].id, "b");
    EXPECT_EQ(quiet.counts, (std::vector<ScanCount>{{"minimal.count", 2}}));
    EXPECT_TRUE(quiet.unreadablePaths.empty());
    EXPECT_TRUE(quiet.failures.empty());
    EXPECT_EQ(quiet.unreadableFileCount, 0);
}

TEST(ScanRecords, Equality) {
    EXPECT_NE((UnreadablePath{"/a", std::nullopt, EACCES}), (UnreadablePath{"/a", std::nullopt, std::nullopt}));
    EXPECT_NE((UnreadablePath{"/a", "/", EACCES}), (UnreadablePath{"/a", std::nullopt, EACCES}));
    EXPECT_EQ((UnreadablePath{"/a", "/", EACCES}), (UnreadablePath{"/a", "/", EACCES}));

    EXPECT_NE(Availability::unavailable("Engine not running"), Availability::unavailable("Socket missing"));
    EXPECT_EQ(Availability::available(), Availability::available());
    EXPECT_NE(Availability::unavailable("x"), Availability::needsPermission("x"));
    EXPECT_EQ(Availability::needsPermission("Full Disk Access"), Availability::needsPermission("Full Disk Access"));

    EXPECT_NE((ScanFailure{"docker.failure.endpoint", "t", "d"}), (ScanFailure{"docker.failure.endpoint", "t", "e"}));
}

TEST(ModuleIdentities, FourteenDistinctModules) {
    auto all = ModuleIdentities::all();
    ASSERT_EQ(all.size(), 14u);
    std::set<std::string_view> ids;
    for (const auto& identity : all) {
        ids.insert(identity.id);
        EXPECT_EQ(ModuleIdentities::withID(identity.id), &identity);
    }
    EXPECT_EQ(ids.size(), 14u);
    EXPECT_EQ(ModuleIdentities::withID("Docker"), nullptr);

    const auto* large = ModuleIdentities::withID("large-and-duplicate");
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(large->measuresAfterScan);
    EXPECT_EQ(plannedGroupIDs(*large),
              (std::vector<std::string>{"large.group.duplicates", "large.group.largest", "large.group.old"}));
    EXPECT_FALSE(ModuleIdentities::uninstaller.joinsDimensionCleanup);
    EXPECT_EQ(ModuleIdentities::aiPermissions.dimension, ResourceDimension::security);
    EXPECT_EQ(ModuleIdentities::devServers.dimension, ResourceDimension::memory);
    EXPECT_TRUE(ModuleIdentities::memory.storesTitle);
}

TEST(ModuleIdentities, ComputedPlannedGroups) {
    EXPECT_EQ(ModuleIdentities::uninstallerPlannedGroupIDs(false),
              (std::vector<std::string>{"uninstall.group.leftovers"}));
    EXPECT_EQ(ModuleIdentities::uninstallerPlannedGroupIDs(true),
              (std::vector<std::string>{"uninstall.group.application", "uninstall.group.leftovers"}));

    EXPECT_EQ(ModuleIdentities::userJunkPlannedGroupIDs(UserJunkSections::deviceBackups() |
                                                        UserJunkSections::staleDownloads()),
              (std::vector<std::string>{"junk.group.backups", "junk.group.firmware", "junk.group.installers",
                                        "junk.group.downloads"}));
    EXPECT_EQ(
        ModuleIdentities::userJunkPlannedGroupIDs(UserJunkSections::default_()),
        (std::vector<std::string>{"junk.group.trash", "junk.group.backups", "junk.group.firmware", "junk.group.mail"}));
    EXPECT_EQ(ModuleIdentities::userJunkPlannedGroupIDs(UserJunkSections::all()).size(), 6u);
    EXPECT_TRUE(ModuleIdentities::userJunkPlannedGroupIDs(UserJunkSections{}).empty());
}

#include "Modules/Uninstaller/BundleFixture.h"
#include "Modules/Uninstaller/OtherPlatform/ApplicationBundleReader.h"
#include "Modules/Uninstaller/OtherPlatform/TrashedBundleIdentity.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalLogTestSupport.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using namespace duruzivoza::test;
using std::chrono::hours;

namespace {

RemovalRecord trashedRecord(const std::filesystem::path& path, const std::optional<std::filesystem::path>& copy,
                            std::chrono::system_clock::time_point when) {
    return RemovalRecord(path.string(), 1, 1, 0, 0, EvidenceLevel::certain, copy ? "trash" : "permanent", copy, when);
}

struct Fixture {
    TemporaryFolder folder;
    std::chrono::system_clock::time_point now = utc(2024, 6, 10, 12);
    RemovalLog log{folder / "log", formatterIn("UTC"), [this] { return now; }};
};

} // namespace

TEST(ApplicationBundleReader, ReadsTheIdentifierAndTheNestedOnesOnce) {
    TemporaryFolder folder;
    const auto app = writeBundle(folder, "Maker App.app", "com.maker.app");
    writeBundle(folder, "Maker App.app/Contents/Library/LoginItems/Helper.app", "com.maker.app.helper");
    writeBundle(folder, "Maker App.app/Contents/PlugIns/Again.appex", "com.maker.app");
    writeBundle(folder, "Maker App.app/Contents/PlugIns/.Hidden.appex", "com.maker.hidden");
    writeBundle(folder, "Maker App.app/Contents/XPCServices/A.xpc", "Com.maker.upper");
    folder.write("Maker App.app/Contents/Frameworks/Plain.framework/Resources/Info.plist", "not read");

    const auto bundle = ApplicationBundleReader::read(app, true, *CodeSigning::live());
    EXPECT_EQ(bundle.name, "Maker App");
    EXPECT_EQ(bundle.bundleID, "com.maker.app");
    EXPECT_EQ(bundle.nestedIDs, (std::vector<std::string>{"Com.maker.upper", "com.maker.app", "com.maker.app.helper"}));
    EXPECT_EQ(bundle.identifiers(),
              (std::vector<std::string>{"com.maker.app", "Com.maker.upper", "com.maker.app.helper"}));
    EXPECT_TRUE(bundle.appGroups.empty());
    EXPECT_FALSE(bundle.teamIdentifier);

    writeBundle(folder, "Empty.app", "");
    const auto empty = ApplicationBundleReader::read(folder / "Empty.app", false, *CodeSigning::live());
    EXPECT_FALSE(empty.bundleID);
    EXPECT_TRUE(empty.identifiers().empty());
    EXPECT_TRUE(
        ApplicationBundleReader::read(folder / "Missing.app", false, *CodeSigning::live()).identifiers().empty());
}

TEST(UninstallTargetIdentity, ReadsTheNewestTrashedCopyOfAGoneApplication) {
    Fixture f;
    const auto gone = f.folder.folder("Applications") / "Tool.app";
    const auto olderCopy = writeBundle(f.folder, "Trash/files/Tool.app", "com.maker.tool.old");
    const auto newerCopy = writeBundle(f.folder, "Trash/files/Tool.2.app", "com.maker.tool");
    writeBundle(f.folder, "Trash/files/Tool.2.app/Contents/Library/LoginItems/Agent.app", "com.maker.tool.agent");
    f.log.append(trashedRecord(gone, olderCopy, f.now - hours(48)));
    f.log.append(trashedRecord(gone, std::filesystem::path(newerCopy.string() + "/"), f.now - hours(24)));

    EXPECT_EQ(TrashedBundleIdentity::fromTrashedCopy(gone, f.log),
              (std::vector<std::string>{"com.maker.tool", "com.maker.tool.agent"}));

    // Through a linked parent folder the location is the same.
    std::filesystem::create_directory_symlink(f.folder / "Applications", f.folder / "Linked");
    EXPECT_EQ(TrashedBundleIdentity::fromTrashedCopy(f.folder / "Linked/Tool.app", f.log).size(), 2u);

    // The newest copy gone: nothing, though an older copy is still there.
    std::filesystem::remove_all(newerCopy);
    EXPECT_TRUE(TrashedBundleIdentity::fromTrashedCopy(gone, f.log).empty());
}

TEST(UninstallTargetIdentity, FindsNothingForAPresentAppADeletionOrAnOldRemoval) {
    Fixture f;
    const auto present = writeBundle(f.folder, "Applications/Here.app", "com.maker.here");
    const auto copy = writeBundle(f.folder, "Trash/files/Here.app", "com.maker.here");
    f.log.append(trashedRecord(present, copy, f.now - hours(1)));
    int looked = 0;
    EXPECT_TRUE(TrashedBundleIdentity::fromTrashedCopy(present, f.log, [&](const std::filesystem::path& path) {
                    ++looked;
                    return path == present;
                }).empty());
    EXPECT_EQ(looked, 1);

    const auto deleted = f.folder / "Applications/Deleted.app";
    const auto deletedCopy = writeBundle(f.folder, "Trash/files/Deleted.app", "com.maker.deleted");
    f.log.append(trashedRecord(deleted, deletedCopy, f.now - hours(30)));
    f.log.append(trashedRecord(deleted, std::nullopt, f.now - hours(2)));
    EXPECT_TRUE(TrashedBundleIdentity::fromTrashedCopy(deleted, f.log).empty());

    // 91 logged days later the removal is out of reach.
    const auto old = f.folder / "Applications/Old.app";
    const auto oldCopy = writeBundle(f.folder, "Trash/files/Old.app", "com.maker.old");
    f.log.append(trashedRecord(old, oldCopy, utc(2023, 1, 1, 12)));
    EXPECT_EQ(TrashedBundleIdentity::fromTrashedCopy(old, f.log), (std::vector<std::string>{"com.maker.old"}));
    for (int day = 0; day < 90; ++day) {
        f.log.append(deletedRecord("/other", utc(2023, 2, 1) + hours(24 * day)));
    }
    EXPECT_TRUE(TrashedBundleIdentity::fromTrashedCopy(old, f.log).empty());
}

TEST(UninstallTargetIdentity, IdentifiersReadBackFromATrashedCopyPassTheIdentifierRule) {
    Fixture f;
    const auto gone = f.folder.folder("Applications") / "Tricky.app";
    const auto copy = writeBundle(f.folder, "Trash/files/Tricky.app", "../../Documents");
    writeBundle(f.folder, "Trash/files/Tricky.app/Contents/PlugIns/Dots.appex", "..");
    writeBundle(f.folder, "Trash/files/Tricky.app/Contents/PlugIns/Slash.appex", "a/b");
    writeBundle(f.folder, "Trash/files/Tricky.app/Contents/PlugIns/Good.appex", "com.maker.tricky.ext");
    f.log.append(trashedRecord(gone, copy, f.now - hours(1)));
    EXPECT_EQ(TrashedBundleIdentity::fromTrashedCopy(gone, f.log), std::vector<std::string>{"com.maker.tricky.ext"});
}

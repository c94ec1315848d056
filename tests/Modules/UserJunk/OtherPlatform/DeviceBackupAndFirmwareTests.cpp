#include "Modules/UserJunk/OtherPlatform/DeviceBackupInventory.h"
#include "Modules/UserJunk/OtherPlatform/FirmwareInventory.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

std::string xml(const std::string& pairs) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + pairs + "</dict></plist>\n";
}

std::string binaryWithDate() {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "Device Name", plist_new_string("Ada's iPhone"));
    plist_dict_set_item(root, "Last Backup Date", plist_new_date(700'000'000, 0));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(root);
    return out;
}

using Parsed = std::pair<std::optional<std::string>, std::optional<std::string>>;

} // namespace

TEST(DeviceBackupInventory, FoldersInPlainOrderAndStrayFilesLeftOut) {
    TemporaryFolder folder;
    const auto home = folder.folder("home");
    DeviceBackupInventory inventory(home);
    EXPECT_EQ(inventory.directory(), home / "Library/Application Support/MobileSync/Backup");
    EXPECT_TRUE(inventory.backups().empty());

    for (const auto* name : {"b1", "B2", "a3", ".hidden"}) {
        folder.folder(std::string("home/Library/Application Support/MobileSync/Backup/") + name);
    }
    folder.write("home/Library/Application Support/MobileSync/Backup/.DS_Store", "x");
    fs::create_directory_symlink(folder.folder("elsewhere"),
                                 home / "Library/Application Support/MobileSync/Backup/linked");
    std::vector<std::string> names;
    for (const auto& backup : inventory.backups()) {
        names.push_back(backup.url.filename().native());
    }
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B2", "a3", "b1"}));
}

TEST(DeviceBackupInventory, ReadsEachKeyOnlyInItsOwnType) {
    TemporaryFolder folder;
    const auto home = folder.folder("home");
    const std::string root = "home/Library/Application Support/MobileSync/Backup/";
    struct Case {
        const char* name;
        std::string info;
        std::string manifest;
        std::string status;
        std::optional<std::string> deviceName;
        std::optional<bool> encrypted;
        bool finished;
    };
    const std::vector<Case> cases{
        {"display name wins",
         xml("<key>Display Name</key><string>Shown</string><key>Device Name</key><string>Device</string>"),
         xml("<key>IsEncrypted</key><true/>"), xml("<key>SnapshotState</key><string>finished</string>"), "Shown", true,
         true},
        {"display name a number",
         xml("<key>Display Name</key><integer>3</integer><key>Device Name</key><string>Device</string>"),
         xml("<key>IsEncrypted</key><false/>"), "", "Device", false, true},
        {"empty display name", xml("<key>Display Name</key><string></string>"),
         xml("<key>IsEncrypted</key><string>true</string>"), xml("<key>SnapshotState</key><string>uploading</string>"),
         "", std::nullopt, false},
        {"no info", "", xml("<key>IsEncrypted</key><true/>"), xml("<key>SnapshotState</key><string>finished</string>"),
         std::nullopt, true, true},
        {"capital Finished", "garbage", "", xml("<key>SnapshotState</key><string>Finished</string>"), std::nullopt,
         std::nullopt, false},
        {"status of another shape", "", "", "<plist><array/></plist>", std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto backupFolder = folder.folder(root + c.name);
        if (!c.info.empty()) {
            folder.write(root + c.name + "/Info.plist", c.info);
        }
        if (!c.manifest.empty()) {
            folder.write(root + c.name + "/Manifest.plist", c.manifest);
        }
        if (!c.status.empty()) {
            folder.write(root + c.name + "/Status.plist", c.status);
        }
        DeviceBackup found;
        for (const auto& backup : DeviceBackupInventory(home).backups()) {
            if (backup.url == backupFolder) {
                found = backup;
            }
        }
        ASSERT_EQ(found.url, backupFolder);
        EXPECT_EQ(found.deviceName, c.deviceName);
        EXPECT_EQ(found.hasMetadata, c.deviceName.has_value());
        EXPECT_EQ(found.isEncrypted, c.encrypted);
        EXPECT_EQ(found.isFinished, c.finished);
        EXPECT_EQ(found.statusURL, backupFolder / "Status.plist");
        EXPECT_EQ(found.statusModificationDate.has_value(), !c.status.empty());
    }
}

TEST(DeviceBackupInventory, ReadsBinaryListsAndDates) {
    TemporaryFolder folder;
    const std::string root = "home/Library/Application Support/MobileSync/Backup/";
    folder.write(root + "dated/Info.plist", binaryWithDate());
    folder.write(
        root + "text-date/Info.plist",
        xml("<key>Device Name</key><string>Pad</string><key>Last Backup Date</key><string>2024</string>"
            "<key>Product Name</key><string>iPad Air</string><key>Product Version</key><string>17.1</string>"));
    const auto backups = DeviceBackupInventory(folder / "home").backups();
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(backups[0].deviceName, "Ada's iPhone");
    ASSERT_TRUE(backups[0].lastBackupDate);
    // 700 000 000 s after 2001-01-01.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(backups[0].lastBackupDate->time_since_epoch()).count(),
              978'307'200 + 700'000'000);
    EXPECT_EQ(backups[1].lastBackupDate, std::nullopt);
    EXPECT_EQ(backups[1].productName, "iPad Air");
    EXPECT_EQ(backups[1].productVersion, "17.1");
}

TEST(FirmwareInventory, ParsesDeviceAndVersionFromTheName) {
    const std::vector<std::pair<std::string, Parsed>> cases{
        {"iPhone14,2_17.1.2_21B101_Restore", {"iPhone", "17.1.2"}},
        {"iPad_64bit_TouchID_ASTC_16.7.2_20H115_Restore", {"iPad", "16.7.2"}},
        {"iPod5,1_9.3.5_13G36_Restore", {"iPod", "9.3.5"}},
        {"iPhone_Restore", {"iPhone", std::nullopt}},
        {"iPhone11,8_12.0_16A366_1.2.3_Restore", {"iPhone", "1.2.3"}},
        {"_iPhone__4.0_", {"iPhone", "4.0"}},
        {"AppleTV5,3_13.4_17L562_Restore", {std::nullopt, std::nullopt}},
        {"iphone_1.0", {std::nullopt, std::nullopt}},
        {"iPhoneX_17.1b", {"iPhoneX", std::nullopt}},
        {"iPhone_10", {"iPhone", std::nullopt}},
        {"iPhone_\u0661\u0667.\u0661", {"iPhone", "\u0661\u0667.\u0661"}}, // Arabic-Indic digits are numbers
        {"", {std::nullopt, std::nullopt}},
        {"___", {std::nullopt, std::nullopt}},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(FirmwareInventory::parse(name), expected) << name;
    }
}

TEST(FirmwareInventory, ListsIpswFilesOfEachFolderInPlainOrder) {
    TemporaryFolder folder;
    FirmwareInventory inventory(folder / "home");
    const auto folders = inventory.directories();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], folder / "home/Library/iTunes/iPhone Software Updates");
    EXPECT_EQ(folders[2], folder / "home/Library/iTunes/iPod Software Updates");
    for (const auto& each : folders) {
        EXPECT_TRUE(inventory.images(each).empty());
    }
    const std::string dir = "home/Library/iTunes/iPhone Software Updates/";
    for (const auto* name : {"iPhone2.ipsw", "iPhone10.ipsw", "ipad.ipsw", "Big.IPSW", "Restore.ipsw.download",
                             "Restore.zip", ".hidden.ipsw"}) {
        folder.write(dir + name, "x");
    }
    std::vector<std::string> names;
    for (const auto& image : inventory.images(folders[0])) {
        names.push_back(image.url.filename().native());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Big.IPSW", "iPhone10.ipsw", "iPhone2.ipsw", "ipad.ipsw"}));
    EXPECT_EQ(inventory.images(folders[0])[1].device, "iPhone");
}

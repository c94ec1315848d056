#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/UserJunk/JunkGroup.h"
#include "Modules/UserJunk/OtherPlatform/DeviceFileRows.h"
#include "Modules/UserJunk/OtherPlatform/UserJunkCatalogue.h"
#include "Modules/UserJunk/UserJunkCleaner.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalPlanner.h"
#include "Removal/RemovalRunner.h"
#include "Removal/Trash.h"
#include "Support/ByteCountText.h"
#include "Support/DurationText.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <set>
#include <unordered_set>

using namespace duruzivoza;
using namespace std::chrono_literals;
using duruzivoza::test::TemporaryFolder;
namespace fs = std::filesystem;
using Date = DownloadsInventory::Date;
using Paths = std::vector<fs::path>;

namespace {

const Date junkNow = Date(std::chrono::seconds(1'800'000'000));
constexpr auto day = 86'400s;

struct JunkFixture {
    TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path dataHome = home / ".local/share";
    std::map<std::string, DownloadsInventory::Dates> dates;
    std::optional<AttachedDiskImages::Paths> attached = AttachedDiskImages::Paths{};
    std::shared_ptr<std::atomic<int>> queries = std::make_shared<std::atomic<int>>(0);
    std::map<fs::path, std::int32_t> denied;
    std::vector<ListedVolume> volumes;

    // A file in Downloads of `blocks` × 8192 bytes, modified `age` ago.
    fs::path download(const std::string& name, std::chrono::seconds age, int blocks = 1) {
        dates[name] = {std::nullopt, junkNow - age};
        return folder.write("home/Downloads/" + name, std::string(static_cast<std::size_t>(blocks) * 8192, 'd'));
    }

    UserJunkCleaner cleaner(UserJunkSections sections = UserJunkSections::all()) const {
        DownloadsInventory downloads(
            home / "Downloads", [] { return junkNow; },
            [table = dates](const fs::path& path) {
                auto found = table.find(path.filename().native());
                return found == table.end() ? DownloadsInventory::Dates{} : found->second;
            });
        UserJunkSeams seams;
        seams.deviceFiles = DeviceFileRows::of(home);
        seams.mailPlaces = [catalogue = UserJunkCatalogue(home)] { return catalogue.locations(); };
        seams.volumeOf = [home = home](const fs::path&) -> std::optional<fs::path> { return home; };
        seams.denialCode = [table = denied](const fs::path& path) -> std::optional<std::int32_t> {
            auto found = table.find(path);
            return found == table.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
        };
        return UserJunkCleaner(
            home, sections,
            TrashInventory(home, static_cast<std::uint32_t>(::getuid()), dataHome, [list = volumes] { return list; }),
            downloads,
            [attached = attached, queries = queries] {
                ++*queries;
                return attached;
            },
            nullptr, seams);
    }
};

std::vector<std::string> ids(const ScanResult& result) {
    std::vector<std::string> list;
    for (const auto& item : result.items) {
        list.push_back(item.id);
    }
    return list;
}

const CleanupItem* find(const ScanResult& result, const std::string& id) {
    auto found =
        std::find_if(result.items.begin(), result.items.end(), [&](const auto& item) { return item.id == id; });
    return found == result.items.end() ? nullptr : &*found;
}

std::vector<const CleanupItem*> inGroup(const ScanResult& result, std::string_view group) {
    std::vector<const CleanupItem*> rows;
    for (const auto& item : result.items) {
        if (item.groupID == std::string(group)) {
            rows.push_back(&item);
        }
    }
    return rows;
}

std::string slugOf(const fs::path& path) { return PathIdentity::slug(PathIdentity::canonical(path)); }

} // namespace

TEST(UserJunkCleaner, ContractAndSections) {
    JunkFixture f;
    f.download("Old.dmg", 40 * day);
    const auto standard = f.cleaner(UserJunkSections::default_());
    EXPECT_EQ(standard.id(), "user-junk");
    EXPECT_EQ(standard.title(), L("junk.module.title"));
    EXPECT_EQ(standard.dimension(), ResourceDimension::disk);
    EXPECT_TRUE(standard.joinsDimensionCleanup());
    EXPECT_FALSE(standard.measuresAfterScan());
    EXPECT_EQ(standard.probe({}).kind(), Availability::available().kind());
    EXPECT_EQ(standard.plannedGroupIDs(), (std::vector<std::string>{"junk.group.trash", "junk.group.backups",
                                                                    "junk.group.firmware", "junk.group.mail"}));
    // Downloads are not looked at: only the row saying so, in the downloads group.
    auto result = standard.scan({});
    EXPECT_EQ(ids(result), (std::vector<std::string>{"junk.downloads.off"}));
    EXPECT_EQ(result.items[0].groupID, "junk.group.downloads");
    EXPECT_EQ(result.items[0].risk, RiskTier::info);
    EXPECT_EQ(result.items[0].warning, L("junk.downloads.off.warning", DurationText::days(2'592'000)));
    EXPECT_EQ(*f.queries, 0);

    const auto everything = f.cleaner(UserJunkSections::all());
    EXPECT_EQ(everything.plannedGroupIDs(),
              (std::vector<std::string>{"junk.group.trash", "junk.group.backups", "junk.group.firmware",
                                        "junk.group.mail", "junk.group.installers", "junk.group.downloads"}));
    EXPECT_EQ(f.cleaner(UserJunkSections::staleDownloads() | UserJunkSections::mail()).plannedGroupIDs(),
              (std::vector<std::string>{"junk.group.mail", "junk.group.installers", "junk.group.downloads"}));
}

TEST(UserJunkCleaner, TwentyStaleRowsByReclaimableSizeThenTheRemainderAndTheCriterion) {
    for (const int count : {25, 20, 0}) {
        SCOPED_TRACE(count);
        JunkFixture f;
        f.folder.folder("home/Downloads");
        for (int index = 0; index < count; ++index) {
            f.download("file" + std::to_string(index), (31 + index) * day, index + 1);
        }
        std::vector<ScanProgress> progress;
        const auto result = f.cleaner().scan({}, [&](const ScanProgress& p) { progress.push_back(p); });
        const auto rows = inGroup(result, JunkGroup::downloads);
        if (count == 0) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        const std::size_t shown = std::min(count, 20);
        ASSERT_EQ(rows.size(), shown + (count > 20 ? 2 : 1));
        // Largest first.
        for (std::size_t index = 0; index < shown; ++index) {
            EXPECT_EQ(rows[index]->title, "file" + std::to_string(count - 1 - index));
            EXPECT_EQ(rows[index]->evidence, EvidenceLevel::weak);
            EXPECT_EQ(rows[index]->method, RemovalMethod::byPreference());
        }
        EXPECT_EQ(rows[0]->warning, L("junk.downloads.warning", DurationText::days((31 + count - 1) * 86'400.0)));
        if (count > 20) {
            const auto* remainder = rows[20];
            EXPECT_EQ(remainder->id, "junk.downloads.remainder");
            EXPECT_EQ(remainder->title, L("junk.downloads.remainder.title", std::int64_t{5}));
            EXPECT_EQ(remainder->path, f.home / "Downloads");
            EXPECT_EQ(remainder->reclaimableBytes, std::nullopt);
            EXPECT_EQ(remainder->logicalBytes, 8192 * (1 + 2 + 3 + 4 + 5));
            EXPECT_NE(remainder->warning->find(ByteCountText::file(8192 * 15)), std::string::npos)
                << *remainder->warning;
        }
        const auto* criterion = rows.back();
        EXPECT_EQ(criterion->id, "junk.downloads.criterion");
        EXPECT_EQ(criterion->title, L("junk.downloads.criterion.modified.title", DurationText::days(2'592'000)));
        EXPECT_EQ(criterion->warning, L("junk.downloads.criterion.modified.warning"));
        // The stale rows count their own progress from 0.
        std::vector<std::int64_t> counts;
        for (const auto& p : progress) {
            if (p.subject.find("/Downloads/file") != std::string::npos) {
                counts.push_back(p.itemsFound);
            }
        }
        ASSERT_EQ(counts.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(counts.front(), 0);
        EXPECT_EQ(counts.back(), count - 1);
    }
}

TEST(UserJunkCleaner, InstallersAreOfferedOnceAndAttachedOrUnknownImagesAreBlocked) {
    JunkFixture f;
    const auto old = f.download("Old.dmg", 40 * day);
    const auto attached = f.download("Attached.dmg", 1 * day);
    const auto package = f.download("tool.deb", 1 * day);
    f.attached = AttachedDiskImages::Paths{PathIdentity::canonical(attached)};

    auto result = f.cleaner().scan({});
    EXPECT_EQ(*f.queries, 1);
    const auto installers = inGroup(result, JunkGroup::installers);
    ASSERT_EQ(installers.size(), 3u);
    EXPECT_EQ(installers[0]->title, "Attached.dmg");
    EXPECT_EQ(installers[1]->title, "Old.dmg");
    EXPECT_EQ(installers[2]->title, "tool.deb");
    // The 40-day-old image is no stale download, and nothing else is stale.
    EXPECT_TRUE(inGroup(result, JunkGroup::downloads).empty());
    ASSERT_EQ(installers[0]->preconditions.size(), 1u);
    EXPECT_FALSE(installers[0]->preconditions[0].isSatisfied);
    EXPECT_EQ(installers[0]->preconditions[0].statement, L("junk.installer.precondition"));
    EXPECT_EQ(installers[0]->preconditions[0].check, PreconditionCheck::statedAtScanTime());
    EXPECT_TRUE(installers[1]->preconditions.empty());
    EXPECT_EQ(installers[1]->id, "junk.installer." + slugOf(old));

    // Unknown is not "detached": every disk image is blocked, other installers are not.
    f.attached = std::nullopt;
    result = f.cleaner().scan({});
    for (const auto* row : inGroup(result, JunkGroup::installers)) {
        SCOPED_TRACE(row->title);
        if (row->title == "tool.deb") {
            EXPECT_TRUE(row->preconditions.empty());
        } else {
            ASSERT_EQ(row->preconditions.size(), 1u);
            EXPECT_FALSE(row->preconditions[0].isSatisfied);
            EXPECT_EQ(row->preconditions[0].statement, L("junk.installer.precondition.unknown"));
        }
    }
    (void)package;
}

TEST(UserJunkCleaner, PlacesThatCannotBeOpenedBecomePermissionRows) {
    JunkFixture f;
    const auto trash = f.folder.write("home/.local/share/Trash/files/x", "x").parent_path().parent_path();
    const auto downloads = f.folder.folder("home/Downloads");
    f.download("Installer.dmg", 1 * day);
    f.denied = {{trash, EACCES}, {downloads, EPERM}};
    const auto result = f.cleaner().scan({});

    const auto* trashRow = find(result, "junk.permission." + slugOf(trash));
    ASSERT_NE(trashRow, nullptr);
    EXPECT_EQ(trashRow->groupID, "junk.group.trash");
    EXPECT_EQ(trashRow->title, L("junk.permission.title", HomeRelativePath::display(trash, f.home)));
    EXPECT_EQ(trashRow->path, trash);
    EXPECT_EQ(trashRow->risk, RiskTier::info);
    EXPECT_EQ(trashRow->method.kind(), RemovalMethod::Kind::notRemovable);
    EXPECT_EQ(trashRow->reclaimableBytes, std::nullopt);
    ASSERT_NE(find(result, "junk.permission." + slugOf(downloads)), nullptr);
    // Nothing inside a closed place is looked at: no installer, no criterion.
    EXPECT_TRUE(inGroup(result, JunkGroup::installers).empty());
    EXPECT_EQ(find(result, "junk.downloads.criterion"), nullptr);
    EXPECT_EQ(*f.queries, 0);
    EXPECT_EQ(result.unreadablePaths,
              (std::vector<UnreadablePath>{{trash, std::nullopt, EACCES}, {downloads, std::nullopt, EPERM}}));
    EXPECT_EQ(result.unreadableFileCount, 2);
}

TEST(UserJunkCleaner, AHomeTrashClosedToTheUserIsReportedWithTheOpenError) {
    JunkFixture f;
    const auto trash = f.folder.write("home/.Trash/x", "x").parent_path();
    ASSERT_EQ(::chmod(f.home.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(f.folder.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(trash.c_str(), 0700), 0);
    const auto answer = test::runAsNobody([&] {
        JunkFixture* fixture = &f;
        UserJunkCleaner cleaner(
            fixture->home, UserJunkSections::trash(),
            TrashInventory(fixture->home, 65534, fixture->dataHome, [] { return std::vector<ListedVolume>{}; }),
            std::nullopt, [] { return AttachedDiskImages::Paths{}; }, nullptr,
            UserJunkSeams{[](const fs::path&) -> std::optional<fs::path> { return "/"; }, nullptr, nullptr, nullptr,
                          std::nullopt});
        const auto result = cleaner.scan({});
        // The permission row, then the row saying Downloads were not looked at.
        if (result.items.size() != 2 || result.unreadablePaths.size() != 1) {
            return std::string("wrong shape");
        }
        return result.items[0].id + " " + std::to_string(result.unreadablePaths[0].errnoValue.value_or(0)) + " " +
               std::to_string(result.unreadableFileCount);
    });
    if (!answer) {
        GTEST_SKIP() << "could not drop to uid 65534";
    }
    EXPECT_EQ(*answer, "junk.permission." + slugOf(trash) + " " + std::to_string(EACCES) + " 1");
}

TEST(UserJunkCleaner, BackupsFirmwareAndTheirTexts) {
    JunkFixture f;
    // No backup folder: no backup row, and the firmware is still looked at.
    const auto firmware = f.folder.write("home/Library/iTunes/iPhone Software Updates/iPhone14,2_17.1.2_X.ipsw", "f");
    const auto oddFirmware = f.folder.write("home/Library/iTunes/iPad Software Updates/Restore.ipsw", "f");
    auto result = f.cleaner(UserJunkSections::deviceBackups()).scan({});
    EXPECT_TRUE(inGroup(result, JunkGroup::deviceBackups).empty());
    auto rows = inGroup(result, JunkGroup::firmware);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->title, L("junk.firmware.title", "iPhone", "17.1.2"));
    EXPECT_EQ(rows[0]->id, "junk.firmware." + slugOf(firmware));
    EXPECT_EQ(rows[1]->title, "Restore.ipsw");
    (void)oddFirmware;

    const std::string root = "home/Library/Application Support/MobileSync/Backup/";
    auto plist = [](const std::string& pairs) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + pairs + "</dict></plist>";
    };
    f.folder.write(root + "anon/Status.plist", plist("<key>SnapshotState</key><string>uploading</string>"));
    f.folder.write(root + "bare/Info.plist", plist("<key>Device Name</key><string>Ada</string>"));
    f.folder.write(root + "bare/Manifest.plist", plist("<key>IsEncrypted</key><true/>"));
    f.folder.write(root + "full/Info.plist", plist("<key>Device Name</key><string>Bob</string>"
                                                   "<key>Product Version</key><string>17.1</string>"));
    f.folder.write(root + "full/Manifest.plist", plist("<key>IsEncrypted</key><false/>"));
    result = f.cleaner(UserJunkSections::deviceBackups()).scan({});
    rows = inGroup(result, JunkGroup::deviceBackups);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->id, "junk.backup.anon");
    EXPECT_EQ(rows[0]->title, L("junk.backup.title.unknown", "anon"));
    EXPECT_EQ(rows[0]->evidence, EvidenceLevel::strong);
    EXPECT_EQ(rows[0]->risk, RiskTier::locked);
    EXPECT_EQ(rows[0]->warning, L("junk.backup.warning.unknown_encryption"));
    ASSERT_EQ(rows[0]->preconditions.size(), 1u);
    EXPECT_FALSE(rows[0]->preconditions[0].isSatisfied);
    EXPECT_EQ(rows[0]->preconditions[0].check.kind(), PreconditionCheck::Kind::fileUnchanged);
    EXPECT_EQ(rows[1]->title, L("junk.backup.title.bare", "Ada"));
    EXPECT_EQ(rows[1]->evidence, EvidenceLevel::certain);
    EXPECT_EQ(rows[1]->warning, L("junk.backup.warning.encrypted"));
    EXPECT_TRUE(rows[1]->preconditions[0].isSatisfied);
    EXPECT_EQ(rows[2]->title, L("junk.backup.title", "Bob", "17.1"));
    EXPECT_EQ(rows[2]->warning, L("junk.backup.warning"));

    DeviceBackup dated;
    dated.url = "/b/x";
    dated.deviceName = "Cem";
    dated.productName = "iPhone 15";
    dated.productVersion = "17.1";
    dated.lastBackupDate = junkNow;
    const auto title = DeviceFileRows::backupTitle(dated);
    EXPECT_NE(title.find("iPhone 15 \u00B7 "), std::string::npos) << title;
    EXPECT_EQ(title.find("17.1"), std::string::npos) << title;
}

// The rows say whether they follow the removal preference; the planner alone
// applies it, and never deletes the locked device backup for good.
TEST(UserJunkCleaner, MethodsUnderBothPreferences) {
    {
        JunkFixture f;
        f.folder.write("home/.local/share/Trash/files/old", "o");
        f.folder.write("home/Library/Application Support/MobileSync/Backup/b/Info.plist", "x");
        f.folder.write("home/Library/iTunes/iPod Software Updates/iPod5,1_9.3.5_R.ipsw", "x");
        f.folder.write("home/Library/Containers/com.apple.mail/Data/Library/Mail Downloads/a.pdf", "x");
        f.folder.write("home/Library/Mail/V10/x", "x");
        f.download("Setup.pkg", 1 * day);
        f.download("old.zip", 90 * day);
        const auto result = f.cleaner(UserJunkSections::all()).scan({});
        std::map<std::string, const CleanupItem*> byGroup;
        for (const auto& item : result.items) {
            byGroup.emplace(*item.groupID, &item);
        }
        ASSERT_EQ(byGroup.size(), 6u);
        for (auto group :
             {JunkGroup::deviceBackups, JunkGroup::firmware, JunkGroup::installers, JunkGroup::downloads}) {
            EXPECT_EQ(byGroup[std::string(group)]->method, RemovalMethod::byPreference()) << group;
            EXPECT_EQ(byGroup[std::string(group)]->reversibility, Reversibility::trash) << group;
        }
        for (const auto removal : {RemovalPreference::trash, RemovalPreference::permanent}) {
            SCOPED_TRACE(std::string(rawValue(removal)));
            const auto deletes = removal == RemovalPreference::permanent;
            const auto backup = byGroup[std::string(JunkGroup::deviceBackups)];
            EXPECT_EQ(backup->risk, RiskTier::locked);
            auto finished = *backup;
            finished.preconditions.clear();
            EXPECT_EQ(RemovalPlanner::action(finished, removal), PlannedAction::trash());
            EXPECT_EQ(RemovalPlanner::action(*byGroup[std::string(JunkGroup::firmware)], removal),
                      deletes ? PlannedAction::delete_() : PlannedAction::trash());
            EXPECT_EQ(RemovalPlanner::action(*byGroup["junk.group.trash"], removal), PlannedAction::delete_());
        }
        const auto* trash = byGroup["junk.group.trash"];
        EXPECT_EQ(trash->method, RemovalMethod::permanent());
        EXPECT_EQ(trash->reversibility, Reversibility::none);
        EXPECT_EQ(trash->title, L("junk.trash.home.title"));
        const auto* mail = find(result, "junk.mail.downloads");
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(mail->method, RemovalMethod::trash());
        const auto* storage = find(result, "junk.mail.storage");
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->method.kind(), RemovalMethod::Kind::notRemovable);
        EXPECT_EQ(storage->reclaimableBytes, std::nullopt);
        EXPECT_EQ(storage->logicalBytes, 0);
    }
}

TEST(UserJunkCleaner, PlacesThatSlugAlikeKeepDistinctIds) {
    JunkFixture f;
    const auto spaced = f.download("a b.dmg", 1 * day);
    const auto dashed = f.download("a-b.dmg", 1 * day);
    const auto result = f.cleaner().scan({});
    const auto rows = inGroup(result, JunkGroup::installers);
    ASSERT_EQ(rows.size(), 2u);
    std::set<std::string> distinct{rows[0]->id, rows[1]->id};
    EXPECT_EQ(distinct.size(), 2u);
    const std::string plain = "junk.installer." + slugOf(spaced);
    ASSERT_EQ(plain, "junk.installer." + slugOf(dashed));
    for (const auto* row : rows) {
        if (row->id != plain) {
            EXPECT_EQ(row->id, plain + UniqueRowIDs::suffix(PathIdentity::canonical(*row->path)));
        }
    }
}

// Through the planner and the landed runner: emptying a freedesktop Trash
// deletes its items and their records, and nothing else.
TEST(UserJunkCleaner, EmptyingAFreedesktopTrashRemovesItsItemsAndTheirRecordsOnly) {
    JunkFixture f;
    const auto trash = f.dataHome / "Trash";
    f.folder.write("home/.local/share/Trash/files/report.pdf", "r");
    f.folder.write("home/.local/share/Trash/info/report.pdf.trashinfo", "[Trash Info]\nPath=/x/report.pdf\n");
    f.folder.write("home/.local/share/Trash/files/Photos/a.jpg", "p");
    f.folder.write("home/.local/share/Trash/info/Photos.trashinfo", "[Trash Info]\nPath=/x/Photos\n");
    f.folder.write("home/.local/share/Trash/files/norecord", "n");
    f.folder.write("home/.local/share/Trash/info/orphan.trashinfo", "[Trash Info]\nPath=/x/orphan\n");
    f.folder.write("home/.local/share/Trash/directorysizes", "");
    const auto neighbour = f.folder.write("home/.local/share/keep.txt", "k");

    const auto result = f.cleaner(UserJunkSections::trash()).scan({});
    const auto* found = find(result, "junk.trash." + slugOf(trash));
    ASSERT_NE(found, nullptr);
    const auto& row = *found;
    EXPECT_GT(row.logicalBytes, 0);

    auto plan = RemovalPlanner::plan(result.items, {row.id}, f.home, RemovalPreference::trash, junkNow);
    RemovalRunner runner(
        std::make_shared<RemovalLog>(f.folder / "log", DayFormatter::shared(), systemClock()),
        [] { return std::chrono::system_clock::now(); }, VolumeProbe::over(VolumeSource::live()), nullptr,
        Live::trashRoute(), Live::removalRunnerParts());
    const auto run = runner.run(plan);
    ASSERT_EQ(run.items.size(), 1u);
    EXPECT_EQ(run.items[0].removedCount(), 5);

    std::set<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(trash)) {
        left.insert(entry.path().lexically_relative(trash).native());
    }
    EXPECT_EQ(left, (std::set<std::string>{"files", "info", "info/orphan.trashinfo", "directorysizes"}));
    EXPECT_TRUE(fs::exists(neighbour));
}

// What the desktop Trash moved is what the Trash row offers: the item and its
// record. A volume's Trash is titled with the volume's name.
TEST(UserJunkCleaner, TheTrashRowsOfferWhatTheDesktopTrashMoved) {
    JunkFixture f;
    const auto uid = static_cast<uid_t>(::getuid());
    const auto volume = f.folder.folder("Volumes/Stick");
    const auto volumeTrash = volume / (".Trash-" + std::to_string(uid));
    f.folder.write("Volumes/Stick/.Trash-" + std::to_string(uid) + "/files/photo.jpg", "p");
    ASSERT_EQ(::chmod(volumeTrash.c_str(), 0700), 0);
    f.volumes = {{volume, "Stick", false}};

    Trash desktop(
        f.dataHome, uid, [](const fs::path&) { return std::nullopt; }, FileSystemCalls::shared(), systemClock());
    const auto moved = desktop.moveToTrash(f.folder.write("home/notes.txt", "n"));

    const auto result = f.cleaner(UserJunkSections::trash()).scan({});
    const auto rows = inGroup(result, JunkGroup::trash);
    ASSERT_EQ(rows.size(), 2u);
    const auto* home = rows[0]->title == L("junk.trash.home.title") ? rows[0] : rows[1];
    const auto* stick = home == rows[0] ? rows[1] : rows[0];
    EXPECT_EQ(home->path, f.dataHome / "Trash");
    EXPECT_EQ(home->removalPaths, (Paths{moved, f.dataHome / "Trash/info/notes.txt.trashinfo"}));
    EXPECT_EQ(stick->title, L("junk.trash.volume.title", "Stick"));
    EXPECT_EQ(stick->path, volumeTrash);
    EXPECT_EQ(stick->removalPaths, (Paths{volumeTrash / "files/photo.jpg"}));
}

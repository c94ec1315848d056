#include "Measurement/MountedVolumes.h"
#include "Measurement/VolumeCapacity.h"
#include "Measurement/VolumeCapacityError.h"
#include "Platform/MountInfo.h"
#include "Platform/VolumeSource.h"
#include "TestSupport/ExpectThrows.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

using namespace duruzivoza;
namespace fs = std::filesystem;

namespace {

constexpr const char* desktopTable =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "24 22 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw\n"
    "25 24 0:23 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n"
    "26 22 0:5 / /dev rw,nosuid shared:8 - devtmpfs udev rw,size=8084436k\n"
    "27 26 0:24 / /dev/pts rw,nosuid shared:9 - devpts devpts rw,gid=5,mode=620\n"
    "28 26 0:28 / /dev/shm rw,nosuid shared:17 - tmpfs tmpfs rw\n"
    "29 22 0:25 / /run rw,nosuid,nodev shared:10 - tmpfs tmpfs rw,size=1622508k\n"
    "30 29 0:26 / /run/user/1000 rw,nosuid shared:11 - tmpfs tmpfs rw,size=811252k\n"
    "31 22 7:1 / /snap/core22/1033 ro,nodev shared:13 - squashfs /dev/loop1 ro\n"
    "32 22 0:27 / /tmp rw shared:14 - tmpfs tmpfs rw\n"
    "33 22 8:17 / /media/ada/Disk\\04010 rw,nosuid shared:15 - vfat /dev/sdb1 rw\n"
    "34 22 8:33 / /media/ada/Disk\\0402 ro,nosuid shared:16 - exfat /dev/sdc1 rw\n"
    "35 22 8:49 / /media/ada/backup rw - ext4 /dev/sdd1 rw\n"
    "36 22 8:65 / /media/ada/Media rw - ext4 /dev/sde1 rw\n"
    "37 22 8:81 / /media/ada/Empty rw - ext4 /dev/sdf1 rw\n"
    "38 22 0:40 / /var/lib/docker/overlay2/abc/merged rw - overlay overlay rw,lowerdir=/a:/b\n"
    "39 22 8:97 / /mnt/old rw - ext4 /dev/sdg1 rw\n"
    "40 22 8:98 / /mnt/old rw - ext4 /dev/sdg2 rw\n"
    "41 22 8:99 / /mnt/broken rw - ext4 /dev/sdh1 rw\n"
    "42 22 0:50 / /run/media/ada/STICK rw - vfat /dev/sdi1 rw\n";

constexpr std::uint64_t gigabyte = 1000 * 1000 * 1000;

FileSystemStatistics statistics(std::uint64_t totalGB, std::uint64_t availableGB) {
    return {1000, totalGB * 1000 * 1000, availableGB * 1000 * 1000, availableGB * 1000 * 1000, false};
}

// A source over a fixture table, statistics per mount point and labels per device.
VolumeSource fixtureSource(std::string table, std::map<std::string, FileSystemStatistics> figures,
                           std::map<std::string, std::string> labels = {}, std::map<std::string, bool> removable = {}) {
    VolumeSource source;
    source.mountInfo = [table] { return std::optional<std::string>(table); };
    // Like statvfs, any path on a volume answers for it; "/mnt/broken" fails.
    source.statistics = [figures](const fs::path& path) {
        for (auto folder = path;; folder = folder.parent_path()) {
            if (folder == "/mnt/broken") {
                return FileSystemStatisticsReading{std::nullopt, EIO};
            }
            if (auto found = figures.find(folder.string()); found != figures.end()) {
                return FileSystemStatisticsReading{found->second, 0};
            }
            if (folder == folder.parent_path()) {
                return FileSystemStatisticsReading{std::nullopt, EIO};
            }
        }
    };
    source.label = [labels](const std::string& device) -> std::optional<std::string> {
        auto found = labels.find(device);
        return found == labels.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    source.isRemovable = [removable](const std::string& device) -> std::optional<bool> {
        auto found = removable.find(device);
        return found == removable.end() ? std::nullopt : std::optional<bool>(found->second);
    };
    return source;
}

std::map<std::string, FileSystemStatistics> desktopFigures() {
    return {
        {"/", statistics(500, 120)},
        {"/tmp", statistics(8, 8)},
        {"/media/ada/Disk 10", statistics(64, 10)},
        {"/media/ada/Disk 2", {1000, 1000, 2000, 2000, true}}, // claims more free than it holds
        {"/media/ada/backup", statistics(2000, 100)},
        {"/media/ada/Media", statistics(4000, 3000)},
        {"/media/ada/Empty", statistics(0, 0)},
        {"/mnt/old", statistics(10, 5)},
        {"/run/media/ada/STICK", statistics(16, 1)},
    };
}

std::vector<std::string> names(const std::vector<VolumeReading>& readings) {
    std::vector<std::string> result;
    for (const auto& reading : readings) {
        result.push_back(reading.name);
    }
    return result;
}

} // namespace

TEST(MountInfo, ParsesFieldsAndDecodesEscapes) {
    auto entries = MountInfo::parse(
        "36 35 98:0 /mnt1 /mnt/with\\040space\\134and\\011tab rw,noatime master:1 shared:2 - ext3 /dev/My\\040Disk "
        "rw,errors=continue\n"
        "garbage line\n"
        "\n"
        "37 35 98:1 / /no/separator rw shared:1 ext3 /dev/x rw\n"
        "38 35 8:1 / /plain ro - ext4 /dev/sda1 rw\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mountID, 36);
    EXPECT_EQ(entries[0].parentID, 35);
    EXPECT_EQ(entries[0].major, 98u);
    EXPECT_EQ(entries[0].minor, 0u);
    EXPECT_EQ(entries[0].root, "/mnt1");
    EXPECT_EQ(entries[0].mountPoint, fs::path("/mnt/with space\\and\ttab"));
    EXPECT_EQ(entries[0].fileSystemType, "ext3");
    EXPECT_EQ(entries[0].source, "/dev/My Disk");
    EXPECT_EQ(entries[0].mountOptions, (std::vector<std::string>{"rw", "noatime"}));
    EXPECT_FALSE(entries[0].isReadOnly());
    EXPECT_TRUE(entries[1].isReadOnly());
    EXPECT_EQ(MountInfo::decodeEscapes("a\\04"), "a\\04");
    EXPECT_EQ(MountInfo::decodeEscapes("\\0401"), " 1");
}

TEST(MountedVolumes, ListedHidesPseudoFileSystemsAndCoveredMounts) {
    auto source = fixtureSource(desktopTable, desktopFigures(), {{"/dev/sdc1", "Disk 2"}});
    std::vector<std::string> paths;
    for (const auto& url : MountedVolumes::listedURLs(source)) {
        paths.push_back(url.string());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/tmp", "/media/ada/Disk 10", "/media/ada/Disk 2",
                                               "/media/ada/backup", "/media/ada/Media", "/media/ada/Empty", "/mnt/old",
                                               "/mnt/broken", "/run/media/ada/STICK"}));
    auto listed = MountedVolumes::listed(source);
    EXPECT_EQ(listed[3], (ListedVolume{"/media/ada/Disk 2", "Disk 2", true}));
    EXPECT_EQ(listed[2].name, std::nullopt);
}

TEST(MountedVolumes, TheRootStaysVisibleWhateverItsType) {
    auto source = fixtureSource("1 0 0:30 / / rw - overlay overlay rw\n"
                                "2 1 0:31 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n",
                                {{"/", statistics(100, 50)}});
    auto readings = MountedVolumes::readings(source);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].url, fs::path("/"));
    EXPECT_TRUE(readings[0].isBoot);
}

TEST(MountedVolumes, ReadingsDropEmptyAndUnreadableVolumesAndSortByName) {
    auto source = fixtureSource(desktopTable, desktopFigures(),
                                {{"/dev/sdb1", "Disk 10"},
                                 {"/dev/sdc1", "Disk 2"},
                                 {"/dev/sdd1", "backup"},
                                 {"/dev/sde1", "Media"},
                                 {"/dev/nvme0n1p2", "Zeta"},
                                 {"/dev/sdi1", "STICK"}},
                                {{"/dev/sdb1", true}, {"/dev/sdd1", false}});
    auto readings = MountedVolumes::readings(source);
    // The boot volume leads whatever its name; numbers compare by value and case does not decide.
    EXPECT_EQ(names(readings),
              (std::vector<std::string>{"Zeta", "/mnt/old", "/tmp", "backup", "Disk 2", "Disk 10", "Media", "STICK"}));
    ASSERT_EQ(readings.size(), 8u);

    const auto& boot = readings[0];
    EXPECT_TRUE(boot.isBoot);
    EXPECT_EQ(boot.totalBytes, static_cast<std::int64_t>(500 * gigabyte));
    EXPECT_EQ(boot.availableBytes, static_cast<std::int64_t>(120 * gigabyte));
    EXPECT_EQ(boot.usedBytes(), static_cast<std::int64_t>(380 * gigabyte));
    EXPECT_TRUE(boot.isInternal);

    const auto& disk2 = readings[4];
    EXPECT_EQ(disk2.url, fs::path("/media/ada/Disk 2"));
    EXPECT_EQ(disk2.availableBytes, disk2.totalBytes) << "free space is clamped to the capacity";
    EXPECT_EQ(disk2.usedBytes(), 0);
    EXPECT_TRUE(disk2.isReadOnly);
    EXPECT_FALSE(disk2.isBoot);

    EXPECT_FALSE(readings[5].isInternal) << "Disk 10 is on a removable disk";
    EXPECT_TRUE(readings[3].isInternal) << "backup's disk says it is fixed";
    EXPECT_TRUE(readings[6].isInternal) << "unknown removability counts as internal";
    EXPECT_EQ(readings[1].name, "/mnt/old") << "a volume without a label is named by its path";
}

TEST(MountedVolumes, WithoutARootVolumeNothingIsBoot) {
    auto source = fixtureSource("33 22 8:17 / /media/b rw - ext4 /dev/sdb1 rw\n"
                                "34 22 8:33 / /media/a rw - ext4 /dev/sdc1 rw\n",
                                {{"/media/a", statistics(1, 1)}, {"/media/b", statistics(1, 1)}});
    auto readings = MountedVolumes::readings(source);
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[0].name, "/media/a");
    EXPECT_FALSE(readings[0].isBoot);
    EXPECT_FALSE(readings[1].isBoot);
}

TEST(MountedVolumes, AnUnreadableTableListsNothing) {
    auto source = fixtureSource("", {});
    source.mountInfo = [] { return std::optional<std::string>(); };
    EXPECT_TRUE(MountedVolumes::listed(source).empty());
    EXPECT_TRUE(MountedVolumes::readings(source).empty());
    EXPECT_EQ(VolumeCapacity::volumeURL("/", source), std::nullopt);
}

TEST(VolumeCapacity, TheDeepestMountPointHoldsAPath) {
    test::TemporaryFolder folder;
    auto disk = folder.folder("My Disk");
    auto inside = folder.write("My Disk/sub/file.txt", "x");
    auto outside = folder.write("other/file.txt", "x");
    fs::create_symlink(inside, folder / "other" / "link");
    std::string escaped = folder.path().string() + "/My\\040Disk";
    auto source = fixtureSource("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                "2 1 8:17 / " +
                                    escaped + " rw - ext4 /dev/sdb1 rw\n",
                                {{disk.string(), statistics(10, 4)}}, {{"/dev/sdb1", "My Disk"}});

    EXPECT_EQ(VolumeCapacity::volumeURL(inside, source), disk);
    EXPECT_EQ(VolumeCapacity::volumeURL(disk, source), disk);
    EXPECT_EQ(VolumeCapacity::volumeName(inside, source), "My Disk");
    EXPECT_EQ(VolumeCapacity::volumeURL(outside, source), fs::path("/"));
    EXPECT_EQ(VolumeCapacity::volumeName(outside, source), std::nullopt);
    // A link lies on its own volume, whatever it points to.
    EXPECT_EQ(VolumeCapacity::volumeURL(folder / "other" / "link", source), fs::path("/"));
    EXPECT_EQ(VolumeCapacity::volumeURL(folder / "missing", source), std::nullopt);

    EXPECT_EQ(VolumeCapacity::availableBytes(inside, source), static_cast<std::int64_t>(4 * gigabyte));
    EXPECT_EQ(VolumeCapacity::totalBytes(inside, source), static_cast<std::int64_t>(10 * gigabyte));
}

TEST(VolumeCapacity, ReadingFailuresAreTyped) {
    test::TemporaryFolder folder;
    auto file = folder.write("file.txt", "x");
    auto source = fixtureSource("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n", {});
    test::expectThrows<VolumeReadError>([&] { VolumeCapacity::availableBytes(file, source); },
                                        [&](const VolumeReadError& error) {
                                            EXPECT_EQ(error.errnoValue(), EIO);
                                            EXPECT_EQ(error.url(), file);
                                        });
    EXPECT_THROW(VolumeCapacity::totalBytes(folder / "missing", source), VolumeReadError);

    source.statistics = [](const fs::path&) { return FileSystemStatisticsReading{FileSystemStatistics{}, 0}; };
    test::expectThrows<VolumeCapacityError>(
        [&] { VolumeCapacity::totalBytes(file, source); },
        [&](const VolumeCapacityError& error) { EXPECT_EQ(error, VolumeCapacityError::capacityUnavailable(file)); });
}

TEST(VolumeCapacity, MeasureGainsRunsTheOperationOnceAndReportsEachVolume) {
    std::map<std::string, std::vector<std::int64_t>> answers;
    std::map<std::string, int> reads;
    VolumeProbe probe;
    probe.availableBytes = [&](const fs::path& url) -> std::int64_t {
        int index = reads[url.string()]++;
        auto value = answers[url.string()].at(static_cast<std::size_t>(index));
        if (value < 0) {
            throw VolumeReadError(url, EIO);
        }
        return value;
    };
    int runs = 0;

    // No targets: the operation still runs.
    EXPECT_TRUE(VolumeCapacity::measureGains({}, probe, [&] { ++runs; }).empty());
    EXPECT_EQ(runs, 1);

    answers = {{"/gained", {100, 250}}, {"/first-fails", {-1}}, {"/second-fails", {100, -1}}, {"/lost", {500, 200}}};
    std::vector<VolumeTarget> targets = {
        {"/gained", "Data"}, {"/first-fails", std::nullopt}, {"/second-fails", "Two"}, {"/lost", std::nullopt}};
    auto gains = VolumeCapacity::measureGains(targets, probe, [&] { ++runs; });
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(gains.size(), 4u);

    EXPECT_EQ(gains[0], (VolumeGain{"/gained", "Data", 150, std::nullopt}));
    EXPECT_EQ(gains[0].displayName(), "Data");
    EXPECT_EQ(gains[0].id(), "/gained");

    EXPECT_EQ(gains[1].gainBytes, std::nullopt);
    EXPECT_EQ(gains[1].failure, VolumeReadError("/first-fails", EIO).description());
    EXPECT_EQ(reads["/first-fails"], 1) << "a volume whose first reading failed is not read again";
    EXPECT_EQ(gains[1].displayName(), "/first-fails");

    EXPECT_EQ(gains[2].gainBytes, std::nullopt);
    EXPECT_TRUE(gains[2].failure.has_value());
    EXPECT_EQ(reads["/second-fails"], 2);

    EXPECT_EQ(gains[3].gainBytes, -300) << "space used up during the run is a negative gain";
    EXPECT_EQ(gains[3].failure, std::nullopt);
}

TEST(VolumeSource, LabelsAndRemovableFlagsComeFromDevAndSys) {
    test::TemporaryFolder root;
    root.write("dev/sdb1");
    root.write("dev/nvme0n1p2");
    root.folder("dev/disk/by-label");
    fs::create_symlink("../../sdb1", root / "dev/disk/by-label/My\\x20Stick");
    root.write("sys/block/sdb/removable", "1\n");
    root.write("sys/block/sdb/sdb1/partition", "1\n");
    root.write("sys/block/nvme0n1/removable", "0\n");
    root.write("sys/block/nvme0n1/nvme0n1p2/partition", "2\n");
    root.folder("sys/class/block");
    fs::create_symlink("../../block/sdb/sdb1", root / "sys/class/block/sdb1");
    fs::create_symlink("../../block/nvme0n1/nvme0n1p2", root / "sys/class/block/nvme0n1p2");
    root.write("proc/self/mountinfo", "1 0 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n");

    auto source = VolumeSource::below(root.path());
    EXPECT_EQ(source.label("/dev/sdb1"), "My Stick");
    EXPECT_EQ(source.label("/dev/nvme0n1p2"), std::nullopt);
    EXPECT_EQ(source.label("tmpfs"), std::nullopt);
    EXPECT_EQ(source.isRemovable("/dev/sdb1"), true);
    EXPECT_EQ(source.isRemovable("/dev/nvme0n1p2"), false);
    EXPECT_EQ(source.isRemovable("server:/export"), std::nullopt);
    EXPECT_EQ(source.mountInfo(), "1 0 259:2 / / rw - ext4 /dev/nvme0n1p2 rw\n");
}

TEST(VolumeSource, TheRunningSystemHasABootVolume) {
    const auto& running = VolumeSource::live();
    auto readings = MountedVolumes::readings(running);
    ASSERT_FALSE(readings.empty());
    EXPECT_TRUE(readings[0].isBoot);
    EXPECT_EQ(readings[0].url, fs::path("/"));
    EXPECT_GT(VolumeCapacity::totalBytes("/", running), 0);
    EXPECT_EQ(VolumeCapacity::volumeURL("/", running), fs::path("/"));
}

TEST(MountedVolumes, NewUserReadOnlyMemoryFileSystemsAreNoDisks) {
    // A sandbox's empty read-only tmpfs of 4 KB is neither listed nor read;
    // a writable tmpfs and a read-only disk stay.
    auto source = fixtureSource("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                "2 1 0:40 / /mnt/sandbox/tools/python ro,nosuid,nodev - tmpfs unavailable ro,size=4k\n"
                                "3 1 0:41 / /opt/hidden rw - tmpfs tmpfs ro\n"
                                "4 1 0:42 / /tmp rw - tmpfs tmpfs rw\n"
                                "5 1 8:17 / /media/ada/Backup ro - ext4 /dev/sdb1 rw\n",
                                {{"/", statistics(500, 100)},
                                 {"/mnt/sandbox/tools/python", {4096, 1, 1, 1, true}},
                                 {"/opt/hidden", {4096, 1, 1, 1, true}},
                                 {"/tmp", statistics(8, 8)},
                                 {"/media/ada/Backup", statistics(100, 10)}});
    std::vector<std::string> paths;
    for (const auto& url : MountedVolumes::listedURLs(source)) {
        paths.push_back(url.string());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/tmp", "/media/ada/Backup"}));
    EXPECT_EQ(names(MountedVolumes::readings(source)), (std::vector<std::string>{"/", "/media/ada/Backup", "/tmp"}));
}

#include "DeruzevApp/Support/EventLoop.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace deruzev {
namespace {

namespace fs = std::filesystem;
using duruzivoza::ApplicationBundle;
using Clock = std::chrono::system_clock;

ApplicationBundle bundleAt(const fs::path& url) {
    ApplicationBundle bundle;
    bundle.url = url;
    bundle.name = url.stem().string();
    return bundle;
}

// A scan that hands out what the test put in place, counts its calls and,
// while held, waits for the test to let it go.
struct FakeDisk {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<ApplicationBundle> bundles;
    int scans = 0;
    bool held = false;
    bool scanning = false;
    std::vector<std::string> measured;

    InstalledApplicationIndex::Parts parts(std::optional<fs::path> ownBundle = std::nullopt) {
        InstalledApplicationIndex::Parts parts;
        parts.scan = [this](const std::vector<fs::path>&) {
            std::unique_lock lock(mutex);
            ++scans;
            scanning = true;
            changed.notify_all();
            changed.wait(lock, [this] { return !held; });
            scanning = false;
            return bundles;
        };
        parts.ownBundle = std::move(ownBundle);
        parts.measure = [this](const fs::path& bundle, std::stop_token) {
            std::lock_guard lock(mutex);
            measured.push_back(bundle.filename().string());
            return std::int64_t{1000};
        };
        parts.installedDate = [](const fs::path& bundle) -> std::optional<Clock::time_point> {
            if (bundle.stem() == "Dateless") {
                return std::nullopt;
            }
            return Clock::time_point(std::chrono::hours(24));
        };
        return parts;
    }
    int scanCount() {
        std::lock_guard lock(mutex);
        return scans;
    }
    void hold(bool on) {
        std::lock_guard lock(mutex);
        held = on;
        changed.notify_all();
    }
};

void refresh(InstalledApplicationIndex& index) {
    bool done = false;
    index.refreshIfChanged([&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }));
}

void measure(InstalledApplicationIndex& index) {
    bool done = false;
    index.measureSizes([&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }));
}

std::vector<std::string> names(const InstalledApplicationIndex& index, const fs::path& root) {
    std::vector<std::string> result;
    for (const auto& bundle : index.applications()) {
        result.push_back(bundle.url.parent_path().lexically_relative(root).string() + "/" + bundle.name);
    }
    return result;
}

// Sets a folder's time far back, so that any change made to it afterwards
// (which takes the present time) shows in the stamp.
void age(const fs::path& folder) { fs::last_write_time(folder, fs::file_time_type(std::chrono::hours(100))); }

TEST(InstalledApplicationIndex, MissingFoldersAreReadOnceAndAFolderCreatedLaterIsRead) {
    duruzivoza::test::TemporaryFolder root;
    FakeDisk disk;
    InstalledApplicationIndex index({root / "Applications", root / "home/Applications"}, disk.parts());
    int published = 0;
    QObject::connect(&index, &InstalledApplicationIndex::applicationsChanged, [&] { ++published; });

    refresh(index);
    EXPECT_TRUE(index.hasRead());
    EXPECT_TRUE(index.applications().empty());
    EXPECT_EQ(published, 1);
    refresh(index);
    EXPECT_EQ(disk.scanCount(), 1);

    root.folder("home/Applications");
    refresh(index);
    EXPECT_EQ(disk.scanCount(), 2);
    EXPECT_EQ(published, 1) << "an equal list is not published again";
}

TEST(InstalledApplicationIndex, ReadsWhenAPlainSubFolderChangesButNotForAChangeInsideABundle) {
    duruzivoza::test::TemporaryFolder root;
    const fs::path system = root.folder("Applications");
    const fs::path utilities = root.folder("Applications/Utilities");
    const fs::path bundle = root.folder("Applications/Foo.app/Contents");
    root.folder("Applications/.hidden");
    for (const auto& folder : {system, utilities, bundle, bundle.parent_path(), system / ".hidden"}) {
        age(folder);
    }
    FakeDisk disk;
    InstalledApplicationIndex index({system}, disk.parts());
    refresh(index);
    EXPECT_EQ(disk.scanCount(), 1);

    root.write("Applications/Foo.app/Contents/Info.plist", "x");
    root.write("Applications/Foo.app/New", "x");
    root.write("Applications/.hidden/New", "x");
    refresh(index);
    EXPECT_EQ(disk.scanCount(), 1);

    root.folder("Applications/Utilities/Bar.app");
    refresh(index);
    EXPECT_EQ(disk.scanCount(), 2);

    const auto stamp = InstalledApplicationIndex::stamp({system});
    EXPECT_TRUE(stamp.contains(system.string()));
    EXPECT_TRUE(stamp.contains(utilities.string()));
    EXPECT_FALSE(stamp.contains((system / "Foo.app").string()));
    EXPECT_FALSE(stamp.contains((system / ".hidden").string()));
}

TEST(InstalledApplicationIndex, ListsByNameWithoutOurOwnBundle) {
    duruzivoza::test::TemporaryFolder root;
    const fs::path own = root.folder("elsewhere/Deruzev.app");
    fs::create_directories(root / "home/Applications");
    fs::create_directory_symlink(own, root / "home/Applications/Linked.app");
    FakeDisk disk;
    disk.bundles = {bundleAt(root / "Applications/App 10.app"),       bundleAt(root / "home/Applications/Same.app"),
                    bundleAt(root / "home/Applications/Linked.app"),  bundleAt(own),
                    bundleAt(root / "Applications/Same.app"),         bundleAt(root / "Applications/app 2.app"),
                    bundleAt(root / "home/Applications/Dateless.app")};
    // The scan lists the system folder first; the fake above mixes them to
    // show that equal names keep the scan's order, not the folder's.
    std::swap(disk.bundles[1], disk.bundles[4]);
    InstalledApplicationIndex index({root / "Applications", root / "home/Applications"}, disk.parts(own));

    refresh(index);
    EXPECT_EQ(names(index, root.path()),
              (std::vector<std::string>{"Applications/app 2", "Applications/App 10", "home/Applications/Dateless",
                                        "Applications/Same", "home/Applications/Same"}));
    EXPECT_EQ(index.installedDates().size(), 4u);
    EXPECT_FALSE(index.installedDates().contains((root / "home/Applications/Dateless.app").string()));
}

TEST(InstalledApplicationIndex, OwnBundleIsTheOutermostAppFolderOfTheProgram) {
    const struct {
        const char* executable;
        std::optional<fs::path> bundle;
    } cases[] = {
        {"/Applications/Deruzev.app/Contents/MacOS/Deruzev", fs::path("/Applications/Deruzev.app")},
        {"/opt/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/x", fs::path("/opt/Outer.app")},
        {"/usr/bin/deruzev", std::nullopt},
        {"/opt/.app/bin/x", std::nullopt},
        {"/opt/Tool.app", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstalledApplicationIndex::bundleHolding(c.executable), c.bundle) << c.executable;
    }
}

TEST(InstalledApplicationIndex, ACallDuringAReadReturnsAtOnce) {
    duruzivoza::test::TemporaryFolder root;
    FakeDisk disk;
    disk.bundles = {bundleAt(root / "Applications/Foo.app")};
    InstalledApplicationIndex index({root / "Applications"}, disk.parts());
    disk.hold(true);
    bool firstDone = false;
    index.refreshIfChanged([&] { firstDone = true; });
    ASSERT_TRUE(test::runUntil([&] {
        std::lock_guard lock(disk.mutex);
        return disk.scanning;
    }));
    EXPECT_TRUE(index.isReading());

    bool secondDone = false;
    index.refreshIfChanged([&] { secondDone = true; });
    EXPECT_TRUE(secondDone);
    EXPECT_FALSE(firstDone);

    disk.hold(false);
    ASSERT_TRUE(test::runUntil([&] { return firstDone; }));
    EXPECT_EQ(disk.scanCount(), 1);
    EXPECT_EQ(index.applications().size(), 1u);
    EXPECT_FALSE(index.isReading());
}

TEST(InstalledApplicationIndex, SizesAreMeasuredOnlyWhenAskedAndOnlyForNewBundles) {
    duruzivoza::test::TemporaryFolder root;
    const fs::path system = root.folder("Applications");
    age(system);
    FakeDisk disk;
    disk.bundles = {bundleAt(system / "A.app"), bundleAt(system / "B.app")};
    InstalledApplicationIndex index({system}, disk.parts());

    refresh(index);
    EXPECT_TRUE(disk.measured.empty()) << "no screen asked for sizes yet";

    bool firstDone = false;
    bool secondDone = false;
    index.measureSizes([&] { firstDone = true; });
    EXPECT_TRUE(index.isMeasuringSizes());
    index.measureSizes([&] { secondDone = true; });
    EXPECT_TRUE(secondDone);
    ASSERT_TRUE(test::runUntil([&] { return firstDone; }));
    EXPECT_FALSE(index.isMeasuringSizes());
    EXPECT_EQ(disk.measured, (std::vector<std::string>{"A.app", "B.app"}));
    EXPECT_EQ(index.sizes().size(), 2u);

    // A later read measures only the new bundle before it finishes; a
    // removed bundle keeps its size.
    disk.bundles = {bundleAt(system / "B.app"), bundleAt(system / "C.app")};
    root.folder("Applications/C.app");
    refresh(index);
    EXPECT_EQ(disk.measured, (std::vector<std::string>{"A.app", "B.app", "C.app"}));
    EXPECT_EQ(index.sizes().size(), 3u);
    measure(index);
    EXPECT_EQ(disk.measured.size(), 3u);
}

TEST(InstalledApplicationIndex, LinuxApplicationsAreListedByTheirDesktopEntriesWithTheSizeOfWhatTheyOwn) {
    duruzivoza::test::TemporaryFolder folder;
    const auto home = folder.folder("home");
    const auto root = folder.folder("root");
    // A program that is there and runs: only such a program makes the folder
    // the application's, and one that is not would make the entry a broken launcher.
    const auto program = folder.write("home/.local/opt/Zed/bin/zed", std::string(20000, 'z'));
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    const auto zed = folder.write(
        "home/.local/share/applications/dev.zed.Zed.desktop",
        "[Desktop Entry]\nType=Application\nName=Zed\nExec=" + (home / ".local/opt/Zed/bin/zed").string() + "\n");
    const auto editor = folder.write("root/usr/share/applications/editor.desktop",
                                     "[Desktop Entry]\nType=Application\nName=Editor\nExec=/usr/bin/editor\n");
    folder.write("root/usr/share/applications/hidden.desktop",
                 "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\n");
    folder.write("root/var/lib/dpkg/status",
                 "Package: editor\nStatus: install ok installed\nInstalled-Size: 300\nVersion: 1\n");
    folder.write("root/var/lib/dpkg/info/editor.list", "/usr/share/applications/editor.desktop\n");
    const duruzivoza::XdgLocations locations(home, root, {});
    InstalledApplicationIndex index(InstalledApplicationIndex::linuxDirectories(locations),
                                    InstalledApplicationIndex::Parts::linuxApplications(
                                        locations, InstalledApplicationIndex::OwnApplication::live()));
    refresh(index);
    ASSERT_EQ(index.applications().size(), 2u);
    EXPECT_EQ(index.applications()[0].name, "Editor");
    EXPECT_EQ(index.applications()[0].url, editor);
    EXPECT_EQ(index.applications()[1].name, "Zed");
    EXPECT_EQ(index.applications()[1].bundleID, std::optional<std::string>("dev.zed.Zed"));
    measure(index);
    EXPECT_EQ(index.sizes().at(editor.string()), 300 * 1024);
    EXPECT_GE(index.sizes().at(zed.string()), 20000);

    // A new entry changes the folder's stamp and is read.
    folder.write("home/.local/share/applications/notes.desktop", "[Desktop Entry]\nType=Application\nName=Notes\n");
    refresh(index);
    EXPECT_EQ(index.applications().size(), 3u);
}

} // namespace
} // namespace deruzev

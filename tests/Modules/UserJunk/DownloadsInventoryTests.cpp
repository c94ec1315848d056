/*
 * Exercises two sources of cleanup information: the listing of a downloads folder, and the set of
 * disk images currently attached. The listing tests use real files in a temporary folder but take
 * the clock and the entry dates from a fixture, so ages come out exact. The image tests feed
 * property lists through a fake command runner, or lay out a small device tree on disk. For
 * attached images, an empty set and no value are different answers: the first means nothing is
 * attached, the second that it could not be found out.
 */
#include "Modules/UserJunk/AttachedDiskImages.h"
#include "Modules/UserJunk/DownloadsInventory.h"
#include "Modules/UserJunk/OtherPlatform/DiskImageTool.h"
#include "Services/Commands/CommandError.h"
#include "Support/Localization.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <map>

using namespace duruzivoza;
using namespace std::chrono_literals;
using duruzivoza::test::FakeCommandRunner;
using duruzivoza::test::LogCapture;
using duruzivoza::test::TemporaryFolder;
namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;
using Date = DownloadsInventory::Date;

namespace {

// A fixed present moment lets the tests place entries one second either side of an age limit.
const Date downloadsNow = Date(std::chrono::seconds(1'800'000'000));

// An inventory whose dates come from a table (entries not in it have none).
struct DownloadsFixture {
    // Must stay declared before downloads, whose initialiser uses it.
    TemporaryFolder folder;
    fs::path downloads = folder.folder("Downloads");
    std::map<std::string, DownloadsInventory::Dates> dates;

    // Writes a real one-byte file and records its dates under the bare name. For a folder, the
    // test has to create it and fill in dates itself.
    fs::path entry(const std::string& name, std::optional<Date> added, std::optional<Date> modified) {
        dates[name] = {added, modified};
        return folder.write("Downloads/" + name, "x");
    }

    // The date reader captures a copy of the table, so entries must be added before this call;
    // later changes do not reach an inventory already made.
    DownloadsInventory inventory() const {
        return DownloadsInventory(
            downloads, [] { return downloadsNow; },
            [table = dates](const fs::path& path) {
                auto found = table.find(path.filename().native());
                return found == table.end() ? DownloadsInventory::Dates{} : found->second;
            });
    }
};

// Consumes the tree: root is freed here, so a caller must not use or free it afterwards. The
// length is passed explicitly because binary property lists can contain zero bytes, and the buffer
// libplist allocated is released once copied.
std::string binaryPlist(plist_t root) {
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(root);
    return out;
}

// The image nodes become part of the tree that binaryPlist frees, so each node can be passed in
// only once.
std::string imagesPlist(const std::vector<plist_t>& images) {
    plist_t root = plist_new_dict();
    plist_t array = plist_new_array();
    for (auto image : images) {
        plist_array_append_item(array, image);
    }
    plist_dict_set_item(root, "images", array);
    plist_dict_set_item(root, "framework", plist_new_string("703"));
    return binaryPlist(root);
}

plist_t image(const std::string& path) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "image-path", plist_new_string(path.c_str()));
    plist_dict_set_item(dict, "writeable", plist_new_bool(0));
    return dict;
}

} // namespace

TEST(DownloadsInventory, InstallersByLastExtensionInFinderOrder) {
    DownloadsFixture f;
    // A folder that does not exist gives an empty list, even with no clock supplied.
    EXPECT_TRUE(DownloadsInventory(f.folder / "missing", nullptr).installers().empty());
    // Only the last extension decides, in any letter case: "Setup.DMG" counts, while
    // "file.dmg.download" and "setup.dmg.part" do not. "disk.img" is not taken as an installer,
    // and ".hidden.dmg" is left out for being hidden.
    for (const auto* name : {"Installer 10.dmg", "Setup.DMG", "installer 9.dmg", "Tool.PKG", "Suite.mpkg", "Xcode.xip",
                             "tool_1.0_amd64.deb", "tool-1.0.x86_64.rpm", "Alpha.pkg", "disk.img", "file.dmg.download",
                             "setup.dmg.part", "archive.zip", ".hidden.dmg"}) {
        f.folder.write(std::string("Downloads/") + name, "x");
    }
    // A folder with an installer extension is listed just like a file.
    f.folder.folder("Downloads/Bundle.pkg");
    Paths names;
    for (const auto& path : f.inventory().installers()) {
        EXPECT_EQ(path.parent_path(), f.downloads);
        names.push_back(path.filename());
    }
    // Letter case is ignored and digit runs compare as numbers, so 9 precedes 10. The three "tool"
    // names show underscore sorting before hyphen, and hyphen before full stop.
    EXPECT_EQ(names, (Paths{"Alpha.pkg", "Bundle.pkg", "installer 9.dmg", "Installer 10.dmg", "Setup.DMG", "Suite.mpkg",
                            "tool_1.0_amd64.deb", "tool-1.0.x86_64.rpm", "Tool.PKG", "Xcode.xip"}));
    EXPECT_TRUE(DownloadsInventory::isDiskImage("a/Setup.DMG"));
    EXPECT_FALSE(DownloadsInventory::isDiskImage("a/Setup.pkg"));
}

TEST(DownloadsInventory, StaleEntriesAtThirtyDaysOldestFirst) {
    DownloadsFixture f;
    const auto day = 86'400s;
    // Thirty days are 30 × 86,400 = 2,592,000 seconds. The limit is inclusive, so this entry is
    // stale and the next, one second younger, is not.
    f.entry("exactly", std::nullopt, downloadsNow - 2'592'000s);
    f.entry("one-second-short", std::nullopt, downloadsNow - 2'591'999s);
    // The added date takes precedence: 29 days is too recent, whatever the 300-day-old
    // modification date says.
    f.entry("added-wins", downloadsNow - 29 * day, downloadsNow - 300 * day);
    // Ages are cut down to whole days, so 59.9 is reported as 59. The cast turns the fractional
    // count of seconds into a whole one.
    f.entry("fifty-nine-point-nine", downloadsNow - std::chrono::duration_cast<std::chrono::seconds>(59.9 * day),
            std::nullopt);
    f.entry("future", std::nullopt, downloadsNow + 400 * day);
    f.entry("no-dates", std::nullopt, std::nullopt);
    f.entry("same-age-b", std::nullopt, downloadsNow - 40 * day);
    f.entry("same-age-a", std::nullopt, downloadsNow - 40 * day);
    // Partial downloads do appear among stale entries, although the installer list skips them.
    f.entry("unfinished.part", downloadsNow - 31 * day, std::nullopt);
    f.entry(".hidden", downloadsNow - 400 * day, std::nullopt);
    f.folder.folder("Downloads/Old.app");
    f.dates["Old.app"] = {downloadsNow - 100 * day, std::nullopt};

    const auto stale = f.inventory().staleEntries();
    std::vector<std::pair<std::string, std::int64_t>> got;
    for (const auto& entry : stale) {
        got.emplace_back(entry.url.filename().native(), entry.ageDays);
    }
    // Fatal on mismatch, because the checks below index the list. Left out are the entry one
    // second short, the 29-day one, the future one, the undated one and the hidden one.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], (std::pair<std::string, std::int64_t>{"Old.app", 100}));
    EXPECT_EQ(got[1], (std::pair<std::string, std::int64_t>{"fifty-nine-point-nine", 59}));
    // Equal ages keep the listing's order, whatever it was.
    EXPECT_EQ(got[2].second, 40);
    EXPECT_EQ(got[3].second, 40);
    EXPECT_EQ(got[4], (std::pair<std::string, std::int64_t>{"unfinished.part", 31}));
    EXPECT_EQ(got[5], (std::pair<std::string, std::int64_t>{"exactly", 30}));
    // "exactly" had only a modification date to go by, whereas "Old.app" had an added date.
    EXPECT_TRUE(stale[5].usedModificationDate);
    EXPECT_FALSE(stale[0].usedModificationDate);
}

TEST(DownloadsInventory, TheDefaultDateReaderHasOnlyTheModificationDate) {
    TemporaryFolder folder;
    const auto file = folder.write("f", "x");
    const auto dates = DownloadsInventory::resourceDates(file);
    EXPECT_EQ(dates.added, std::nullopt);
    EXPECT_TRUE(dates.modified.has_value());
    // A missing file yields no date instead of an error.
    EXPECT_EQ(DownloadsInventory::resourceDates(folder / "missing").modified, std::nullopt);
}

TEST(AttachedDiskImages, ReadsTheToolOutputExactly) {
    TemporaryFolder folder;
    const auto real = folder.write("real/Installer.dmg", "x");
    fs::create_directory_symlink(folder / "real", folder / "link");

    // Three elements give two paths. The first goes through a symbolic link and must come back as
    // the real file; the dictionary without a path is skipped; the last does not exist, yet is
    // still normalised from "/a/./b/../c.dmg" to "/a/c.dmg".
    FakeCommandRunner runner(CommandOutput{
        imagesPlist({image((folder / "link/Installer.dmg").native()), plist_new_dict(), image("/a/./b/../c.dmg")}),
        "",
        0,
        {}});
    LogCapture log;
    const auto paths = DiskImageTool::paths(runner);
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths, (AttachedDiskImages::Paths{real.native(), "/a/c.dmg"}));
    ASSERT_EQ(runner.runs().size(), 1u);
    EXPECT_EQ(runner.runs()[0].executable, fs::path("/usr/bin/hdiutil"));
    EXPECT_EQ(runner.runs()[0].arguments, (std::vector<std::string>{"info", "-plist"}));
    EXPECT_TRUE(log.entries("measurement").empty());

    // No images: an answer, and nothing to say about it.
    runner.output.standardOutput = imagesPlist({});
    EXPECT_EQ(DiskImageTool::paths(runner), AttachedDiskImages::Paths{});
    EXPECT_TRUE(log.entries("measurement").empty());
}

TEST(AttachedDiskImages, EveryFailureIsUnknownWithOneLogLine) {
    plist_t notArray = plist_new_dict();
    plist_dict_set_item(notArray, "images", plist_new_string("none"));
    // One good image beside a plain string: the whole answer is refused instead of returning
    // "/a.dmg" alone, since a partial list would pass for a complete one.
    plist_t mixed = plist_new_dict();
    plist_t array = plist_new_array();
    plist_array_append_item(array, image("/a.dmg"));
    plist_array_append_item(array, plist_new_string("/b.dmg"));
    plist_dict_set_item(mixed, "images", array);
    plist_t topArray = plist_new_array();
    plist_array_append_item(topArray, image("/a.dmg"));

    // The status 1 row carries a perfectly readable list, which shows that a failing exit status
    // overrides the output.
    const std::vector<std::pair<std::string, CommandOutput>> cases{
        {"garbage", {"not a property list", "", 0, {}}},
        {"empty dictionary", {binaryPlist(plist_new_dict()), "", 0, {}}},
        {"images not an array", {binaryPlist(notArray), "", 0, {}}},
        {"an element not a dictionary", {binaryPlist(mixed), "", 0, {}}},
        {"top level an array", {binaryPlist(topArray), "", 0, {}}},
        {"status 1", {imagesPlist({image("/a.dmg")}), "busy", 1, {}}},
    };
    for (const auto& [name, output] : cases) {
        SCOPED_TRACE(name);
        FakeCommandRunner runner(output);
        // A fresh capture for each case ties the single expected line to that case.
        LogCapture log;
        EXPECT_EQ(DiskImageTool::paths(runner), std::nullopt);
        const auto lines = log.entries("measurement");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message, "hdiutil info could not be read");
    }

    // Here the command never starts, so there is no output to parse, but the result is the same:
    // no value and one log line.
    FakeCommandRunner missing(CommandError::launchFailed("/usr/bin/hdiutil", "No such file or directory"));
    LogCapture log;
    EXPECT_EQ(DiskImageTool::paths(missing), std::nullopt);
    EXPECT_EQ(log.entries("measurement").size(), 1u);
}

TEST(AttachedDiskImages, LoopDevicesGiveTheirBackingFiles) {
    TemporaryFolder sys;
    const auto image = sys.write("images/disk.img", "x");
    fs::create_directory_symlink(sys / "images", sys / "via-link");
    // The path ends in a newline and runs through a link; the expected result has the newline
    // removed and the link resolved.
    sys.write("block/loop0/loop/backing_file", (sys / "via-link/disk.img").native() + "\n");
    sys.folder("block/loop1");                 // not bound: no "loop" folder
    sys.write("block/loop2/loop/offset", "0"); // bound, backing file gone
    // Has a backing file entry but is not named as a loop device, so it must be ignored.
    sys.write("block/sda/loop/backing_file", "/not/a/loop");
    EXPECT_EQ(AttachedDiskImages::loopBackingFiles(sys.path()), AttachedDiskImages::Paths{image.native()});

    // A device that cannot be read makes the answer unknown.
    sys.folder("block/loop3/loop/backing_file");
    LogCapture log;
    EXPECT_EQ(AttachedDiskImages::loopBackingFiles(sys.path()), std::nullopt);
    EXPECT_EQ(log.entries("measurement").size(), 1u);

    TemporaryFolder empty;
    // Without a block folder the answer is unknown; with an empty one it is a definite empty set.
    EXPECT_EQ(AttachedDiskImages::loopBackingFiles(empty.path()), std::nullopt);
    empty.folder("block");
    EXPECT_EQ(AttachedDiskImages::loopBackingFiles(empty.path()), AttachedDiskImages::Paths{});
}

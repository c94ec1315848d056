#include "Modules/LargeAndDuplicate/LargeAndDuplicateCleaner.h"
#include "Modules/LargeAndDuplicate/LargeFiles.h"
#include "Removal/RemovalPlanner.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "Support/UniqueRowIDs.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;
using Date = std::chrono::system_clock::time_point;

constexpr std::int64_t cleanerMinimum = 2000;
const Date now = Date(std::chrono::seconds(2000000000));
constexpr double year = 31536000;

class CleanerCloneProbe final : public CloneProbe {
public:
    std::map<fs::path, CloneIdentity> table;
    CloneLookup read(const fs::path& path) const override {
        auto found = table.find(path);
        return found == table.end() ? CloneLookup::unknown() : CloneLookup::identified(found->second);
    }
    bool volumeMayShareData(const fs::path&) const override { return !table.empty(); }
};

// Folders named "locked" cannot be opened.
class LockedReader final : public EntryReader {
public:
    int openDirectoryAt(int directory, const char* name) const override {
        if (fs::path(name).filename() == "Documents") {
            return -EACCES;
        }
        return EntryReader::openDirectoryAt(directory, name);
    }
};

struct Home {
    test::TemporaryFolder folder;
    std::map<fs::path, Date> ages;
    // Files whose age is their modification date.
    std::map<fs::path, Date> modifiedOnly;
    std::shared_ptr<CleanerCloneProbe> clones = std::make_shared<CleanerCloneProbe>();
    std::shared_ptr<const EntryReader> reader;
    bool personal = false;
    std::size_t rows = 20;
    std::int64_t minimum = cleanerMinimum;

    const fs::path& path() const { return folder.path(); }

    ScanResult scan(std::stop_token stop = {}) const {
        LargeAndDuplicateCleaner::Parts parts;
        parts.reader = reader;
        parts.clones = clones;
        parts.mountsNotEntered = std::unordered_set<std::string>{};
        parts.managedFolders = std::vector<fs::path>{};
        parts.digestThreads = 2;
        parts.age = [this](const fs::path& url) -> std::optional<FileAge> {
            if (auto modified = modifiedOnly.find(url); modified != modifiedOnly.end()) {
                return FileAge{modified->second, true};
            }
            auto found = ages.find(url);
            if (found == ages.end()) {
                return FileAge{now, true};
            }
            return FileAge{found->second, false};
        };
        LargeAndDuplicateCleaner cleaner(
            folder.path(), LargeFileThresholds{minimum, year, rows}, personal, [] { return now; }, parts);
        return cleaner.scan(stop);
    }
};

std::vector<std::string> ids(const ScanResult& result, std::string_view prefix = "") {
    std::vector<std::string> found;
    for (const auto& item : result.items) {
        if (item.id.starts_with(prefix)) {
            found.push_back(item.id);
        }
    }
    return found;
}

const CleanupItem* row(const ScanResult& result, std::string_view id) {
    for (const auto& item : result.items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

std::string slugOf(const fs::path& path) { return PathIdentity::slug(PathIdentity::canonical(path)); }

TEST(LargeAndDuplicateCleanerTests, AnEmptyHomeHasOnlyItsNotes) {
    Home home;
    home.folder.write("small", "tiny");
    EXPECT_EQ(ids(home.scan()),
              (std::vector<std::string>{"large.note.scope", "large.note.personal", "large.note.nothing"}));
    home.personal = true;
    EXPECT_EQ(ids(home.scan()), (std::vector<std::string>{"large.note.scope", "large.note.nothing"}));
}

TEST(LargeAndDuplicateCleanerTests, NotesStandInTheirOrderWhenTheirCasesOccur) {
    Home home;
    home.rows = 1;
    test::writeSized(home.folder, "big.bin", cleanerMinimum * 4, 'b');
    auto old = test::writeSized(home.folder, "old.bin", cleanerMinimum * 2, 'o');
    home.modifiedOnly[old] = now - std::chrono::hours(24 * 800);
    auto young = test::writeSized(home.folder, "young.bin", cleanerMinimum, 'y');
    home.ages[young] = now - std::chrono::hours(24);
    auto small = home.folder.write("small.txt", "s");
    fs::create_hard_link(small, home.path() / "small-again.txt");
    fs::create_symlink(small, home.path() / "link.txt");

    auto result = home.scan();
    EXPECT_EQ(ids(result),
              (std::vector<std::string>{"large.largest." + slugOf(home.path() / "big.bin"), "large.old." + slugOf(old),
                                        "large.note.scope", "large.note.unlisted", "large.note.personal",
                                        "large.note.criterion", "large.note.symlinks", "large.note.hardlinks"}));
    EXPECT_EQ(row(result, "large.note.scope")->title, L("large.note.scope.title", 4));
    EXPECT_EQ(row(result, "large.note.unlisted")->title, L("large.note.unlisted.title", 1));
    const auto* oldRow = row(result, "large.old." + slugOf(old));
    EXPECT_NE(oldRow->warning->find(L("large.old.warning", "800 days")), std::string::npos) << *oldRow->warning;
    EXPECT_EQ(oldRow->preconditions.size(), 1u);
}

TEST(LargeAndDuplicateCleanerTests, AStoppedScanReturnsWithoutOfferingAnything) {
    Home home;
    test::writeSized(home.folder, "a/one", cleanerMinimum, 'a');
    test::writeSized(home.folder, "b/two", cleanerMinimum, 'a');
    std::stop_source stop;
    stop.request_stop();
    auto result = home.scan(stop.get_token());
    EXPECT_TRUE(ids(result, "large.duplicate.").empty());
    EXPECT_TRUE(ids(result, "large.largest.").empty());
    EXPECT_TRUE(result.failures.empty());
}

TEST(LargeAndDuplicateCleanerTests, TwentySetsARemainderAndNoSetFileOfferedTwice) {
    Home home;
    for (int i = 0; i < 25; ++i) {
        const std::int64_t size = cleanerMinimum + 100 * i;
        test::writeSized(home.folder, "sets/" + std::to_string(i) + "/one", size, static_cast<char>('a' + i));
        test::writeSized(home.folder, "sets/" + std::to_string(i) + "/two", size, static_cast<char>('a' + i));
        home.ages[home.path() / ("sets/" + std::to_string(i) + "/one")] = now - std::chrono::hours(24 * 400);
    }
    auto result = home.scan();
    EXPECT_EQ(ids(result, "large.duplicate.").size(), 20u);
    EXPECT_TRUE(ids(result, "large.largest.").empty());
    EXPECT_TRUE(ids(result, "large.old.").empty());
    const auto* remainder = row(result, "large.duplicates.remainder");
    ASSERT_NE(remainder, nullptr);
    EXPECT_EQ(remainder->title, L("large.remainder.duplicates.title", 5));
    EXPECT_EQ(remainder->risk, RiskTier::info);
    // The largest set comes first; it removes its second copy only.
    const auto* first = row(result, "large.duplicate." + slugOf(home.path() / "sets/24/one"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->removalPaths, (std::vector<fs::path>{home.path() / "sets/24/two"}));
    EXPECT_EQ(first->preconditions.size(), 3u); // each copy unchanged, and the same bytes as the kept one
    EXPECT_EQ(first->risk, RiskTier::off);
    EXPECT_EQ(first->method.kind(), RemovalMethod::Kind::byPreference);
    EXPECT_FALSE(row(result, "large.note.nothing"));
}

TEST(LargeAndDuplicateCleanerTests, LargestThenOldAmongTheRestWithAStrictCutOff) {
    Home home;
    for (int i = 0; i < 30; ++i) {
        auto file = test::writeSized(home.folder, "f" + std::to_string(i), cleanerMinimum + 8192 * i,
                                     static_cast<char>('a' + i));
        home.ages[file] = now - std::chrono::seconds(static_cast<std::int64_t>(year) + 1);
    }
    // Exactly at the cut-off: not old.
    home.ages[home.path() / "f0"] = now - std::chrono::seconds(static_cast<std::int64_t>(year));
    auto result = home.scan();
    auto largest = ids(result, "large.largest.");
    ASSERT_EQ(largest.size(), 20u);
    EXPECT_EQ(largest.front(), "large.largest." + slugOf(home.path() / "f29"));
    auto old = ids(result, "large.old.");
    EXPECT_EQ(old.size(), 9u);
    EXPECT_EQ(old.front(), "large.old." + slugOf(home.path() / "f9"));
    EXPECT_EQ(std::count(old.begin(), old.end(), "large.old." + slugOf(home.path() / "f0")), 0);
    // The old rows' ages came from dates added: no criterion note.
    EXPECT_FALSE(row(result, "large.note.criterion"));
}

TEST(LargeAndDuplicateCleanerTests, StoresLockTheSetAndLongMemberListsAreCut) {
    Home home;
    test::writeSized(home.folder, "p/data.bin", cleanerMinimum, 's');
    test::writeSized(home.folder, "p/node_modules/x/data.bin", cleanerMinimum, 's');
    for (int i = 0; i < 8; ++i) {
        test::writeSized(home.folder, "many/" + std::to_string(i) + ".bin", cleanerMinimum * 2, 'm');
    }
    auto result = home.scan();
    const auto* stored = row(result, "large.duplicate." + slugOf(home.path() / "p/data.bin"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->risk, RiskTier::locked);
    EXPECT_NE(stored->warning->find(L("large.duplicate.store.warning", L("large.store.node_modules"))),
              std::string::npos);
    // A locked set follows the preference only into the Trash: the planner
    // never deletes it for good.
    EXPECT_EQ(stored->method, RemovalMethod::byPreference());
    auto ready = *stored;
    ready.preconditions.clear();
    EXPECT_EQ(RemovalPlanner::action(ready, RemovalPreference::permanent), PlannedAction::trash());

    const auto* many = row(result, "large.duplicate." + slugOf(home.path() / "many/0.bin"));
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->removalPaths.size(), 7u);
    EXPECT_EQ(many->preconditions.size(), 9u);
    EXPECT_NE(many->warning->find("5.bin\u2069 " + L("large.duplicate.members.more", 2)), std::string::npos);
    EXPECT_EQ(many->warning->find("6.bin"), std::string::npos);
}

TEST(LargeAndDuplicateCleanerTests, ACloneSetKeepsItsFirstAndCountsPrivateBytes) {
    Home home;
    auto a = test::writeSized(home.folder, "c/a", cleanerMinimum * 4, 'c');
    auto b = test::writeSized(home.folder, "c/b", cleanerMinimum * 4, 'c');
    auto c = test::writeSized(home.folder, "c/c", cleanerMinimum * 4, 'c');
    home.clones->table[a] = CloneIdentity{7, 5, 100};
    home.clones->table[b] = CloneIdentity{7, 5, 300};
    home.clones->table[c] = CloneIdentity{7, 5, 500};
    auto result = home.scan();
    const auto* set = row(result, "large.duplicate." + slugOf(a));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->title, L("large.clone.title", "a", 3));
    EXPECT_EQ(set->removalPaths, (std::vector<fs::path>{b, c}));
    EXPECT_EQ(set->reclaimableBytes, 800);
    EXPECT_NE(set->warning->find(L("large.clone.split.warning", 2)), std::string::npos);
}

TEST(LargeAndDuplicateCleanerTests, CollidingSlugsGetDistinctStableIds) {
    Home home;
    auto spaced = test::writeSized(home.folder, "a b.bin", cleanerMinimum + 10, 'x');
    auto dashed = test::writeSized(home.folder, "a-b.bin", cleanerMinimum, 'y');
    auto result = home.scan();
    auto largest = ids(result, "large.largest.");
    ASSERT_EQ(largest.size(), 2u);
    EXPECT_EQ(largest[0], "large.largest." + slugOf(spaced));
    EXPECT_EQ(largest[1], "large.largest." + slugOf(dashed) + UniqueRowIDs::suffix(PathIdentity::canonical(dashed)));
}

TEST(LargeAndDuplicateCleanerTests, AClosedPersonalFolderIsAPermissionRow) {
    Home home;
    home.personal = true;
    home.reader = std::make_shared<LockedReader>();
    home.folder.folder("Documents");
    test::writeSized(home.folder, "Music/song.flac", cleanerMinimum, 'q');
    auto result = home.scan();
    const auto* permission = row(result, "large.permission." + slugOf(home.path() / "Documents"));
    ASSERT_NE(permission, nullptr);
    EXPECT_EQ(permission->risk, RiskTier::info);
    ASSERT_FALSE(result.unreadablePaths.empty());
    EXPECT_EQ(result.unreadablePaths.front(), (UnreadablePath{home.path() / "Documents", std::nullopt, EACCES}));
    EXPECT_EQ(ids(result, "large.largest."),
              (std::vector<std::string>{"large.largest." + slugOf(home.path() / "Music/song.flac")}));
}

TEST(LargeAndDuplicateCleanerTests, SparseFilesAndPackagesAreShownNotOffered) {
    Home home;
    for (int i = 0; i < 3; ++i) {
        test::writeSized(home.folder, "vm" + std::to_string(i) + ".img", 1 << 22, 'v', false);
    }
    test::writeSized(home.folder, "Big.app/payload", cleanerMinimum * 3, 'p');
    home.folder.write("Small.app/empty");
    home.rows = 2;
    // Small.app weighs its folders' own blocks alone (a block each): below
    // the minimum, as a package of nothing should be.
    home.minimum = cleanerMinimum * 3;
    auto result = home.scan();
    EXPECT_EQ(ids(result, "large.sparse.").size(), 2u);
    const auto* sparseNote = row(result, "large.note.sparse");
    ASSERT_NE(sparseNote, nullptr);
    EXPECT_EQ(sparseNote->title, L("large.note.sparse.title", 3));
    EXPECT_EQ(ids(result, "large.package."),
              (std::vector<std::string>{"large.package." + slugOf(home.path() / "Big.app")}));
    const auto* packagesNote = row(result, "large.note.packages");
    ASSERT_NE(packagesNote, nullptr);
    EXPECT_EQ(packagesNote->title, L("large.note.packages.title", 2));
    EXPECT_TRUE(ids(result, "large.largest.").empty());
    EXPECT_TRUE(row(result, "large.note.nothing"));
}

} // namespace
} // namespace duruzivoza

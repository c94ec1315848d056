#include "Live/Live.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Model/PreconditionEvaluator.h"
#include "Modules/Cache/CacheFixture.h"
#include "Modules/Cache/CacheGroup.h"
#include "Modules/Cache/NewestModification.h"
#include "Modules/Cache/OtherPlatform/LibraryCachesListing.h"
#include "Removal/RemovalPlanner.h"
#include "Removal/RemovalRunner.h"
#include "Support/DurationText.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "TestSupport/AsNobody.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace duruzivoza;
using namespace std::chrono_literals;
using duruzivoza::test::CacheFixture;
namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

namespace {

CacheCleaner::Claims claimsOf(const Paths& owned) {
    CacheCleaner::Claims claims;
    for (const auto& path : owned) {
        claims.offered.insert(PathIdentity::canonical(path));
        claims.owned.push_back(PathIdentity::canonical(path));
    }
    return claims;
}

// A Unix socket bound at `path`; the descriptor stays open for the test.
int boundSocket(const fs::path& path) {
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    EXPECT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
    return descriptor;
}

} // namespace

TEST(CacheListings, XdgCacheLeavesOutClaimedAndOwnFoldersAndWhatHoldsThem) {
    CacheFixture f;
    auto cache = f.folder.folder("home/.cache");
    f.folder.write("home/.cache/ordinary/file", "x");
    f.folder.write("home/.cache/.hidden-ordinary", "x");
    f.folder.folder("home/.cache/huggingface");
    f.folder.folder("home/.cache/deruzev");
    f.folder.folder("home/.cache/state/deruzev");
    auto cleaner = f.cleaner();
    auto row = cleaner.xdgCacheLocation(claimsOf({cache / "huggingface", cache / "deruzev", cache / "state/deruzev"}));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->id, "cache.package.xdg-cache");
    EXPECT_EQ(row->groupID, CacheGroup::packageManagers);
    EXPECT_EQ(row->risk, RiskTier::off);
    EXPECT_EQ(row->warning, L("cache.xdg.excluded.warning"));
    EXPECT_EQ(row->removalPaths, (Paths{cache / ".hidden-ordinary", cache / "ordinary"}));
    EXPECT_EQ(row->url, cache);

    // Nothing unclaimed, an empty folder, no folder: no row.
    EXPECT_FALSE(cleaner
                     .xdgCacheLocation(claimsOf({cache / "ordinary", cache / ".hidden-ordinary", cache / "huggingface",
                                                 cache / "deruzev", cache / "state"}))
                     .has_value());
    fs::remove_all(cache);
    EXPECT_FALSE(cleaner.xdgCacheLocation({}).has_value());
    fs::create_directory(cache);
    EXPECT_FALSE(cleaner.xdgCacheLocation({}).has_value());
    f.folder.write("home/.cache/only", "x");
    auto plain = cleaner.xdgCacheLocation({});
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->warning.has_value());
}

TEST(CacheListings, LibraryCachesChildren) {
    CacheFixture f;
    auto caches = f.folder.folder("home/Library/Caches");
    for (const char* name : {".hidden", "com.apple.cloudkit.x", "CloudKit", "icloudmailagent", "SiriTTS",
                             "com.example.app", "com.apple.Music", "claimed"}) {
        fs::create_directory(caches / name);
    }
    const auto claims = claimsOf({caches / "claimed"});
    auto rows = LibraryCachesListing(caches).rows([&](const fs::path& entry) { return claims.excludes(entry); });
    std::map<std::string, CleanupLocation> byTitle;
    for (const auto& row : rows) {
        byTitle.emplace(row.url->filename().native(), row);
    }
    EXPECT_FALSE(byTitle.contains(".hidden"));
    EXPECT_FALSE(byTitle.contains("claimed"));
    EXPECT_EQ(byTitle.at("com.apple.cloudkit.x").warning, L("cache.child.cloud.warning"));
    EXPECT_EQ(byTitle.at("CloudKit").warning, L("cache.child.cloud.warning"));
    EXPECT_EQ(byTitle.at("SiriTTS").warning, L("cache.child.refetched.warning"));
    const auto& app = byTitle.at("com.example.app");
    EXPECT_EQ(app.warning, L("cache.child.unknown.warning"));
    EXPECT_EQ(app.id, "cache.caches.com-example-app");
    EXPECT_EQ(app.title, "com.example.app");
    EXPECT_EQ(app.risk, RiskTier::off);
    EXPECT_EQ(app.evidence, EvidenceLevel::strong);
    const auto& media = byTitle.at("com.apple.Music");
    EXPECT_EQ(media.risk, RiskTier::info);
    EXPECT_EQ(media.sizing, LocationSizing::notSized());
    EXPECT_EQ(media.method.kind(), RemovalMethod::Kind::notRemovable);
    // Name order, by code point.
    EXPECT_EQ(rows.front().url->filename(), "CloudKit");
}

TEST(CacheListings, VersionedFamilies) {
    CacheFixture f;
    auto family = f.folder.folder("home/Library/Caches/ms-playwright");
    for (const char* name : {"engine-1100", "engine-1117", "viewer-1470", ".links"}) {
        fs::create_directory(family / name);
    }
    auto rows = LibraryCachesListing::versionedLocations(family);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "cache.caches.ms-playwright");
    EXPECT_EQ(rows[0].warning, L("cache.child.refetched.warning"));
    EXPECT_EQ(rows[0].removalPaths, (Paths{family / ".links", family / "engine-1117", family / "viewer-1470"}));
    EXPECT_EQ(rows[1].id, "cache.caches.ms-playwright.superseded");
    EXPECT_FALSE(rows[1].url.has_value());
    EXPECT_EQ(rows[1].removalPaths, (Paths{family / "engine-1100"}));
    EXPECT_EQ(rows[1].title, L("cache.child.superseded.title", "ms-playwright"));

    fs::remove_all(family / "engine-1100");
    fs::remove_all(family / "viewer-1470");
    rows = LibraryCachesListing::versionedLocations(family);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].removalPaths.empty());
}

TEST(CacheListings, PlainNamesAndVersions) {
    CacheFixture f;
    auto family = f.folder.folder("home/Library/Caches/ms-playwright-x");
    for (const char* name : {"engine", "engine-", "-12", "engine-beta", "a-b-7", "a-b-3", "big-99999999999999999999",
                             "plus-+5", "plus-4", "same-2", "same-02"}) {
        fs::create_directory(family / name);
    }
    auto rows = LibraryCachesListing::versionedLocations(family);
    ASSERT_EQ(rows.size(), 2u);
    // Superseded: a-b-3 (a-b-7 is newer), plus-4 (+5 is newer), and of two
    // equal versions the later in name order.
    EXPECT_EQ(rows[1].removalPaths, (Paths{family / "a-b-3", family / "plus-4", family / "same-2"}));
    EXPECT_EQ(rows[0].removalPaths,
              (Paths{family / "-12", family / "a-b-7", family / "big-99999999999999999999", family / "engine",
                     family / "engine-", family / "engine-beta", family / "plus-+5", family / "same-02"}));
}

TEST(CacheListings, TemporaryAgesAgainstTheThresholds) {
    CacheFixture f;
    struct Case {
        const char* name;
        std::chrono::seconds ago;
    };
    const Case cases[] = {
        {"half-hour", 30min},
        {"three-days", 72h},
        {"eight-days", 192h},
        {"future", -1h},
    };
    for (const auto& c : cases) {
        f.date(f.folder.write(std::string("tmp/") + c.name, "x"), f.now - c.ago);
    }
    auto rows = f.cleaner().temporaryLocations({});
    ASSERT_EQ(rows.size(), 2u);
    const auto& stale = rows[0];
    const auto& active = rows[1];
    const std::string key = PathIdentity::slug(PathIdentity::canonical(f.temporary));
    EXPECT_EQ(stale.id, "cache.temp.stale." + key);
    EXPECT_EQ(active.id, "cache.temp.active." + key);
    EXPECT_EQ(stale.removalPaths, (Paths{f.temporary / "eight-days"}));
    EXPECT_EQ(active.removalPaths, (Paths{f.temporary / "future", f.temporary / "half-hour"}));
    EXPECT_EQ(stale.risk, RiskTier::off);
    EXPECT_EQ(stale.title, L("cache.temp.stale.title", "tmp", DurationText::days(604800), std::int64_t{1}));
    ASSERT_EQ(stale.preconditions.size(), 1u);
    EXPECT_TRUE(stale.preconditions[0].isSatisfied);
    EXPECT_EQ(stale.preconditions[0].check, PreconditionCheck::untouchedFor(604800));
    EXPECT_EQ(active.risk, RiskTier::locked);
    EXPECT_EQ(active.sizing, LocationSizing::notSized());
    ASSERT_EQ(active.preconditions.size(), 1u);
    EXPECT_FALSE(active.preconditions[0].isSatisfied);
    EXPECT_EQ(active.preconditions[0].check, PreconditionCheck::untouchedFor(3600));

    // The active row is locked and its unmet precondition blocks it in a plan.
    CleanupItem item(active);
    item.path = active.url;
    auto plan = RemovalPlanner::plan({item}, {item.id}, f.home, std::nullopt, f.now);
    ASSERT_EQ(plan.entries.size(), 1u);
    EXPECT_FALSE(plan.entries[0].isExecutable());

    // With no active age only future dates are active.
    f.thresholds = TemporaryThresholds(604800, -5);
    rows = f.cleaner().temporaryLocations({});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].removalPaths, (Paths{f.temporary / "future"}));
}

TEST(CacheListings, AFolderAgesByTheNewestDateInsideIt) {
    CacheFixture f;
    auto build = f.folder.folder("tmp/build");
    auto deep = f.folder.write("tmp/build/a/b/object.o", "o");
    f.date(deep, f.now - 10min);
    for (auto path : {build / "a/b", build / "a", build}) {
        f.date(path, f.now - 192h);
    }
    auto old = f.folder.folder("tmp/old");
    f.date(f.folder.write("tmp/old/x/y", "y"), f.now - 200h);
    f.date(old / "x", f.now - 200h);
    f.date(old, f.now - 200h);
    auto rows = f.cleaner().temporaryLocations({});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].removalPaths, (Paths{old}));
    EXPECT_EQ(rows[1].removalPaths, (Paths{build}));

    // Beyond the entry limit a folder is neither stale nor active.
    auto reading = NewestModification::of(old, f.now - 1h, {}, 1);
    EXPECT_FALSE(reading.isComplete);
    EXPECT_EQ(NewestModification::date(old, f.now - 1h), f.now - 200h);
}

TEST(CacheListings, TemporaryEntriesOfOthersAndOfLivePrograms) {
    CacheFixture f;
    const auto old = f.now - 192h;
    auto mine = f.folder.write("tmp/mine", "m");
    auto theirs = f.folder.write("tmp/theirs", "t");
    ASSERT_EQ(::lchown(theirs.c_str(), 65534, 65534), 0);
    auto fifo = f.temporary / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int socket = boundSocket(f.temporary / "sock");
    auto agent = f.folder.folder("tmp/ssh-agent");
    int agentSocket = boundSocket(agent / "agent.1");
    auto trash = f.folder.folder("tmp/.Trash-" + std::to_string(::getuid()));
    auto scratch = f.folder.folder("tmp/claude-" + std::to_string(::getuid()));
    for (const auto& path : {mine, theirs, fifo, f.temporary / "sock", agent / "agent.1", agent, trash, scratch}) {
        f.date(path, old);
    }
    f.claimed = {scratch};
    auto cleaner = f.cleaner();
    CacheCleaner::Claims claims = claimsOf(f.claimed);
    auto rows = cleaner.temporaryLocations(claims);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].removalPaths, (Paths{mine}));
    ::close(socket);
    ::close(agentSocket);
}

TEST(CacheListings, TwoSpellingsOfOneTemporaryFolderGiveOneRow) {
    CacheFixture f;
    auto link = f.folder / "tmp-link";
    fs::create_directory_symlink(f.temporary, link);
    f.date(f.folder.write("tmp/old", "o"), f.now - 192h);
    f.temporaryDirectories = {f.temporary, link};
    auto rows = f.cleaner().temporaryLocations({});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, f.temporary);
}

TEST(CacheListings, AFileWrittenAfterTheScanMakesTheRunnerSkipTheEntry) {
    CacheFixture f;
    auto entry = f.folder.folder("tmp/work");
    auto inner = f.folder.write("tmp/work/deep/file", "x");
    auto other = f.folder.write("tmp/other", "y");
    for (const auto& path : {inner, entry / "deep", entry, other}) {
        f.date(path, f.now - 192h);
    }
    auto rows = f.cleaner().temporaryLocations({});
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].removalPaths, (Paths{other, entry}));
    std::vector<ScanIdentity> seen;
    for (const auto& path : rows[0].removalPaths) {
        seen.push_back(*ScanIdentityProbe::examine(path));
    }

    // After the scan, something writes deep inside the entry.
    f.folder.write("tmp/work/deep/new", "fresh");
    f.date(entry / "deep", f.now - 192h);

    CleanupItem item(rows[0]);
    item.path = rows[0].url;
    item.scanIdentities = seen;
    auto plan = RemovalPlanner::plan({item}, {item.id}, f.home, RemovalPreference::permanent, f.now);
    VolumeProbe volumes;
    volumes.volumeURL = [&](const fs::path&) -> std::optional<fs::path> { return f.home; };
    volumes.volumeName = [](const fs::path&) -> std::optional<std::string> { return "home"; };
    volumes.availableBytes = [](const fs::path&) -> std::int64_t { return 0; };
    RemovalRunner runner(
        std::make_shared<RemovalLog>(f.folder / "log", DayFormatter::shared(), systemClock()),
        [] { return std::chrono::system_clock::now(); }, volumes, nullptr, Live::trashRoute(),
        Live::removalRunnerParts());
    auto result = runner.run(plan);
    ASSERT_EQ(result.items.size(), 1u);
    ASSERT_EQ(result.items[0].attempts.size(), 2u);
    EXPECT_EQ(result.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_EQ(result.items[0].attempts[1].outcome.kind(), RemovalOutcome::Kind::skipped);
    EXPECT_FALSE(fs::exists(other));
    EXPECT_TRUE(fs::exists(entry / "deep/new"));
}

TEST(NewestModification, ReadsTheNewestDateAndFailsClosed) {
    CacheFixture f;
    auto tree = f.folder.folder("tmp/tree");
    auto file = f.folder.write("tmp/tree/a/file", "x");
    f.date(file, f.now - 5h);
    f.date(tree / "a", f.now - 10h);
    f.date(tree, f.now - 10h);
    EXPECT_EQ(NewestModification::date(tree, f.now - 1h), f.now - 5h);
    // A date later than the limit ends the walk and is the answer.
    EXPECT_EQ(NewestModification::date(tree, f.now - 6h), f.now - 5h);
    EXPECT_EQ(NewestModification::date(f.temporary / "missing", f.now), std::nullopt);
    // A link counts with its own date, and what it points to is not read.
    auto link = tree / "link";
    fs::create_symlink(f.folder.write("tmp/elsewhere", "e"), link);
    f.date(link, f.now - 7h);
    f.date(tree, f.now - 10h);
    EXPECT_EQ(NewestModification::date(tree, f.now - 1h), f.now - 5h);
    // A FIFO inside: some program talks through it; no date to go by.
    ASSERT_EQ(::mkfifo((tree / "a/pipe").c_str(), 0600), 0);
    f.date(tree / "a/pipe", f.now - 20h);
    f.date(tree / "a", f.now - 10h);
    EXPECT_EQ(NewestModification::date(tree, f.now - 1h), std::nullopt);

    // The evaluator asks the newest-date reader, with the age as its limit.
    PreconditionReaders readers;
    std::optional<PreconditionCheck::Date> askedLimit;
    readers.now = [&] { return f.now; };
    readers.newestModificationDate = [&](const fs::path&, PreconditionCheck::Date recentAfter) {
        askedLimit = recentAfter;
        return std::optional<PreconditionCheck::Date>(f.now - 2h);
    };
    PreconditionEvaluator evaluator(readers);
    EXPECT_TRUE(evaluator.holds({"quiet", true, PreconditionCheck::untouchedFor(3600)}, tree));
    EXPECT_EQ(askedLimit, f.now - 1h);
    EXPECT_FALSE(evaluator.holds({"quiet", true, PreconditionCheck::untouchedFor(3 * 3600)}, tree));
}

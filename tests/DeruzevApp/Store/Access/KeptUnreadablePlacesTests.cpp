#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Store/Access/KeptUnreadablePlaces.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Settings/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <cerrno>
#include <memory>

using namespace deruzev;
using deruzev::test::runUntil;
using duruzivoza::AccessObstacle;
using duruzivoza::UnreadablePath;
using duruzivoza::test::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

// The user's own folder with mode 000 (the probe's seam: the tests run as
// root, whom no mode keeps out), and one that is gone.
struct ClosedHome {
    fs::path closed = "/home/user/Documents/private";
    std::shared_ptr<std::atomic<bool>> opened = std::make_shared<std::atomic<bool>>(false);

    CleanerStore::Parts parts(UserDefaults& defaults) const {
        auto parts = test::quietParts([] { return CleanerStore::CleanerList{}; });
        parts.defaults = &defaults;
        parts.accessProbe.emplace();
        parts.accessProbe->currentUserID = 1000;
        parts.accessProbe->fileSystem = duruzivoza::AccessFileSystem{
            [closed = closed](const fs::path& path) -> duruzivoza::AccessInspection {
                if (path == closed) {
                    return duruzivoza::AccessFacts{1000, 0, 0, true};
                }
                return duruzivoza::AccessFailure{ENOENT};
            },
            [closed = closed, opened = opened](const fs::path& path, bool) -> std::optional<std::int32_t> {
                if (path == closed && !opened->load()) {
                    return EACCES;
                }
                return std::nullopt;
            }};
        return parts;
    }
};

} // namespace

TEST(KeptUnreadablePlaces, NewUserAccessPageKeepsWhatTheMapCouldNotReadAcrossARestart) {
    TemporaryFolder folder;
    ClosedHome home;
    const UnreadablePath place{home.closed, fs::path("/home/user"), EACCES};
    const auto walkedAt = std::chrono::system_clock::now();
    {
        UserDefaults defaults(folder.path());
        CleanerStore store(home.parts(defaults));
        bool landed = false;
        store.scan().noteUnreadablePlaces({place, {"/home/user/gone", fs::path("/home/user"), EACCES}},
                                          [&] { landed = true; });
        ASSERT_TRUE(runUntil([&] { return landed; }));
        // The place that is gone is not kept; the closed one is.
        ASSERT_EQ(store.scan().keptUnreadablePlaces().places().size(), 1u);
        EXPECT_EQ(store.scan().keptUnreadablePlaces().places().front().path, place);
    }

    // A restart: before any scan or walk the page lists the place, under the
    // owner-or-permissions heading, with when the walk found it.
    {
        UserDefaults defaults(folder.path());
        CleanerStore store(home.parts(defaults));
        ASSERT_TRUE(runUntil([&] { return !store.scan().accessReport().obstacles.empty(); }));
        EXPECT_FALSE(store.scan().hasScanned());
        const auto& report = store.scan().accessReport();
        ASSERT_EQ(report.obstacles.size(), 1u);
        EXPECT_EQ(report.obstacles.front().url, home.closed);
        EXPECT_EQ(report.obstacles.front().root, fs::path("/home/user"));
        EXPECT_EQ(report.obstacles.front().kind, AccessObstacle::Kind::ownership);
        EXPECT_EQ(report.unreadableFileCount, 1);
        const auto found = store.scan().keptUnreadablePlaces().foundAt(home.closed);
        ASSERT_TRUE(found);
        EXPECT_LE(std::chrono::abs(*found - walkedAt), std::chrono::seconds(60));

        // A full scan whose modules met nothing closed keeps the place listed.
        ASSERT_TRUE(test::scanToEnd(store));
        ASSERT_EQ(store.scan().accessReport().obstacles.size(), 1u);
        EXPECT_EQ(store.scan().accessReport().obstacles.front().url, home.closed);
        EXPECT_EQ(store.scan().accessReport().unreadableFileCount, 1);

        // Opened meanwhile: the next scan's look drops it, here and in the
        // settings.
        home.opened->store(true);
        ASSERT_TRUE(test::scanToEnd(store));
        EXPECT_TRUE(store.scan().accessReport().obstacles.empty());
        EXPECT_TRUE(store.scan().keptUnreadablePlaces().empty());
        EXPECT_FALSE(defaults.contains(KeptUnreadablePlaces::key));
    }
}

TEST(KeptUnreadablePlaces, NewUserRestartDropsAPlaceThatIsReadableOrGoneWhenLookedAt) {
    TemporaryFolder folder;
    ClosedHome home;
    home.opened->store(true);
    {
        UserDefaults defaults(folder.path());
        KeptUnreadablePlaces kept;
        kept.note({{home.closed, fs::path("/home/user"), EACCES}, {"/home/user/gone", std::nullopt, std::nullopt}},
                  std::chrono::system_clock::now());
        kept.save(defaults);
    }
    UserDefaults defaults(folder.path());
    ASSERT_TRUE(defaults.contains(KeptUnreadablePlaces::key));
    CleanerStore store(home.parts(defaults));
    ASSERT_TRUE(runUntil([&] { return store.scan().keptUnreadablePlaces().empty(); }));
    EXPECT_TRUE(store.scan().accessReport().obstacles.empty());
    EXPECT_FALSE(defaults.contains(KeptUnreadablePlaces::key));
}

TEST(KeptUnreadablePlaces, NewUserStoredEntriesReadBackAndOddOnesArePassedOver) {
    TemporaryFolder folder;
    UserDefaults defaults(folder.path());
    const auto moment = std::chrono::system_clock::time_point(std::chrono::seconds(1'797'000'000));
    KeptUnreadablePlaces written;
    written.note({{"/home/user/a", fs::path("/home/user"), EACCES}, {"/home/user/b", std::nullopt, std::nullopt}},
                 moment);
    written.save(defaults);
    EXPECT_EQ(KeptUnreadablePlaces::load(defaults), written);

    // Entries that are not such a place are passed over; the rest stay.
    auto list = defaults.object(KeptUnreadablePlaces::key)->toList();
    list.push_back(QStringLiteral("not a map"));
    list.push_back(
        QVariantMap{{QStringLiteral("path"), QStringLiteral("relative/path")}, {QStringLiteral("foundAt"), 1.0}});
    list.push_back(QVariantMap{{QStringLiteral("path"), QStringLiteral("/home/user/c")}});
    list.push_back(
        QVariantMap{{QStringLiteral("path"), QStringLiteral("/home/user/d")}, {QStringLiteral("foundAt"), 1e300}});
    defaults.set(KeptUnreadablePlaces::key, list);
    EXPECT_EQ(KeptUnreadablePlaces::load(defaults), written);
    defaults.set(KeptUnreadablePlaces::key, QStringLiteral("a text"));
    EXPECT_TRUE(KeptUnreadablePlaces::load(defaults).empty());
}

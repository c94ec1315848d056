#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Access/PermissionList.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

using namespace deruzev;
using duruzivoza::FullDiskAccessStatus;
using duruzivoza::test::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

struct QuietStore final : PermissionRescanTarget {
    std::vector<std::string>* calls;
    explicit QuietStore(std::vector<std::string>* noted) : calls(noted) {}
    bool hasScanned() const override { return true; }
    void waitForScanToFinish(std::function<void()> done) override {
        calls->push_back("wait");
        done();
    }
    void refresh(std::function<void()> done) override {
        calls->push_back("refresh");
        if (done) {
            done();
        }
    }
    bool isCleanupRunning() const override { return false; }
    void afterCleanup(std::function<void()> then) override { then(); }
};

struct ListFixture {
    TemporaryFolder folder;
    UserDefaults defaults{folder.path()};
    Preferences preferences{defaults};
    std::vector<std::string> calls;
    FullDiskAccessStatus fullDiskAccess = FullDiskAccessStatus::notGranted;
    std::vector<std::function<void()>> jobs;
    std::function<void()> activate;
    int settingsOpened = 0;

    std::unique_ptr<PermissionList> make(std::set<OnboardingPermission> lacking, QString hint) {
        PermissionListModel::Parts parts;
        parts.home = "/home/alice";
        parts.fileSystem.inspect = [](const fs::path&) { return duruzivoza::AccessInspection{}; };
        parts.fileSystem.read = [](const fs::path&, bool) -> std::optional<std::int32_t> { return EACCES; };
        parts.readers.fullDiskAccess = [this] { return fullDiskAccess; };
        parts.readers.personalFolders = [] { return duruzivoza::PersonalFolderAccess("/home/alice", [](auto&) {}); };
        parts.readers.openFullDiskAccessSettings = [this] {
            ++settingsOpened;
            return false;
        };
        parts.readers.lacking = std::move(lacking);
        parts.background = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        auto store = std::make_unique<QuietStore>(&calls);
        auto* model = new PermissionListModel(preferences, *store, std::move(parts));
        return std::make_unique<PermissionList>(std::move(store), model, hint,
                                                [this](QObject*, std::function<void()> then) { activate = then; });
    }
};

} // namespace

TEST(PermissionListView,
     ComingOnScreenReadsTheListWithTheHeaderOnceAboveTheFoldersAndADividerAboveEveryRowButTheFirst) {
    ListFixture fixture;
    auto list = fixture.make({}, QStringLiteral("Either choice is fine."));
    auto& rows = list->rows();
    EXPECT_TRUE(list->model().entries().empty());
    list->resize(560, 600);
    list->show();
    ASSERT_EQ(list->model().entries().size(), 7U);
    EXPECT_TRUE(fixture.calls.empty());

    const QRectF header = rows.headerRect();
    ASSERT_FALSE(header.isEmpty());
    EXPECT_GT(header.top(), rows.rowRect(0).bottom());
    EXPECT_LT(header.bottom(), rows.rowRect(1).top());
    const auto dividers = rows.dividerTops();
    ASSERT_EQ(dividers.size(), 6U);
    EXPECT_LT(dividers[0], header.top());
    for (std::size_t index = 1; index < dividers.size(); ++index) {
        EXPECT_LT(dividers[index], rows.rowRect(index + 1).top());
        EXPECT_GT(dividers[index], rows.rowRect(index).bottom() - 1);
    }
    // Not granted: the settings button and the hint; the folders (off) offer the grant.
    EXPECT_TRUE(rows.showsHint(0));
    EXPECT_FALSE(rows.buttonRect(0).isEmpty());
    for (std::size_t index = 1; index < 7; ++index) {
        EXPECT_FALSE(rows.showsHint(index));
        EXPECT_FALSE(rows.buttonRect(index).isEmpty());
    }
    QTest::mouseClick(&rows, Qt::LeftButton, {}, rows.buttonRect(0).center().toPoint());
    EXPECT_EQ(fixture.settingsOpened, 1);

    // Back from the settings with the grant: read again, hint and button gone, a rescan follows.
    fixture.fullDiskAccess = FullDiskAccessStatus::granted;
    ASSERT_TRUE(fixture.activate);
    fixture.activate();
    EXPECT_FALSE(rows.showsHint(0));
    EXPECT_TRUE(rows.buttonRect(0).isEmpty());
    EXPECT_EQ(fixture.calls, (std::vector<std::string>{"wait", "refresh"}));
}

TEST(PermissionListView, ThisPlatformListsNoFullDiskAccessRowAndFoldersGrantFromHere) {
    ListFixture fixture;
    fixture.fullDiskAccess = FullDiskAccessStatus::undetermined;
    auto list = fixture.make({OnboardingPermission::fullDiskAccess}, QStringLiteral("Either choice is fine."));
    auto& rows = list->rows();
    list->resize(560, 600);
    list->show();
    // A user here has never met that permission: the folders alone.
    ASSERT_EQ(list->model().entries().size(), 6U);
    for (const auto& entry : list->model().entries()) {
        EXPECT_NE(entry.id(), "full-disk-access");
    }
    EXPECT_FALSE(rows.showsHint(0));

    // The keyboard reaches the first grant button; pressing it asks once.
    rows.setFocus();
    QTest::keyClick(&rows, Qt::Key_Down);
    ASSERT_EQ(rows.focusedEntry(), std::optional<std::size_t>(0));
    QTest::keyClick(&rows, Qt::Key_Return);
    EXPECT_TRUE(list->model().isGranting());
    EXPECT_TRUE(fixture.preferences.scansProtectedFolders());
    QTest::mouseClick(&rows, Qt::LeftButton, {}, rows.buttonRect(1).center().toPoint());
    EXPECT_EQ(fixture.jobs.size(), 1U);
    // The folders read refused now: their word only, as this system has no pane to open.
    EXPECT_TRUE(rows.buttonRect(0).isEmpty());
    for (auto& job : fixture.jobs) {
        job();
    }
    ASSERT_TRUE(test::runUntil([&] { return !list->model().isGranting(); }));
    EXPECT_EQ(fixture.calls, (std::vector<std::string>{"wait", "refresh"}));
}

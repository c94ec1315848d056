#include "AppComposition.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Access/AccessObstacleList.h"
#include "Interface/Access/AccessSectionView.h"
#include "Interface/Access/PermissionList.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Window/DetailScreens.h"
#include "Store/Access/KeptUnreadablePlaces.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/WindowState.h"
#include "Store/Text/RelativeAge.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <cerrno>

using namespace deruzev;
using duruzivoza::AccessObstacle;
using duruzivoza::AccessReport;
using duruzivoza::CodeSignatureStatus;
using duruzivoza::FullDiskAccessStatus;
using duruzivoza::L;
using duruzivoza::test::TemporaryFolder;
using ObstacleKind = AccessObstacle::Kind;
namespace fs = std::filesystem;

namespace {

struct SectionReveal final : FileReveal {
    std::vector<fs::path> folders;
    void reveal(const fs::path&) override {}
    void showFolder(const fs::path& folder) override { folders.push_back(folder); }
};

AccessObstacle sectionObstacle(fs::path url, ObstacleKind kind, std::optional<std::int32_t> error = std::nullopt) {
    return AccessObstacle{std::move(url), std::nullopt, kind, error};
}

struct SectionFixture {
    TemporaryFolder folder;
    UserDefaults defaults{folder.path()};
    WindowState windowState{defaults};
    CleanerStore store{test::quietParts([] { return CleanerStore::CleanerList{}; })};
    std::shared_ptr<SectionReveal> reveal = std::make_shared<SectionReveal>();
    int settingsOpened = 0;
    std::unique_ptr<AccessSectionView> view;

    AccessSectionView& open() {
        AccessSectionView::Parts parts{"/home/alice", reveal, [this] { ++settingsOpened; },
                                       [] { return new QLabel(QStringLiteral("quit hint")); }};
        view = std::make_unique<AccessSectionView>(store, windowState, new QLabel(QStringLiteral("permissions")),
                                                   std::move(parts));
        view->resize(720, 900);
        view->show();
        return *view;
    }

    void scanned(AccessReport report) {
        store.scan().setAccessReportForTesting(std::move(report));
        store.scan().setHasScannedForTesting(true);
    }
};

QString sectionText(const QWidget* root, const char* name) {
    auto* label = root ? root->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

TEST(AccessSection, BeforeTheFirstScanOnlyThePermissionsAndTheNoScanYetText) {
    SectionFixture fixture;
    auto& view = fixture.open();
    ASSERT_NE(view.permissionList(), nullptr);
    EXPECT_TRUE(view.permissionList()->isVisible());
    ASSERT_NE(view.blocked(), nullptr);
    EXPECT_EQ(view.blocked()->objectName(), QStringLiteral("access.no_scan"));
    EXPECT_TRUE(view.cardKinds().empty());
}

TEST(AccessSection, AnEmptyReportShowsTheCheckMarkWithoutSummaryOrCards) {
    SectionFixture fixture;
    auto& view = fixture.open();
    fixture.scanned(AccessReport{});
    ASSERT_NE(view.blocked(), nullptr);
    EXPECT_EQ(view.blocked()->objectName(), QStringLiteral("access.empty"));
    EXPECT_EQ(sectionText(view.blocked(), "access.empty.title"), qtText(L("access.empty.title")));
    EXPECT_EQ(sectionText(view.blocked(), "access.empty.body"), qtText(L("access.empty.body")));
    EXPECT_TRUE(sectionText(view.blocked(), "access.count").isEmpty());
    EXPECT_TRUE(view.cardKinds().empty());
}

TEST(AccessSection, CardsInTheirOrderWithTheCountAboveAndTheTruncationNote) {
    SectionFixture fixture;
    auto& view = fixture.open();
    AccessReport report;
    report.fullDiskAccess = FullDiskAccessStatus::undetermined;
    report.obstacles = {sectionObstacle("/srv/u", ObstacleKind::unknown),
                        sectionObstacle("/home/alice/.x", ObstacleKind::ownership),
                        sectionObstacle("/usr/lib/p", ObstacleKind::systemProtected),
                        sectionObstacle("/home/alice/Mail", ObstacleKind::privacyControl),
                        sectionObstacle("/home/alice/Mail2", ObstacleKind::privacyControl)};
    report.unreadableFileCount = 4812;
    report.isTruncated = false;
    fixture.scanned(report);
    EXPECT_EQ(view.cardKinds(), (std::vector<ObstacleKind>{ObstacleKind::privacyControl, ObstacleKind::ownership,
                                                           ObstacleKind::systemProtected, ObstacleKind::unknown}));
    // The count is the report's, though fewer places are listed.
    EXPECT_EQ(sectionText(view.blocked(), "access.count"), qtText(L("access.count", std::int64_t{4812})));
    EXPECT_TRUE(sectionText(view.blocked(), "access.truncated").isEmpty());
    auto* privacy = view.blocked()->findChild<QWidget*>(QStringLiteral("access.card.privacyControl"));
    ASSERT_NE(privacy, nullptr);
    auto* rows = privacy->findChild<AccessObstacleList*>();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->rows().size(), 2U);
    // A card's rows open their folders.
    rows->pressReveal(1);
    EXPECT_EQ(fixture.reveal->folders, std::vector<fs::path>{"/home/alice"});

    report.isTruncated = true;
    report.obstacles.resize(1);
    fixture.scanned(report);
    EXPECT_EQ(view.cardKinds(), std::vector<ObstacleKind>{ObstacleKind::unknown});
    EXPECT_EQ(sectionText(view.blocked(), "access.truncated"), qtText(L("access.truncated")));
}

TEST(AccessSection, ThePrivacyCardExplainsEachFullDiskAccessStateAndOffersTheRemedyOnlyWhenItWouldHelp) {
    struct Case {
        FullDiskAccessStatus status;
        CodeSignatureStatus signature;
        std::string explanation;
        bool remedy;
        bool unsignedNote;
    };
    const Case cases[] = {
        {FullDiskAccessStatus::notGranted, CodeSignatureStatus::signed_, "access.kind.privacy.body", true, false},
        {FullDiskAccessStatus::notGranted, CodeSignatureStatus::unsigned_, "access.kind.privacy.body", true, true},
        {FullDiskAccessStatus::undetermined, CodeSignatureStatus::unsigned_, "access.kind.privacy.undetermined", false,
         false},
        {FullDiskAccessStatus::granted, CodeSignatureStatus::unsigned_, "access.kind.privacy.granted", false, false},
    };
    for (const auto& c : cases) {
        SectionFixture fixture;
        auto& view = fixture.open();
        AccessReport report;
        report.fullDiskAccess = c.status;
        report.codeSignature = c.signature;
        report.obstacles = {sectionObstacle("/home/alice/Mail", ObstacleKind::privacyControl)};
        report.unreadableFileCount = 1;
        fixture.scanned(report);
        auto* card = view.blocked()->findChild<QWidget*>(QStringLiteral("access.card.privacyControl"));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(sectionText(card, "access.card.explanation"), qtText(L(c.explanation))) << c.explanation;
        auto* remedy = card->findChild<QWidget*>(QStringLiteral("access.remedy"));
        EXPECT_EQ(remedy != nullptr, c.remedy);
        EXPECT_EQ(!sectionText(card, "access.unsigned_build").isEmpty(), c.unsignedNote);
        if (remedy) {
            EXPECT_FALSE(sectionText(remedy, "access.settings.manual").isEmpty());
            EXPECT_NE(remedy->findChild<QLabel*>(), nullptr);
            auto* button = remedy->findChild<QAbstractButton*>(QStringLiteral("access.settings.open"));
            ASSERT_NE(button, nullptr);
            button->click();
            EXPECT_EQ(fixture.settingsOpened, 1);
        }
    }
    // An unsigned build without privacy-control obstacles has no such note anywhere.
    SectionFixture fixture;
    auto& view = fixture.open();
    AccessReport report;
    report.fullDiskAccess = FullDiskAccessStatus::notGranted;
    report.codeSignature = CodeSignatureStatus::unsigned_;
    report.obstacles = {sectionObstacle("/home/bob", ObstacleKind::ownership)};
    fixture.scanned(report);
    EXPECT_TRUE(sectionText(view.blocked(), "access.unsigned_build").isEmpty());
    EXPECT_EQ(view.blocked()->findChild<QWidget*>(QStringLiteral("access.remedy")), nullptr);
}

TEST(AccessSection, TheOtherCardsExplainTheirKind) {
    for (auto kind : {ObstacleKind::ownership, ObstacleKind::systemProtected, ObstacleKind::unknown}) {
        EXPECT_NE(AccessSectionView::explanationKey(kind, AccessReport{}), AccessSectionView::titleKey(kind));
    }
    EXPECT_EQ(AccessSectionView::explanationKey(ObstacleKind::systemProtected, AccessReport{}),
              "access.kind.system.body");
    EXPECT_EQ(AccessSectionView::titleKey(ObstacleKind::unknown), "access.kind.unknown.title");
}

TEST(AccessSection, TheMainWindowsAccessEntryShowsTheLivePageWithoutAnythingToAskForHere) {
    SectionFixture fixture;
    Preferences preferences(fixture.defaults);
    DetailScreenParts parts{.clock = ActivityClock(Timers::live())};
    parts.store = &fixture.store;
    parts.windowState = &fixture.windowState;
    parts.access = [&] {
        return AccessSectionView::make(fixture.store, fixture.windowState, preferences,
                                       CompositionSteps::onboardingReaders(), duruzivoza::AccessFileSystem::live(),
                                       FileReveal::live());
    };
    std::unique_ptr<QWidget> screen(makeDetailScreen(SidebarSelection::access(), parts));
    auto* page = dynamic_cast<AccessSectionView*>(screen.get());
    ASSERT_NE(page, nullptr);
    screen->resize(720, 900);
    screen->show();
    auto* list = dynamic_cast<PermissionList*>(page->permissionList());
    ASSERT_NE(list, nullptr);
    const auto& entries = list->model().entries();
    // This system has no Full Disk Access: the live page has no row for it.
    ASSERT_EQ(entries.size(), 6U);
    for (const auto& entry : entries) {
        EXPECT_NE(entry.id(), "full-disk-access");
    }
    EXPECT_FALSE(list->rows().showsHint(0));
}

TEST(AccessSection, NewUserAfterARestartListsWhatTheMapFoundClosedUnderItsHeadingWithWhenItWasFound) {
    // The user's own ~/Documents/private (mode 000), found by a walk before
    // the restart; the probe's seam stands for the mode (the tests run as
    // root). No scan has run since the restart.
    TemporaryFolder folder;
    UserDefaults defaults{folder.path()};
    WindowState windowState{defaults};
    const fs::path closed = "/home/alice/Documents/private";
    const auto walkedAt = std::chrono::system_clock::now() - std::chrono::hours(3);
    KeptUnreadablePlaces kept;
    kept.note({{closed, fs::path("/home/alice"), EACCES}}, walkedAt);
    kept.save(defaults);

    auto parts = test::quietParts([] { return CleanerStore::CleanerList{}; });
    parts.defaults = &defaults;
    parts.accessProbe.emplace();
    parts.accessProbe->currentUserID = 1000;
    parts.accessProbe->fileSystem =
        duruzivoza::AccessFileSystem{[closed](const fs::path& path) -> duruzivoza::AccessInspection {
                                         if (path == closed) {
                                             return duruzivoza::AccessFacts{1000, 0, 0, true};
                                         }
                                         return duruzivoza::AccessFailure{ENOENT};
                                     },
                                     [closed](const fs::path& path, bool) -> std::optional<std::int32_t> {
                                         return path == closed ? std::optional<std::int32_t>(EACCES) : std::nullopt;
                                     }};
    CleanerStore store(std::move(parts));
    AccessSectionView::Parts viewParts{"/home/alice", std::make_shared<SectionReveal>(), [] {},
                                       [] { return new QLabel(QStringLiteral("quit hint")); }};
    AccessSectionView view(store, windowState, new QLabel(QStringLiteral("permissions")), std::move(viewParts));
    view.resize(720, 900);
    view.show();

    ASSERT_TRUE(test::runUntil([&] { return !view.cardKinds().empty(); }));
    EXPECT_FALSE(store.scan().hasScanned());
    EXPECT_EQ(view.cardKinds(), std::vector<ObstacleKind>{ObstacleKind::ownership});
    auto* card = view.blocked()->findChild<QWidget*>(QStringLiteral("access.card.ownership"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(sectionText(card, "access.card.title"), qtText(L("access.kind.ownership.title")));
    EXPECT_EQ(sectionText(card, "access.card.explanation"), qtText(L("access.kind.ownership.body")));
    auto* rows = card->findChild<AccessObstacleList*>();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->rows().size(), 1U);
    const auto& row = rows->rows().front();
    EXPECT_EQ(row.pathText(), QStringLiteral("\u2068~/Documents/private\u2069"));
    ASSERT_TRUE(row.foundText());
    EXPECT_EQ(*row.foundText(),
              qtText(L("access.found", RelativeAge::text(walkedAt, std::chrono::system_clock::now()))));
    const auto laid = row.layout(600);
    EXPECT_EQ(laid.foundLine, *row.foundText());
    EXPECT_GT(laid.found.top(), laid.path.bottom());
    EXPECT_GE(laid.height, laid.found.bottom());
}

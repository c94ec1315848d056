#include "DeruzevApp/Interface/AppFixture.h"
#include "DeruzevApp/Interface/LayoutLanguages.h"
#include "DeruzevApp/Interface/LiveScene.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakeCleaner.h"
#include "Interface/Design/DesignTokens.h"
#include "Interface/Window/MainWindowView.h"
#include "Interface/Window/Sidebar.h"
#include "Interface/Window/SplitView.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/TabCaption.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Settings/LanguagePreference.h"
#include "Store/Settings/Preferences.h"
#include "Store/Shell/FirstRunGate.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QAccessible>

using namespace deruzev;
using deruzev::test::AppFixture;
using deruzev::test::settle;

namespace {

CleanerStore::Module sizedModule(std::string id, ModuleState state, std::vector<std::int64_t> sizes) {
    CleanerStore::Module row;
    row.id = id;
    row.title = id;
    row.state = std::move(state);
    int n = 0;
    for (auto bytes : sizes) {
        row.items.push_back(deruzev::test::item(id + std::to_string(n++), duruzivoza::RiskTier::on, bytes));
    }
    return row;
}

duruzivoza::AccessReport reportWith(std::int64_t unreadable) {
    duruzivoza::AccessReport report;
    duruzivoza::AccessObstacle obstacle;
    obstacle.url = "/home/user/Mail";
    obstacle.kind = duruzivoza::AccessObstacle::Kind::privacyControl;
    report.obstacles.push_back(obstacle);
    report.unreadableFileCount = unreadable;
    return report;
}

LastScan lastScanFound(std::int64_t bytes) {
    LastScan last;
    last.cleanupFound = {bytes, false};
    return last;
}

// A composition root with a sidebar model over its store and index.
struct SidebarFixture {
    AppFixture fixture;
    std::unique_ptr<DeruzevApp> app = fixture.make();
    SidebarModel model{app->store(), app->windowState(), app->applicationIndex()};

    std::string badge(const SidebarSelection& selection) {
        return model.index(model.rowOf(selection)).data(SidebarModel::BadgeRole).toString().toStdString();
    }
};

} // namespace

TEST(Sidebar, TheBadgeTable) {
    struct Case {
        const char* name;
        std::function<void(DeruzevApp&)> arrange;
        AppTab tab;
        const char* badge; // "" for none
    };
    const Case cases[] = {
        {"overview unread", [](DeruzevApp&) {}, AppTab::overview, ""},
        {"overview 0", [](DeruzevApp& a) { a.store().volume().setAvailableBytesForTesting(0); }, AppTab::overview,
         "0 bytes"},
        {"overview known", [](DeruzevApp& a) { a.store().volume().setAvailableBytesForTesting(123'456'789); },
         AppTab::overview, "123 MB"},
        {"cleanup without a last scan", [](DeruzevApp&) {}, AppTab::cleanup, ""},
        {"cleanup last scan 0", [](DeruzevApp& a) { a.store().scan().setLastScanForTesting(lastScanFound(0)); },
         AppTab::cleanup, "0 bytes"},
        {"cleanup last scan, nothing ready",
         [](DeruzevApp& a) {
             a.store().scan().setLastScanForTesting(lastScanFound(1'500'000'000));
             a.store().scan().setModulesForTesting({sizedModule("cache", ModuleState::scanning(), {5'000})});
         },
         AppTab::cleanup, "1.5 GB"},
        {"cleanup one ready module: every module of the tab counts",
         [](DeruzevApp& a) {
             a.store().scan().setLastScanForTesting(lastScanFound(1'500'000'000));
             a.store().scan().setModulesForTesting({sizedModule("cache", ModuleState::ready(), {1'000, 234}),
                                                    sizedModule("user-junk", ModuleState::scanning(), {1'000}),
                                                    sizedModule("memory", ModuleState::ready(), {9'000'000})});
         },
         AppTab::cleanup, "2.23 KB"},
        {"cleanup live 0 hides the last scan",
         [](DeruzevApp& a) {
             a.store().scan().setLastScanForTesting(lastScanFound(1'500'000'000));
             a.store().scan().setModulesForTesting({sizedModule("cache", ModuleState::ready(), {})});
         },
         AppTab::cleanup, ""},
        {"applications unread", [](DeruzevApp&) {}, AppTab::applications, ""},
        {"applications 0", [](DeruzevApp& a) { a.applicationIndex().setApplications({}); }, AppTab::applications, "0"},
        {"applications n",
         [](DeruzevApp& a) {
             a.applicationIndex().setApplications(
                 std::vector<std::filesystem::path>(1234, std::filesystem::path("/Applications/A.app")));
         },
         AppTab::applications, "1234"},
    };
    for (const auto& c : cases) {
        SidebarFixture f;
        c.arrange(*f.app);
        EXPECT_EQ(f.badge(SidebarSelection::ofTab(c.tab)), c.badge) << c.name;
    }
    // The other tabs never have one, whatever the store holds.
    SidebarFixture f;
    f.app->store().volume().setAvailableBytesForTesting(1);
    f.app->store().scan().setModulesForTesting(
        {sizedModule("disk-map", ModuleState::ready(), {1'000}), sizedModule("memory", ModuleState::ready(), {1'000})});
    for (auto tab : {AppTab::space, AppTab::memory, AppTab::network, AppTab::maintenance}) {
        EXPECT_EQ(f.badge(SidebarSelection::ofTab(tab)), "") << AppTabs::rawValue(tab);
    }
    EXPECT_EQ(f.badge(SidebarSelection::history()), "");
}

TEST(Sidebar, TheAccessRowIsAlwaysListedWithTheUnreadableCountWhileObstaclesRemain) {
    SidebarFixture f;
    ASSERT_GE(f.model.rowOf(SidebarSelection::access()), 0);
    EXPECT_EQ(f.badge(SidebarSelection::access()), "");
    f.app->store().scan().setAccessReportForTesting(reportWith(0));
    EXPECT_EQ(f.badge(SidebarSelection::access()), "0");
    f.app->store().scan().setAccessReportForTesting(reportWith(12345));
    EXPECT_EQ(f.badge(SidebarSelection::access()), "12345") << "no grouping";
}

TEST(Sidebar, TheFourAccessCaptions) {
    SidebarFixture f;
    auto& store = f.app->store();
    store.scan().setIsScanningForTesting(true);
    EXPECT_EQ(TabCaption::accessText(store), std::nullopt) << "during the very first scan";
    store.scan().setIsScanningForTesting(false);
    EXPECT_EQ(TabCaption::accessText(store), "No scan yet");
    store.scan().setHasScannedForTesting(true);
    EXPECT_EQ(TabCaption::accessText(store), "Every folder could be read");
    store.scan().setIsScanningForTesting(true); // a later scan keeps the caption
    store.scan().setAccessReportForTesting(reportWith(7));
    EXPECT_EQ(TabCaption::accessText(store), "Unreadable files: 7");
}

TEST(Sidebar, NewUserBadgesWriteTheLanguagesDigitsAndSayWhatTheyCount) {
    // Counts are written as the interface's locale writes every other
    // number: Arabic digits in Arabic, like the byte figures beside them.
    EXPECT_EQ(TabCaption::count(1234, "en"), "1234");
    EXPECT_EQ(TabCaption::count(12345, "de"), "12345") << "no grouping";
    EXPECT_EQ(TabCaption::count(1234, "ar"), "\u0661\u0662\u0663\u0664");
    EXPECT_EQ(TabCaption::count(0, "ar"), "\u0660");

    {
        // A new user who chose Arabic in the settings.
        AppFixture arabic;
        arabic.settings().set(Preferences::Keys::language,
                              QString::fromUtf8(LanguagePreferences::rawValue(LanguagePreference::arabic).data()));
        duruzivoza::Localization::resetForTesting();
        struct {
            std::unique_ptr<DeruzevApp> app;
            std::unique_ptr<SidebarModel> model;
            std::string badge(const SidebarSelection& selection) const {
                return model->index(model->rowOf(selection)).data(SidebarModel::BadgeRole).toString().toStdString();
            }
        } f;
        f.app = arabic.make();
        f.model = std::make_unique<SidebarModel>(f.app->store(), f.app->windowState(), f.app->applicationIndex());
        ASSERT_EQ(duruzivoza::Localization::languageInUse(), "ar");
        f.app->applicationIndex().setApplications(
            std::vector<std::filesystem::path>(12, std::filesystem::path("/Applications/A.app")));
        f.app->store().scan().setAccessReportForTesting(reportWith(305));
        f.app->store().volume().setAvailableBytesForTesting(123'456'789);
        const std::string applications = f.badge(SidebarSelection::ofTab(AppTab::applications));
        EXPECT_EQ(applications, TabCaption::count(12));
        EXPECT_EQ(f.badge(SidebarSelection::access()), TabCaption::count(305));
        // No badge mixes in the digits of another script.
        for (const auto& shown :
             {applications, f.badge(SidebarSelection::access()), f.badge(SidebarSelection::ofTab(AppTab::overview))}) {
            EXPECT_EQ(shown.find_first_of("0123456789"), std::string::npos) << shown;
        }
    }
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();

    // A badge is a bare figure: its tooltip says what it counts; a row
    // without a badge has no such tooltip.
    SidebarFixture f;
    auto tooltip = [&](const SidebarSelection& selection) {
        return f.model.index(f.model.rowOf(selection)).data(Qt::ToolTipRole).toString().toStdString();
    };
    EXPECT_EQ(tooltip(SidebarSelection::ofTab(AppTab::overview)), "") << "no badge yet";
    f.app->store().volume().setAvailableBytesForTesting(5'000'000'000);
    f.app->store().scan().setLastScanForTesting(lastScanFound(1'500'000'000));
    f.app->applicationIndex().setApplications({});
    f.app->store().scan().setAccessReportForTesting(reportWith(3));
    const std::string free = tooltip(SidebarSelection::ofTab(AppTab::overview));
    const std::string found = tooltip(SidebarSelection::ofTab(AppTab::cleanup));
    const std::string applications = tooltip(SidebarSelection::ofTab(AppTab::applications));
    const std::string unreadable = tooltip(SidebarSelection::access());
    for (const auto& said : {free, found, applications, unreadable}) {
        EXPECT_FALSE(said.empty());
    }
    EXPECT_NE(free, found) << "free space and space found are told apart";
    EXPECT_EQ(applications, TabCaption::badgeMeaning(AppTab::applications).value_or(""));
    EXPECT_EQ(unreadable, TabCaption::accessBadgeMeaning());
    EXPECT_EQ(tooltip(SidebarSelection::ofTab(AppTab::memory)), "");
    EXPECT_EQ(tooltip(SidebarSelection::history()), "");
}

TEST(Sidebar, ARowRepaintsWhenWhatItShowsChanges) {
    SidebarFixture f;
    int changes = 0;
    QObject::connect(&f.model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    f.app->store().volume().setAvailableBytesForTesting(5);
    f.app->store().scan().setAccessReportForTesting(reportWith(1));
    f.app->applicationIndex().setApplications({});
    f.app->windowState().setSidebarSelection(SidebarSelection::history());
    EXPECT_EQ(changes, 4);
}

TEST(Sidebar, SelectionWinsOverHover) {
    EXPECT_EQ(SidebarRowDelegate::fill(true, true), &Brand::rowSelected());
    EXPECT_EQ(SidebarRowDelegate::fill(true, false), &Brand::rowSelected());
    EXPECT_EQ(SidebarRowDelegate::fill(false, true), &Brand::rowHover());
    EXPECT_EQ(SidebarRowDelegate::fill(false, false), nullptr);
}

TEST(Sidebar, RowsAreReadByTheirTitleAndTheSelectedOneIsReportedSelected) {
    AppFixture fixture;
    fixture.settings().set(FirstRunGate::key, 5);
    auto app = fixture.make();
    app->store().volume().setAvailableBytesForTesting(1'000'000);
    MainWindowPresenter presenter{[] {}};
    MainWindowView::Options options;
    options.presenter = &presenter;
    options.openStore = [](bool) {};
    MainWindowView view(*app, test::liveScene(), std::move(options));
    view.show();
    settle();
    auto* list = view.sidebar()->list();
    auto& model = list->sidebarModel();
    app->windowState().setSidebarSelection(SidebarSelection::ofTab(AppTab::cleanup));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(accessible, nullptr);
    std::vector<std::string> names;
    std::vector<std::string> selected;
    for (int i = 0; i < accessible->childCount(); ++i) {
        auto* child = accessible->child(i);
        if (!child || child->role() == QAccessible::ColumnHeader || child->role() == QAccessible::RowHeader) {
            continue;
        }
        names.push_back(child->text(QAccessible::Name).toStdString());
        if (child->state().selected) {
            selected.push_back(child->text(QAccessible::Name).toStdString());
        }
    }
    for (const auto& title :
         {"Overview", "Cleanup", "Space", "Applications", "Memory", "Network", "Maintenance", "History", "Access"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), title), names.end()) << title;
    }
    EXPECT_EQ(std::find(names.begin(), names.end(), "Overview 1 MB"), names.end()) << "the badge is not spoken";
    EXPECT_EQ(selected, std::vector<std::string>{"Cleanup"});
    EXPECT_TRUE(
        model.index(model.rowOf(SidebarSelection::ofTab(AppTab::cleanup))).data(SidebarModel::IsSelectedRole).toBool());
}

// Layout facts of the split view at its smallest, in both languages and both
// directions, with every badge showing.
TEST(Sidebar, NothingIsClippedOrOverlapsAtTheSmallestWindow) {
    for (const auto& language : deruzev::test::layoutLanguages()) {
        duruzivoza::Localization::setPreferredLanguage(language);
        duruzivoza::Localization::resetForTesting();
        for (auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(std::string(language) + (direction == Qt::RightToLeft ? " rtl" : " ltr"));
            AppFixture fixture;
            fixture.settings().set(FirstRunGate::key, 5);
            auto app = fixture.make();
            app->store().volume().setAvailableBytesForTesting(123'456'789'012);
            app->store().scan().setLastScanForTesting(lastScanFound(999'999'999'999));
            app->applicationIndex().setApplications(std::vector<std::filesystem::path>(1234));
            app->store().scan().setAccessReportForTesting(reportWith(1'234'567));
            MainWindowPresenter presenter{[] {}};
            MainWindowView::Options options;
            options.presenter = &presenter;
            options.openStore = [](bool) {};
            MainWindowView view(*app, test::liveScene(), std::move(options));
            view.setLayoutDirection(direction);
            view.resize(MainWindowView::minimumWidth, MainWindowView::minimumHeight);
            view.show();
            settle();
            ASSERT_EQ(view.size(), QSize(900, 620));

            auto* sidebar = view.sidebar();
            const QRect column(sidebar->mapTo(&view, QPoint(0, 0)), sidebar->size());
            EXPECT_EQ(column.width(), SidebarColumn::idealWidth);
            if (direction == Qt::LeftToRight) {
                EXPECT_EQ(column.left(), 0) << "leading is left";
            } else {
                EXPECT_EQ(column.right(), view.width() - 1) << "leading is right";
            }

            auto* list = sidebar->list();
            auto& model = list->sidebarModel();
            const QRect viewport = list->viewport()->rect();
            QRect previous;
            for (int row = 0; row < model.rowCount(); ++row) {
                const QRect item = list->visualRect(model.index(row));
                EXPECT_TRUE(viewport.contains(item)) << "row " << row << " is clipped";
                EXPECT_FALSE(previous.intersects(item)) << "row " << row << " overlaps the one above";
                previous = item;
                if (model.kindAt(row) != SidebarModel::Kind::entry) {
                    continue;
                }
                const QString title = model.index(row).data(Qt::DisplayRole).toString();
                const QString badge = model.index(row).data(SidebarModel::BadgeRole).toString();
                const auto parts = SidebarRowDelegate::layout(item, title, badge, direction);
                SCOPED_TRACE(title.toStdString());
                EXPECT_EQ(parts.shownTitle, title) << "the title is whole";
                EXPECT_TRUE(item.contains(parts.fill));
                EXPECT_TRUE(parts.fill.contains(parts.title));
                EXPECT_TRUE(parts.fill.contains(parts.symbol));
                EXPECT_FALSE(parts.symbol.intersects(parts.title));
                if (direction == Qt::RightToLeft) {
                    EXPECT_GT(parts.symbol.left(), parts.title.right()) << "mirrored";
                }
                if (!badge.isEmpty()) {
                    EXPECT_TRUE(parts.fill.contains(parts.badge));
                    EXPECT_FALSE(parts.badge.intersects(parts.title));
                    EXPECT_GE(std::abs(parts.badge.center().x() - parts.title.center().x()),
                              (parts.badge.width() + parts.title.width()) / 2 + SidebarRowDelegate::minimumGap);
                } else {
                    EXPECT_TRUE(title == "Space" || title == "Alan" || title == "History" || title == "Geçmiş" ||
                                model.rowOf(SidebarSelection::ofTab(AppTab::memory)) == row ||
                                model.rowOf(SidebarSelection::ofTab(AppTab::network)) == row ||
                                model.rowOf(SidebarSelection::ofTab(AppTab::maintenance)) == row)
                        << "only rows without a badge show none";
                }
            }

            auto* link = sidebar->settingsLink();
            const QRect linkRect(link->mapTo(sidebar, QPoint(0, 0)), link->size());
            const QRect listRect(list->mapTo(sidebar, QPoint(0, 0)), list->size());
            EXPECT_TRUE(link->isVisible());
            EXPECT_TRUE(sidebar->rect().contains(linkRect)) << "the settings link is inside the column";
            EXPECT_GE(linkRect.top(), listRect.bottom()) << "pinned below the list";
            EXPECT_GE(link->width(), link->sizeHint().width()) << "its label is whole";
            EXPECT_LE(linkRect.bottom(), sidebar->height() - 1);
        }
    }
    duruzivoza::Localization::setPreferredLanguage(std::nullopt);
    duruzivoza::Localization::resetForTesting();
}

TEST(Sidebar, TheColumnKeepsBetween224And280Points) {
    AppFixture fixture;
    fixture.settings().set(FirstRunGate::key, 5);
    auto app = fixture.make();
    MainWindowPresenter presenter{[] {}};
    MainWindowView::Options options;
    options.presenter = &presenter;
    options.openStore = [](bool) {};
    MainWindowView view(*app, test::liveScene(), std::move(options));
    view.resize(1400, 800);
    view.show();
    settle();
    auto* splitter = view.splitter();
    EXPECT_EQ(view.sidebar()->width(), 240) << "at first";
    splitter->setLeadingWidth(1000);
    settle();
    EXPECT_EQ(view.sidebar()->width(), 280);
    splitter->setLeadingWidth(10);
    settle();
    EXPECT_EQ(view.sidebar()->width(), 224);
}

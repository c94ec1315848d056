#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/GroupFixture.h"
#include "DeruzevApp/Support/MachineStandIns.h"
#include "Interface/Cleanup/CleanupItemRow.h"
#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Rows/ProcessRow.h"
#include "Interface/Rows/SecurityFindingRow.h"
#include "Interface/Rows/StartupItemRow.h"
#include "Modules/DevServers/DevServerCleaner.h"
#include "Modules/DevServers/ProcessFixtures.h"
#include "Store/Modules/CleanerModules.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/DurationText.h"
#include "Support/Localization.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::RemovalMethod;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;

namespace {

constexpr std::int64_t itemsGB = 1'000'000'000;

std::vector<std::string> ids(const std::vector<CleanupItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        result.push_back(item.id);
    }
    return result;
}

CleanupItem titled(std::string id, std::string title, RiskTier risk = RiskTier::on) {
    auto made = groupItem(std::move(id), risk, 1, "startup.group.session");
    made.title = std::move(title);
    return made;
}

// A list shown at a fixed size, its rows laid out.
struct ShownList {
    GroupFixture fixture;
    std::unique_ptr<GroupItemsList> list;

    explicit ShownList(std::vector<CleanupItem> items, ResourceDimension dimension = ResourceDimension::disk)
        : fixture({groupModule("cache", std::move(items), dimension)}) {
        list = std::make_unique<GroupItemsList>(fixture.store, fixture.module(), fixture.group(),
                                                GroupItemsList::Placement::detail, Timers::live());
        list->resize(520, 600);
        list->show();
        settle();
    }
    GroupItemsView* view() const { return list->view(); }
    int rowOf(const std::string& id) const {
        const auto& items = list->model()->items();
        for (std::size_t index = 0; index < items.size(); ++index) {
            if (items[index].id == id) {
                return static_cast<int>(index);
            }
        }
        return -1;
    }
    QPoint bodyOf(const std::string& id) const {
        const QRect rect = view()->visualRect(list->model()->index(rowOf(id)));
        return {rect.center().x(), rect.top() + 12};
    }
    void key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view(), &press);
    }
};

} // namespace

TEST(GroupItemsList, DiskRowsGoBySizeUnknownAfterMeasuredNotesLast) {
    const std::vector<CleanupItem> items = {
        groupItem("info", RiskTier::info, 9 * itemsGB), groupItem("five", RiskTier::on, 5 * itemsGB),
        groupItem("unknown", RiskTier::on, std::nullopt), groupItem("one", RiskTier::off, 1 * itemsGB),
        groupItem("one again", RiskTier::on, 1 * itemsGB)};
    for (auto dimension : {ResourceDimension::disk, ResourceDimension::memory}) {
        EXPECT_EQ(ids(GroupItemsList::sortedItems(items, dimension)),
                  (std::vector<std::string>{"five", "one", "one again", "unknown", "info"}));
    }
}

TEST(GroupItemsList, StartupAndSecurityRowsGoByTitleNumbersByValueCaseIgnored) {
    const std::vector<CleanupItem> items = {titled("note", "a note", RiskTier::info),
                                            titled("ten", "x 10"),
                                            titled("two", "x 2"),
                                            titled("upper", "Beta"),
                                            titled("lower", "alpha"),
                                            titled("first tie", "Gamma"),
                                            titled("second tie", "Gamma")};
    for (auto dimension : {ResourceDimension::startup, ResourceDimension::security}) {
        EXPECT_EQ(ids(GroupItemsList::sortedItems(items, dimension)),
                  (std::vector<std::string>{"lower", "upper", "first tie", "second tie", "two", "ten", "note"}));
    }
}

TEST(GroupItemsList, EachItemGetsTheRowOfItsKind) {
    auto process = groupItem("server", RiskTier::on, 10, "server.forgotten", RemovalMethod::signal(4242, 1));
    struct Case {
        ResourceDimension dimension;
        std::function<bool(const ItemRow&)> isExpected;
    };
    const std::vector<Case> cases = {
        {ResourceDimension::disk, [](const ItemRow& r) { return dynamic_cast<const CleanupItemRow*>(&r); }},
        {ResourceDimension::memory, [](const ItemRow& r) { return dynamic_cast<const CleanupItemRow*>(&r); }},
        {ResourceDimension::startup, [](const ItemRow& r) { return dynamic_cast<const StartupItemRow*>(&r); }},
        {ResourceDimension::security, [](const ItemRow& r) { return dynamic_cast<const SecurityFindingRow*>(&r); }},
    };
    for (const auto& c : cases) {
        GroupFixture fixture({groupModule("m", {groupItem("plain", RiskTier::on, 5), process}, c.dimension)});
        GroupItemsModel model(fixture.store, Timers::live());
        model.setGroup(c.dimension, std::make_shared<const CleanerStore::Group>(fixture.group()));
        for (int row = 0; row < model.rowCount(); ++row) {
            const auto shown = model.rowAt(row);
            if (model.items()[static_cast<std::size_t>(row)].id == "server") {
                EXPECT_TRUE(dynamic_cast<const ProcessRow*>(shown.get())) << static_cast<int>(c.dimension);
            } else {
                EXPECT_TRUE(c.isExpected(*shown)) << static_cast<int>(c.dimension);
            }
        }
        EXPECT_EQ(model.hasDividers(),
                  c.dimension == ResourceDimension::startup || c.dimension == ResourceDimension::security);
    }
}

TEST(GroupItemsList, ASharedSecurityLimitationIsStatedOnceBelowTheRows) {
    auto finding = [](std::string id, std::string reason) {
        return groupItem(std::move(id), RiskTier::info, std::nullopt, "security.group.protection",
                         RemovalMethod::notRemovable(std::move(reason)));
    };
    {
        ShownList shown({finding("a", "Reported only"), finding("b", "Reported only")}, ResourceDimension::security);
        ASSERT_NE(shown.list->limitationNote(), nullptr);
        EXPECT_EQ(shown.list->limitationNote()->accessibleName(), "Reported only");
        for (int row = 0; row < 2; ++row) {
            const auto shownRow = shown.list->model()->rowAt(row);
            const auto* security = dynamic_cast<const SecurityFindingRow*>(shownRow.get());
            ASSERT_NE(security, nullptr);
            EXPECT_EQ(security->limitationText(), std::nullopt);
        }
    }
    for (const auto& items : {std::vector<CleanupItem>{finding("a", "Reported only")},
                              std::vector<CleanupItem>{finding("a", "One reason"), finding("b", "Another")}}) {
        ShownList shown(items, ResourceDimension::security);
        EXPECT_EQ(shown.list->limitationNote(), nullptr);
        for (int row = 0; row < shown.list->model()->rowCount(); ++row) {
            const auto shownRow = shown.list->model()->rowAt(row);
            const auto* security = dynamic_cast<const SecurityFindingRow*>(shownRow.get());
            EXPECT_TRUE(security->limitationText().has_value());
        }
    }
    // A disk group never has the note, whatever its rows say.
    ShownList disk({finding("a", "Reported only"), finding("b", "Reported only")});
    EXPECT_EQ(disk.list->limitationNote(), nullptr);
}

TEST(GroupItemsList, AnEmptyGroupDrawsNoRowsAndNoNote) {
    GroupFixture fixture({groupModule("security", {}, ResourceDimension::security)});
    GroupItemsList list(fixture.store, fixture.module(), CleanerStore::Group{}, GroupItemsList::Placement::card,
                        Timers::live());
    EXPECT_EQ(list.model()->rowCount(), 0);
    EXPECT_EQ(list.limitationNote(), nullptr);
}

TEST(GroupItemsList, AClickOnTheCheckboxOrTheRowTogglesOnceAndOnlyWhenItMay) {
    ShownList shown({groupItem("on", RiskTier::on, 5 * itemsGB), groupItem("locked", RiskTier::locked, 4 * itemsGB),
                     groupItem("info", RiskTier::info, 1)});
    auto& store = shown.fixture.store;
    clickAt(shown.view()->viewport(), shown.view()->checkboxRect(shown.rowOf("on")).center());
    EXPECT_EQ(shown.fixture.selected(), (std::set<std::string>{"on"}));
    clickAt(shown.view()->viewport(), shown.bodyOf("on"));
    EXPECT_TRUE(store.selection().selectedItemIDs().empty());

    // A locked row and a note ignore clicks on the row; unlocking adds no selection.
    clickAt(shown.view()->viewport(), shown.bodyOf("locked"));
    clickAt(shown.view()->viewport(), shown.bodyOf("info"));
    EXPECT_TRUE(store.selection().selectedItemIDs().empty());
    const QRect unlock = shown.view()->unlockRect(shown.rowOf("locked"));
    ASSERT_FALSE(unlock.isNull());
    clickAt(shown.view()->viewport(), unlock.center());
    EXPECT_TRUE(store.selection().unlockedItemIDs().contains("locked"));
    EXPECT_TRUE(store.selection().selectedItemIDs().empty());
    settle();
    EXPECT_TRUE(shown.view()->unlockRect(shown.rowOf("locked")).isNull());
    clickAt(shown.view()->viewport(), shown.view()->checkboxRect(shown.rowOf("locked")).center());
    EXPECT_EQ(shown.fixture.selected(), (std::set<std::string>{"locked"}));
}

TEST(GroupItemsList, TheChevronUnfoldsAndFoldsTheWarning) {
    auto item = groupItem("on", RiskTier::on, 5);
    item.warning = "Rebuilt on next launch";
    ShownList shown({item});
    const int before = shown.view()->visualRect(shown.list->model()->index(0)).height();
    clickAt(shown.view()->viewport(), shown.view()->chevronRect(0).center());
    EXPECT_TRUE(shown.list->model()->isShowingDetail(0));
    EXPECT_TRUE(shown.fixture.store.selection().selectedItemIDs().empty());
    settle();
    EXPECT_GT(shown.view()->visualRect(shown.list->model()->index(0)).height(), before);
    clickAt(shown.view()->viewport(), shown.view()->chevronRect(0).center());
    EXPECT_FALSE(shown.list->model()->isShowingDetail(0));
}

TEST(GroupItemsList, KeysToggleUnfoldAndUnlockTheCurrentRow) {
    auto warned = groupItem("on", RiskTier::on, 5 * itemsGB);
    warned.warning = "Rebuilt on next launch";
    ShownList shown({warned, groupItem("locked", RiskTier::locked, 1 * itemsGB)});
    auto* view = shown.view();
    view->setCurrentIndex(shown.list->model()->index(shown.rowOf("on")));
    shown.key(Qt::Key_Space);
    EXPECT_EQ(shown.fixture.selected(), (std::set<std::string>{"on"}));
    shown.key(Qt::Key_Right);
    EXPECT_TRUE(shown.list->model()->isShowingDetail(shown.rowOf("on")));
    shown.key(Qt::Key_Left);
    EXPECT_FALSE(shown.list->model()->isShowingDetail(shown.rowOf("on")));

    view->setCurrentIndex(shown.list->model()->index(shown.rowOf("locked")));
    shown.key(Qt::Key_Space);
    EXPECT_EQ(shown.fixture.selected(), (std::set<std::string>{"on"}));
    EXPECT_FALSE(view->unlockAction()->shortcut().isEmpty());
    view->unlockAction()->trigger();
    EXPECT_TRUE(shown.fixture.store.selection().unlockedItemIDs().contains("locked"));
    shown.key(Qt::Key_Space);
    EXPECT_EQ(shown.fixture.selected(), (std::set<std::string>{"on", "locked"}));
}

TEST(GroupItemsList, NewUserEnterPressesTheCurrentRowAsSpaceDoes) {
    ShownList shown({groupItem("on", RiskTier::on, 5 * itemsGB), groupItem("other", RiskTier::on, 1 * itemsGB)});
    auto* view = shown.view();
    view->setCurrentIndex(shown.list->model()->index(shown.rowOf("on")));
    shown.key(Qt::Key_Return);
    EXPECT_EQ(shown.fixture.selected(), (std::set<std::string>{"on"}));
    view->setCurrentIndex(shown.list->model()->index(shown.rowOf("other")));
    shown.key(Qt::Key_Enter);
    EXPECT_EQ(shown.fixture.selected(), (std::set<std::string>{"on", "other"}));
    shown.key(Qt::Key_Return);
    EXPECT_EQ(shown.fixture.selected(), (std::set<std::string>{"on"}));
}

TEST(GroupItemsList, RowsReadTheirStateAloud) {
    ShownList shown({groupItem("Old logs", RiskTier::on, 5 * itemsGB)});
    auto* model = shown.list->model();
    const auto text = [&] { return model->data(model->index(0), Qt::AccessibleTextRole).toString(); };
    EXPECT_TRUE(text().contains(QString::fromStdString(duruzivoza::L("ui.row.state.not_selected"))));
    shown.fixture.store.selection().toggle(model->items()[0]);
    EXPECT_TRUE(text().contains(QString::fromStdString(duruzivoza::L("ui.row.state.selected"))));
    EXPECT_FALSE(shown.view()->accessibleName().isEmpty());
}

TEST(GroupItemsList, ALongGroupWorksOutOnlyTheHeightsItNeedsFirst) {
    std::vector<CleanupItem> items;
    for (int index = 0; index < 5000; ++index) {
        items.push_back(groupItem("item " + std::to_string(index), RiskTier::on, index));
    }
    GroupFixture fixture({groupModule("cache", std::move(items))});
    GroupItemsList list(fixture.store, fixture.module(), fixture.group(), GroupItemsList::Placement::detail,
                        Timers::live());
    list.resize(520, 400);
    list.show();
    ASSERT_TRUE(runUntil([&] { return list.view()->visualRect(list.model()->index(0)).height() > 0; }));
    EXPECT_LT(list.view()->delegate().heightsComputed(), 5000);
}

// The dev-servers module as the program builds it, over a process table of
// two young servers (one in a terminal): each spared row says under its title
// the rule that left it alone, in its text and its accessible text.
TEST(GroupItemsList, NewUserASparedServerRowShowsTheRuleThatLeftItAlone) {
    using duruzivoza::test::hours;
    duruzivoza::test::TemporaryFolder folder;
    ModuleSettings settings;
    settings.home = [home = folder.folder("home")] { return home; };
    settings.systemRoot = folder.folder("root");
    settings.environment = [] { return std::map<std::string, std::string>{}; };
    settings.runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
    giveNoSessionBus(settings);
    giveMachineStandIns(settings);
    settings.devServerReaders = [] {
        duruzivoza::DevServerCleaner::Readers readers;
        readers.now = [] { return duruzivoza::test::scanMoment(); };
        readers.readProcesses = [] {
            auto young =
                duruzivoza::test::childOf(duruzivoza::test::process(301, "/usr/bin/python3.11", 1 * hours), 500);
            auto inTerminal = duruzivoza::test::withTerminal(
                duruzivoza::test::childOf(duruzivoza::test::process(302, "/usr/bin/node", 30 * hours), 500));
            return std::vector{young, inTerminal};
        };
        readers.listeningPorts = [](std::int32_t pid) {
            return std::vector<std::uint16_t>{static_cast<std::uint16_t>(pid == 301 ? 8765 : 5173)};
        };
        readers.readLaunch = [](std::int32_t pid) {
            return duruzivoza::ProcessLaunch{pid == 301 ? std::vector<std::string>{"python3.11", "-m", "http.server"}
                                                        : std::vector<std::string>{"node", "vite"},
                                             {}};
        };
        readers.ownPID = duruzivoza::test::ownPID;
        readers.adopted = [](std::int32_t parent) { return parent == 1; };
        readers.belongsToUser = [](std::int32_t) { return true; };
        readers.readPrivateMemory = [](const duruzivoza::RunningProcess&) { return std::optional<std::int64_t>(); };
        return readers;
    };
    UserDefaults defaults(folder.folder("settings"));
    Preferences preferences(defaults);
    auto cleaner = CleanerModules::makers(settings).at(ScanModule::devServers)(preferences);
    ASSERT_NE(cleaner, nullptr);
    CleanerStore store(quietParts([cleaner] { return CleanerStore::CleanerList{cleaner}; }));
    ASSERT_TRUE(scanToEnd(store));
    const auto& module = store.scan().modules().at(0);
    ASSERT_EQ(module.id, "dev-servers");
    const auto groups = store.figures().groups(module);
    ASSERT_EQ(groups.size(), 1u);

    FakeTimers timers;
    GroupItemsList list(store, module, groups.at(0), GroupItemsList::Placement::detail, timers);
    list.resize(640, 400);
    list.show();
    settle();
    const std::map<std::string, std::string> expected{
        {"python3.11 listening on 8765",
         duruzivoza::L("server.spared.young", duruzivoza::DurationText::interval(12 * hours),
                       duruzivoza::DurationText::interval(1 * hours))},
        {"node listening on 5173", duruzivoza::L("server.spared.terminal")},
    };
    ASSERT_EQ(list.model()->rowCount(), 2);
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        const auto made = list.model()->rowAt(row);
        const auto* shown = dynamic_cast<const CleanupItemRow*>(made.get());
        ASSERT_NE(shown, nullptr);
        const auto rule = expected.find(shown->item().title);
        ASSERT_NE(rule, expected.end()) << shown->item().title;
        SCOPED_TRACE(rule->first);
        EXPECT_EQ(shown->unexecutableReason(), rule->second);
        EXPECT_EQ(shown->mark()->symbol, "info.circle") << "it only informs";
        EXPECT_FALSE(shown->canToggle());
        EXPECT_TRUE(list.model()
                        ->index(row)
                        .data(Qt::AccessibleTextRole)
                        .toString()
                        .contains(QString::fromStdString(rule->second)));
        // The rule takes its own line under the title.
        auto bare = shown->item();
        bare.showsReason = false;
        EXPECT_GT(shown->height(600), CleanupItemRow(bare, false, false, false).height(600));
    }
}

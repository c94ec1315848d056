#include "DeruzevApp/Interface/ModuleFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Cleanup/ModuleFailureBanner.h"
#include "Interface/Cleanup/ModuleFooter.h"
#include "Interface/Cleanup/ModuleGroupsList.h"
#include "Interface/Cleanup/ModuleStateView.h"
#include "Interface/Cleanup/ModuleSummaryStrip.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/FocusOrder.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Frame/RunningCount.h"
#include "Interface/Frame/ScanFootnotes.h"
#include "Interface/Rows/ModuleBlock.h"
#include "Interface/Rows/ModuleStateLine.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Store/Text/StoreTexts.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;
using duruzivoza::ScanFailure;

namespace {

// Notes the folders it was asked to show.
struct FolderReveal final : deruzev::FileReveal {
    std::vector<std::filesystem::path> folders;
    void reveal(const std::filesystem::path&) override {}
    void showFolder(const std::filesystem::path& folder) override { folders.push_back(folder); }
};

// What a state view or state line shows for one module state.
struct StateCase {
    const char* name;
    CleanerStore::Module module;
    bool installDocker;
    QString title;       // the view's title (empty: not checked)
    QString symbol;      // the view's symbol
    QString description; // the view's description
    QString lineSymbol;
    QString lineSentence;
    QString action; // the button's title; empty for none
};

std::vector<StateCase> stateCases() {
    auto withFailure = dimensionRow("cache", ResourceDimension::disk);
    withFailure.failures = {ScanFailure{"f1", "Xcode caches", "Permission denied"}};
    // A reason that reads like a key is shown as it is, never looked up.
    const std::string reason = "module.empty.title";
    return {
        {"scanning", dimensionRow("cache", ResourceDimension::disk, ModuleState::scanning()), false,
         qtText(L("ui.scan_in_progress")), "internaldrive", qtText(L("ui.scan_in_progress.module_detail")), "hourglass",
         qtText(L("ui.scan_in_progress.module_detail")), ""},
        {"stopped", dimensionRow("cache", ResourceDimension::disk, ModuleState::stopped()), false,
         qtText(L("ui.scan_stopped")), "internaldrive", qtText(L("module.stopped.title")), "minus.circle",
         qtText(L("module.stopped.title")), ""},
        {"unavailable", dimensionRow("cache", ResourceDimension::disk, ModuleState::unavailable(reason)), true,
         qtText(L("module.unavailable.title")), "minus.circle", qtText(reason), "minus.circle", qtText(reason), ""},
        {"docker without its application",
         dimensionRow("docker", ResourceDimension::disk, ModuleState::unavailable("The engine is not running.")), false,
         qtText(L("module.unavailable.title")), "minus.circle", "The engine is not running.", "minus.circle",
         "The engine is not running.", ""},
        {"docker with its application",
         dimensionRow("docker", ResourceDimension::disk, ModuleState::unavailable("The engine is not running.")), true,
         qtText(L("module.unavailable.title")), "minus.circle", "The engine is not running.", "minus.circle",
         "The engine is not running.", qtText(L("docker.action.start"))},
        {"needs permission",
         dimensionRow("cache", ResourceDimension::disk, ModuleState::needsPermission("Full Disk Access")), false,
         qtText(L("module.permission.title", std::string("Full Disk Access"))), "lock", qtText(L("access.cost")),
         "lock", qtText(L("module.permission.title", std::string("Full Disk Access"))), qtText(L("access.open"))},
        {"ready", dimensionRow("cache", ResourceDimension::disk), false, qtText(L("module.empty.title")),
         "checkmark.circle", qtText(L("module.empty.body")), "checkmark.circle", qtText(L("module.empty.body")), ""},
        {"ready with failures", withFailure, false, qtText(L("module.empty.title")), "checkmark.circle",
         qtText(L("module.empty.partial")), "checkmark.circle", qtText(L("module.empty.partial")), ""},
    };
}

} // namespace

TEST(ModuleStateView, EachStateHasItsLabelSymbolDescriptionAndAction) {
    for (const auto& c : stateCases()) {
        ModuleFixture fixture;
        if (c.installDocker) {
            fixture.installDockerApplication();
        }
        int accessOpened = 0;
        ModuleStateView view(fixture.store, c.module, [&] { ++accessOpened; });
        EXPECT_EQ(view.title(), c.title) << c.name;
        EXPECT_EQ(view.symbolName(), c.symbol) << c.name;
        EXPECT_EQ(view.description(), c.description) << c.name;
        ModuleStateLine line(fixture.store, c.module, [&] { ++accessOpened; });
        EXPECT_EQ(line.symbolName(), c.lineSymbol) << c.name;
        EXPECT_EQ(line.sentence(), c.lineSentence) << c.name;
        EXPECT_EQ(view.actionButton()->isHidden(), c.action.isEmpty()) << c.name;
        EXPECT_EQ(line.actionButton()->isHidden(), c.action.isEmpty()) << c.name;
        if (c.action.isEmpty()) {
            continue;
        }
        EXPECT_EQ(view.actionButton()->text(), c.action) << c.name;
        EXPECT_EQ(view.actionButton()->accessibleName(), c.action) << c.name;
        EXPECT_EQ(line.actionButton()->text(), c.action) << c.name;
        view.actionButton()->click();
        line.actionButton()->click();
        if (c.installDocker) {
            // The application starts as its desktop entry says, nothing else happens.
            ASSERT_EQ(fixture.started->size(), 2u) << c.name;
            EXPECT_EQ(fixture.started->front(), std::vector<std::string>{"/opt/docker-desktop/bin/docker-desktop"})
                << c.name;
            EXPECT_TRUE(fixture.opened->empty()) << c.name;
            EXPECT_EQ(accessOpened, 0) << c.name;
        } else {
            EXPECT_EQ(accessOpened, 2) << c.name;
            EXPECT_TRUE(fixture.opened->empty()) << c.name;
        }
    }
}

TEST(ModuleStateView, TheOfferFollowsTheApplicationAtEveryRedraw) {
    ModuleFixture fixture;
    const auto docker =
        dimensionRow("docker", ResourceDimension::disk, ModuleState::unavailable("The engine is not running."));
    ModuleStateView view(fixture.store, docker, [] {});
    EXPECT_TRUE(view.actionButton()->isHidden());
    const auto application = fixture.installDockerApplication();
    view.setModule(docker);
    EXPECT_FALSE(view.actionButton()->isHidden());
    std::filesystem::remove_all(application);
    view.setModule(docker);
    EXPECT_TRUE(view.actionButton()->isHidden());
}

TEST(ModuleFailureBanner, ListsEveryFailureAsPlainSelectableText) {
    const std::vector<ScanFailure> failures{{"a", "<b>Xcode</b> caches", "open(/x): Permission denied"},
                                            {"b", "Gradle", "&amp; not read"}};
    ModuleFailureBanner banner(failures);
    const auto labels = banner.entryLabels();
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[0]->text(), "<b>Xcode</b> caches");
    EXPECT_EQ(labels[1]->text(), "open(/x): Permission denied");
    EXPECT_EQ(labels[3]->text(), "&amp; not read");
    for (auto* label : labels) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_TRUE(labels[1]->textInteractionFlags() & Qt::TextSelectableByMouse);
    banner.setFailures({failures[1]});
    EXPECT_EQ(banner.entryLabels().size(), 2u);
}

// The cards the cleanup and memory tabs hand their blocks: the module's
// compact list, which follows the block's focus.
TEST(ModuleGroupsList, TheModuleBlocksCardsAreTheCompactListFollowingTheFocus) {
    ModuleFixture fixture;
    const auto module =
        dimensionRow("dev-servers", ResourceDimension::memory, ModuleState::ready(),
                     {groupItem("a", "server.a", RiskTier::on, 10), groupItem("b", "server.b", RiskTier::on, 20)});
    fixture.store.scan().setModulesForTesting({module});
    int accessOpened = 0;

    ModuleBlock block(fixture.store, module, "server.a",
                      ModuleGroupsList::forModuleBlocks(
                          fixture.store, [&] { ++accessOpened; }, Timers::live()),
                      Brand::labelBlue(), Timers::live());
    auto* list = qobject_cast<ModuleGroupsList*>(block.groupCards());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->actionableIDs(), (std::vector<std::string>{"server.a", "server.b"}));
    EXPECT_EQ(list->focusedGroupID(), std::optional<std::string>("server.a"));
    block.setFocusedGroupID("server.b");
    EXPECT_EQ(list->focusedGroupID(), std::optional<std::string>("server.b"));

    // With no groups the compact list states the module in one line, whose
    // way to the access settings is the one the maker was given.
    const auto locked =
        dimensionRow("dev-servers", ResourceDimension::memory, ModuleState::needsPermission("Full Disk Access"));
    fixture.store.scan().setModulesForTesting({locked});
    ModuleBlock empty(fixture.store, locked, std::nullopt,
                      ModuleGroupsList::forModuleBlocks(
                          fixture.store, [&] { ++accessOpened; }, Timers::live()),
                      Brand::labelBlue(), Timers::live());
    auto* emptyList = qobject_cast<ModuleGroupsList*>(empty.groupCards());
    ASSERT_NE(emptyList, nullptr);
    EXPECT_EQ(emptyList->stateView(), nullptr);
    ASSERT_NE(emptyList->stateLine(), nullptr);
    emptyList->stateLine()->actionButton()->click();
    EXPECT_EQ(accessOpened, 1);
}

TEST(ModuleGroupsList, NoteGroupsFoldBehindOneToggleOnlyInDiskModules) {
    const std::vector<duruzivoza::CleanupItem> items{groupItem("a", "cache.group.a", RiskTier::on, 10),
                                                     groupItem("n1", "cache.group.n1", RiskTier::info, 10),
                                                     groupItem("n2", "cache.group.n2", RiskTier::info, 10)};
    ModuleFixture fixture;
    const auto disk = dimensionRow("cache", ResourceDimension::disk, ModuleState::ready(), items);
    const auto memory = dimensionRow("dev-servers", ResourceDimension::memory, ModuleState::ready(), items);
    fixture.store.scan().setModulesForTesting({disk, memory});
    auto cardOf = [](const CleanerStore::Module&, const CleanerStore::Group&, bool) { return new QWidget; };

    ModuleGroupsList diskList(
        fixture.store, "cache", {}, true, std::nullopt, [] {}, cardOf, Timers::live());
    EXPECT_EQ(diskList.actionableIDs(), std::vector<std::string>{"cache.group.a"});
    EXPECT_EQ(diskList.noteIDs(), (std::vector<std::string>{"cache.group.n1", "cache.group.n2"}));
    EXPECT_FALSE(diskList.noteGroups()->isHidden());
    EXPECT_FALSE(diskList.noteGroups()->isOpen());
    EXPECT_EQ(diskList.noteGroups()->toggle()->text(), qtText(L("module.notes.count", 2LL)));
    EXPECT_EQ(diskList.noteGroups()->toggle()->accessibleName(), diskList.noteGroups()->toggle()->text());

    // In other dimensions a group of notes is an ordinary card.
    ModuleGroupsList memoryList(
        fixture.store, "dev-servers", {}, true, std::nullopt, [] {}, cardOf, Timers::live());
    EXPECT_EQ(memoryList.actionableIDs().size(), 3u);
    EXPECT_TRUE(memoryList.noteIDs().empty());
    EXPECT_TRUE(memoryList.noteGroups()->isHidden());
}

TEST(ModuleGroupsList, NewUserTheNotesLineCountsTheNotesItOpensOnto) {
    // One note group holding two notes: the line says 2, as the card under
    // it counts 2 items.
    const std::vector<duruzivoza::CleanupItem> items{groupItem("a", "cache.group.a", RiskTier::on, 10),
                                                     groupItem("n1", "cache.group.n", RiskTier::info, 10),
                                                     groupItem("n2", "cache.group.n", RiskTier::info, 10)};
    ModuleFixture fixture;
    const auto disk = dimensionRow("cache", ResourceDimension::disk, ModuleState::ready(), items);
    fixture.store.scan().setModulesForTesting({disk});
    auto cardOf = [](const CleanerStore::Module&, const CleanerStore::Group&, bool) { return new QWidget; };
    ModuleGroupsList list(
        fixture.store, "cache", {}, true, std::nullopt, [] {}, cardOf, Timers::live());
    ASSERT_EQ(list.noteIDs(), std::vector<std::string>{"cache.group.n"});
    EXPECT_EQ(list.noteGroups()->toggle()->text(), qtText(L("module.notes.count", 2LL)));
}

TEST(ModuleGroupsList, NewUserTabReachesEachCardsControlsBeforeTheNotesLine) {
    // The cards arrive with the scan, after the notes line was made: Tab
    // still walks them in the order drawn, the notes line after them, and so
    // do cards a later scan adds.
    ModuleFixture fixture;
    auto disk = dimensionRow("cache", ResourceDimension::disk, ModuleState::scanning(), {});
    fixture.store.scan().setModulesForTesting({disk});
    auto cardOf = [](const CleanerStore::Module&, const CleanerStore::Group& group, bool) {
        auto* card = new QPushButton(QString::fromStdString(group.id));
        card->setFocusPolicy(Qt::StrongFocus);
        return card;
    };
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("before"));
    column->addWidget(before);
    auto* list = new ModuleGroupsList(
        fixture.store, "cache", {}, true, std::nullopt, [] {}, cardOf, Timers::live());
    column->addWidget(list);
    auto* after = new QPushButton(QStringLiteral("after"));
    column->addWidget(after);

    auto names = [&] {
        std::vector<std::string> order;
        for (QWidget* reached : FocusOrder::reached(&window)) {
            if (reached == list->noteGroups()->toggle()) {
                order.push_back("notes");
            } else if (auto* button = qobject_cast<QPushButton*>(reached)) {
                order.push_back(button->text().toStdString());
            }
        }
        return order;
    };
    disk.state = ModuleState::ready();
    disk.items = {groupItem("a", "cache.group.a", RiskTier::on, 10),
                  groupItem("n1", "cache.group.n", RiskTier::info, 10)};
    fixture.store.scan().setModulesForTesting({disk});
    EXPECT_EQ(names(), (std::vector<std::string>{"before", "cache.group.a", "notes", "cache.group.n", "after"}));

    disk.items.push_back(groupItem("b", "cache.group.b", RiskTier::on, 10));
    fixture.store.scan().setModulesForTesting({disk});
    EXPECT_EQ(names(), (std::vector<std::string>{"before", "cache.group.a", "cache.group.b", "notes", "cache.group.n",
                                                 "after"}));
}

TEST(ModuleGroupsList, TheNotesFollowTheFocusUntilTheUserChooses) {
    ModuleFixture fixture;
    const auto disk = dimensionRow("cache", ResourceDimension::disk, ModuleState::ready(),
                                   {groupItem("n1", "cache.group.n1", RiskTier::info, 10)});
    fixture.store.scan().setModulesForTesting({disk});
    std::vector<std::pair<std::string, bool>> made;
    auto cardOf = [&](const CleanerStore::Module&, const CleanerStore::Group& group, bool startsOpen) {
        made.emplace_back(group.id, startsOpen);
        return new QWidget;
    };
    ModuleGroupsList list(
        fixture.store, "cache", {}, true, std::string("cache.group.n1"), [] {}, cardOf, Timers::live());
    // The focused note opens the notes, and its card starts open.
    EXPECT_TRUE(list.noteGroups()->isOpen());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0].second);
    list.setFocusedGroupID(std::nullopt);
    EXPECT_FALSE(list.noteGroups()->isOpen());
    list.setFocusedGroupID(std::string("cache.group.n1"));
    EXPECT_TRUE(list.noteGroups()->isOpen());
    // A press wins over the focus from then on.
    list.noteGroups()->toggle()->click();
    EXPECT_FALSE(list.noteGroups()->isOpen());
    list.setFocusedGroupID(std::nullopt);
    list.setFocusedGroupID(std::string("cache.group.n1"));
    EXPECT_FALSE(list.noteGroups()->isOpen());
    // Return on the focused toggle presses it as well.
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(list.noteGroups()->toggle(), &returnKey);
    EXPECT_TRUE(list.noteGroups()->isOpen());
    // A rescan that keeps the group keeps its card.
    QWidget* card = list.card("cache.group.n1");
    fixture.store.scan().setModulesForTesting({disk});
    EXPECT_EQ(list.card("cache.group.n1"), card);
    EXPECT_EQ(made.size(), 1u);
}

TEST(ModuleGroupsList, WithoutGroupsTheStateStandsInCompactOrFull) {
    ModuleFixture fixture;
    auto module = dimensionRow("cache", ResourceDimension::disk);
    module.failures = {ScanFailure{"f", "Part", "Detail"}};
    fixture.store.scan().setModulesForTesting({module});
    ModuleGroupsList compact(
        fixture.store, "cache", {}, true, std::nullopt, [] {}, {}, Timers::live());
    ASSERT_NE(compact.failureBanner(), nullptr);
    ASSERT_NE(compact.stateLine(), nullptr);
    EXPECT_EQ(compact.stateView(), nullptr);
    EXPECT_EQ(compact.stateLine()->sentence(), qtText(L("module.empty.partial")));
    ModuleGroupsList full(
        fixture.store, "cache", {}, false, std::nullopt, [] {}, {}, Timers::live());
    ASSERT_NE(full.stateView(), nullptr);
    EXPECT_EQ(full.stateLine(), nullptr);
    EXPECT_GE(full.stateView()->minimumHeight(), 260);
    // Once results land the state gives way to the cards, and the banner goes with the failures.
    module.failures.clear();
    module.items = {groupItem("a", "cache.group.a", RiskTier::on, 10)};
    fixture.store.scan().setModulesForTesting({module});
    EXPECT_EQ(compact.stateLine(), nullptr);
    EXPECT_EQ(compact.failureBanner(), nullptr);
    EXPECT_EQ(full.stateView(), nullptr);
    EXPECT_EQ(full.actionableIDs(), std::vector<std::string>{"cache.group.a"});
}

TEST(ModuleSummaryStrip, DrawsTheKindOfSummaryTheStoreGives) {
    auto elsewhere = groupItem("far", "g", RiskTier::on, 4000);
    elsewhere.volumeURL = "/media/other";
    auto lowerBound = groupItem("part", "g", RiskTier::on, 100);
    lowerBound.isPartialMeasurement = true;
    auto scanning = dimensionRow("cache", ResourceDimension::disk, ModuleState::scanning());
    struct Case {
        const char* name;
        CleanerStore::Module module;
        std::optional<std::int64_t> available;
        ModuleSummaryStrip::Kind kind;
        std::vector<QString> labels;
        bool freeSpace;
        QString leading;
    };
    const QString selected = qtText(L("ui.selected")), found = qtText(L("ui.found_total")),
                  other = qtText(L("ui.other_volumes"));
    const Case cases[] = {
        {"one volume",
         dimensionRow("cache", ResourceDimension::disk, ModuleState::ready(), {groupItem("a", "g", RiskTier::on, 10)}),
         5000,
         ModuleSummaryStrip::Kind::bytes,
         {selected, found},
         true,
         ""},
        {"other volumes",
         dimensionRow("cache", ResourceDimension::disk, ModuleState::ready(), {elsewhere}),
         5000,
         ModuleSummaryStrip::Kind::bytes,
         {selected, found, other},
         true,
         ""},
        {"home volume not read",
         dimensionRow("cache", ResourceDimension::disk, ModuleState::ready(), {lowerBound}),
         std::nullopt,
         ModuleSummaryStrip::Kind::bytes,
         {selected, found},
         false,
         ""},
        {"memory",
         dimensionRow("memory", ResourceDimension::memory, ModuleState::ready(),
                      {groupItem("a", "g", RiskTier::on, 10)}),
         5000,
         ModuleSummaryStrip::Kind::bytes,
         {selected, found},
         false,
         ""},
        {"ai-permissions",
         dimensionRow("ai-permissions", ResourceDimension::security),
         5000,
         ModuleSummaryStrip::Kind::none,
         {},
         false,
         ""},
        {"scanning, nothing found", scanning, 5000, ModuleSummaryStrip::Kind::unmeasured, {}, true, ""},
        {"not measured before the volume", scanning, std::nullopt, ModuleSummaryStrip::Kind::unmeasured, {}, false, ""},
        {"stopped",
         dimensionRow("cache", ResourceDimension::disk, ModuleState::stopped()),
         5000,
         ModuleSummaryStrip::Kind::unmeasured,
         {},
         true,
         qtText(L("module.stopped.title"))},
        {"unavailable memory",
         dimensionRow("memory", ResourceDimension::memory, ModuleState::unavailable("No /proc")),
         5000,
         ModuleSummaryStrip::Kind::unmeasured,
         {},
         false,
         "No /proc"},
    };
    for (const auto& c : cases) {
        ModuleFixture fixture;
        fixture.store.volume().setVolumesForTesting(std::filesystem::path("/"), {"/", "/media/other"});
        fixture.store.volume().setAvailableBytesForTesting(c.available);
        fixture.store.scan().setModulesForTesting({c.module});
        fixture.store.selection().setSelectedItemIDsForTesting({"a"});
        ModuleSummaryStrip strip(fixture.store, c.module.id, Timers::live());
        EXPECT_EQ(strip.kind(), c.kind) << c.name;
        std::vector<QString> labels;
        for (const auto& column : strip.columns()) {
            labels.push_back(column.label);
        }
        EXPECT_EQ(labels, c.labels) << c.name;
        EXPECT_EQ(strip.dividerCount(), std::max<int>(0, static_cast<int>(c.labels.size()) - 1)) << c.name;
        EXPECT_EQ(strip.freeSpace().has_value(), c.freeSpace) << c.name;
        EXPECT_EQ(strip.leadingText(), c.leading) << c.name;
        EXPECT_EQ(strip.isHidden(), c.kind == ModuleSummaryStrip::Kind::none) << c.name;
        if (c.kind == ModuleSummaryStrip::Kind::unmeasured) {
            EXPECT_GE(strip.minimumHeight(), ModuleSummaryStrip::unmeasuredMinimumHeight) << c.name;
        }
        if (labels.size() == 3) {
            EXPECT_EQ(strip.columns()[2].toolTip, qtText(L("ui.other_volumes.detail"))) << c.name;
            EXPECT_EQ(strip.columns()[2].value, qtText(formatted({4000, false}))) << c.name;
        }
    }
}

TEST(ModuleSummaryStrip, FollowsTheSelectionAndTheCountsOfTheSecurityModule) {
    ModuleFixture fixture;
    auto module = dimensionRow("cache", ResourceDimension::disk, ModuleState::ready(),
                               {groupItem("a", "g", RiskTier::on, 1000), groupItem("b", "g", RiskTier::on, 500)});
    auto security = dimensionRow("security", ResourceDimension::security);
    security.counts = {{"examined", 12}, {"flagged", 1}};
    fixture.store.scan().setModulesForTesting({module, security});
    ModuleSummaryStrip strip(fixture.store, "cache", Timers::live());
    EXPECT_EQ(strip.columns()[0].value, qtText(formatted({0, false})));
    fixture.store.selection().toggle(module.items[0]);
    EXPECT_EQ(strip.columns()[0].value, qtText(formatted({1000, false})));
    EXPECT_EQ(strip.columns()[1].value, qtText(formatted({1500, false})));

    ModuleSummaryStrip counts(fixture.store, "security", Timers::live());
    EXPECT_EQ(counts.kind(), ModuleSummaryStrip::Kind::counts);
    ASSERT_GE(counts.columns().size(), 2u);
    EXPECT_EQ(counts.dividerCount(), static_cast<int>(counts.columns().size()) - 1);
    const auto summary = fixture.store.figures().summary(security);
    const auto& figures = std::get<ModuleSummary::Counts>(summary.value).summary.figures;
    ASSERT_EQ(counts.columns().size(), figures.size());
    EXPECT_EQ(counts.columns()[0].value, QLocale().toString(figures[0].value));
    EXPECT_EQ(counts.columns()[0].label, QString::fromStdString(figures[0].label));
}

TEST(ModuleFooter, EveryModuleGetsTheFooterOfItsDimension) {
    struct Case {
        const char* id;
        ResourceDimension dimension;
        ModuleFooter::Kind kind;
        std::string note;
        bool button;
    };
    const Case cases[] = {
        {"cache", ResourceDimension::disk, ModuleFooter::Kind::cleanupBar, "", false},
        {"user-junk", ResourceDimension::disk, ModuleFooter::Kind::cleanupBar, "", false},
        {"ai-residue", ResourceDimension::disk, ModuleFooter::Kind::cleanupBar, "", false},
        {"project-artifacts", ResourceDimension::disk, ModuleFooter::Kind::cleanupBar, "", false},
        {"docker", ResourceDimension::disk, ModuleFooter::Kind::cleanupBar, "", false},
        {"large-and-duplicate", ResourceDimension::disk, ModuleFooter::Kind::cleanupBar, "", false},
        {"browser-privacy", ResourceDimension::disk, ModuleFooter::Kind::cleanupBar, "", false},
        {"uninstaller", ResourceDimension::disk, ModuleFooter::Kind::cleanupBar, "", false},
        {"disk-map", ResourceDimension::disk, ModuleFooter::Kind::none, "", false},
        {"memory", ResourceDimension::memory, ModuleFooter::Kind::note, "plan.unsupported.signal", false},
        {"dev-servers", ResourceDimension::memory, ModuleFooter::Kind::note, "plan.unsupported.signal", false},
        {"startup", ResourceDimension::startup, ModuleFooter::Kind::note, "startup.open_settings.help", true},
        {"security", ResourceDimension::security, ModuleFooter::Kind::note, "security.action.none", false},
        {"ai-permissions", ResourceDimension::security, ModuleFooter::Kind::note, "security.action.none", false},
    };
    for (const auto& c : cases) {
        ModuleFixture fixture;
        fixture.store.scan().setModulesForTesting({dimensionRow(c.id, c.dimension)});
        ModuleFooter footer(fixture.store, c.id, nullptr, std::make_shared<QuietReveal>());
        EXPECT_EQ(footer.kind(), c.kind) << c.id;
        EXPECT_EQ(footer.cleanupBar() != nullptr, c.kind == ModuleFooter::Kind::cleanupBar) << c.id;
        EXPECT_EQ(footer.noteKey(), c.note) << c.id;
        EXPECT_EQ(footer.settingsButton() != nullptr, c.button) << c.id;
        if (footer.note()) {
            EXPECT_EQ(footer.note()->text(), qtText(L(c.note))) << c.id;
            // The note is cut after two lines; the whole of it is the hover help.
            EXPECT_LE(footer.note()->maximumHeight(), 2 * footer.note()->fontMetrics().lineSpacing()) << c.id;
            EXPECT_TRUE(footer.note()->toolTip().contains(qtText(L(c.note)).toHtmlEscaped())) << c.id;
        }
    }
}

TEST(ModuleFooter, TheCleanupBarIsEnabledOnlyForAReadyModuleOutsideARun) {
    struct Case {
        const char* name;
        ModuleState state;
        CleanupPhase phase;
        bool enabled;
    };
    const Case cases[] = {
        {"ready", ModuleState::ready(), CleanupPhase{}, true},
        {"ready in review", ModuleState::ready(), CleanupPhase{CleanupPhase::Review{}}, true},
        {"ready while running", ModuleState::ready(), CleanupPhase{CleanupPhase::Running{}}, false},
        {"scanning", ModuleState::scanning(), CleanupPhase{}, false},
        {"stopped", ModuleState::stopped(), CleanupPhase{}, false},
        {"unavailable", ModuleState::unavailable("r"), CleanupPhase{}, false},
        {"needs permission", ModuleState::needsPermission("p"), CleanupPhase{}, false},
    };
    for (const auto& c : cases) {
        ModuleFixture fixture;
        const auto module =
            dimensionRow("cache", ResourceDimension::disk, c.state, {groupItem("a", "g", RiskTier::on, 1000)});
        fixture.store.scan().setModulesForTesting({module});
        fixture.store.selection().setSelectedItemIDsForTesting({"a"});
        fixture.store.cleanup().setCleanupPhaseForTesting(c.phase);
        ModuleFooter footer(fixture.store, "cache", nullptr, std::make_shared<QuietReveal>());
        EXPECT_EQ(footer.cleanupBar()->button()->isEnabled(), c.enabled) << c.name;
    }
    // Pressing it plans the module's selection.
    ModuleFixture fixture;
    fixture.store.scan().setModulesForTesting({dimensionRow("cache", ResourceDimension::disk, ModuleState::ready(),
                                                            {groupItem("a", "g", RiskTier::on, 1000)})});
    fixture.store.selection().setSelectedItemIDsForTesting({"a"});
    ModuleFooter footer(fixture.store, "cache", nullptr, std::make_shared<QuietReveal>());
    footer.cleanupBar()->button()->click();
    EXPECT_TRUE(std::holds_alternative<CleanupPhase::Review>(fixture.store.cleanup().cleanupPhase().value));
    EXPECT_TRUE(footer.cleanupBar()->button()->isEnabled()); // a review leaves it enabled
}

TEST(ModuleFooter, TheStartupButtonOpensTheAutostartFolderWhenThereIsOne) {
    qunsetenv("XDG_CONFIG_HOME");
    ModuleFixture fixture;
    fixture.store.scan().setModulesForTesting({dimensionRow("startup", ResourceDimension::startup)});
    {
        ModuleFooter footer(fixture.store, "startup", nullptr, std::make_shared<QuietReveal>());
        EXPECT_FALSE(footer.settingsButton()->isEnabled());
        EXPECT_EQ(footer.settingsButton()->accessibleName(), qtText(L("startup.open_settings")));
    }
    const auto folder = fixture.home / ".config" / "autostart";
    std::filesystem::create_directories(folder);
    auto reveal = std::make_shared<FolderReveal>();
    ModuleFooter footer(fixture.store, "startup", nullptr, reveal);
    ASSERT_TRUE(footer.settingsButton()->isEnabled());
    footer.settingsButton()->click();
    EXPECT_EQ(reveal->folders, std::vector<std::filesystem::path>{folder});
    EXPECT_TRUE(fixture.opened->empty()); // never handed to the URL handler
}

TEST(ScanFootnotes, ListsBlockedModulesOfItsFilterTheAccessLineAndTheError) {
    ModuleFixture fixture;
    fixture.store.scan().setModulesForTesting({
        dimensionRow("cache", ResourceDimension::disk, ModuleState::stopped()),
        dimensionRow("docker", ResourceDimension::disk, ModuleState::needsPermission("Docker socket")),
        dimensionRow("memory", ResourceDimension::memory, ModuleState::unavailable("No /proc")),
        dimensionRow("user-junk", ResourceDimension::disk, ModuleState::ready()),
        dimensionRow("ai-residue", ResourceDimension::disk, ModuleState::scanning()),
    });
    const QString stopped = qtText(L("ui.module_blocked", std::string("Title of cache"), L("module.stopped.title")));
    const QString permission = qtText(L("ui.module_blocked", std::string("Title of docker"),
                                        L("module.permission.title", std::string("Docker socket"))));
    const QString unavailable = qtText(L("ui.module_blocked", std::string("Title of memory"), std::string("No /proc")));
    int opened = 0;
    ScanFootnotes all(
        fixture.store, nullptr, [&] { ++opened; }, std::nullopt);
    EXPECT_EQ(all.lineTexts(), (std::vector<QString>{stopped, permission, unavailable}));
    ScanFootnotes tab(
        fixture.store, nullptr, [&] { ++opened; }, AppTabs::moduleIDs(AppTab::cleanup));
    EXPECT_EQ(tab.lineTexts(), (std::vector<QString>{stopped, permission}));
    ScanFootnotes pane(
        fixture.store, nullptr, [&] { ++opened; }, std::vector<std::string>{});
    EXPECT_TRUE(pane.lineTexts().empty());
    EXPECT_TRUE(pane.isHidden());
    EXPECT_EQ(pane.accessButton(), nullptr);

    // Unreadable files alone show no access line; an obstacle does.
    auto report = duruzivoza::AccessReport::clear();
    report.unreadableFileCount = 4;
    fixture.store.scan().setAccessReportForTesting(report);
    EXPECT_EQ(pane.accessButton(), nullptr);
    report.obstacles.push_back({});
    fixture.store.scan().setAccessReportForTesting(report);
    ASSERT_NE(pane.accessButton(), nullptr);
    EXPECT_FALSE(pane.isHidden());
    EXPECT_EQ(pane.lineTexts(), std::vector<QString>{qtText(L("ui.unreadable_roots", 1LL))});
    EXPECT_EQ(pane.accessButton()->accessibleName(), qtText(L("access.open")));
    pane.accessButton()->click();
    EXPECT_EQ(opened, 1);
}

#include "DeruzevApp/Interface/GroupFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/FakeStartupSwitch.h"
#include "Interface/Cleanup/CleanupItemRow.h"
#include "Interface/Cleanup/GroupItemsList.h"
#include "Interface/Cleanup/RowEnvironment.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/ItemRow.h"
#include "Interface/Frame/FileReveal.h"
#include "Interface/Rows/ProcessRow.h"
#include "Interface/Rows/SecurityFindingRow.h"
#include "Interface/Rows/StartupItemRow.h"
#include "Modules/Security/SecurityCleaner.h"
#include "Modules/Startup/StartupCleaner.h"
#include "Services/Commands/CommandRunner.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdCatalogue.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdDisabledList.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdJob.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdStartupSwitch.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StartupSwitches.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Shell/WindowState.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupDetail;
using duruzivoza::CleanupItem;
using duruzivoza::Finding;
using duruzivoza::FindingStanding;
using duruzivoza::FindingSubject;
using duruzivoza::L;
using duruzivoza::RemovalMethod;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;
using duruzivoza::StartupScope;
using duruzivoza::test::TemporaryFolder;
using Hit = ItemRow::Hit;
namespace fs = std::filesystem;

namespace {

struct FindingReveal final : FileReveal {
    std::vector<fs::path> revealed;
    void reveal(const fs::path& item) override { revealed.push_back(item); }
};

CleanupItem finding(std::string id, FindingSubject subject, FindingStanding standing,
                    std::optional<fs::path> path = std::nullopt) {
    auto made = groupItem(std::move(id), RiskTier::info, std::nullopt, "security.group.persistence",
                          RemovalMethod::notRemovable("Reported only"));
    made.title = "Finding " + made.id;
    made.finding = Finding{subject, standing};
    made.path = std::move(path);
    return made;
}

CleanupItem startupJob(std::string id, std::string label, bool isOn, RiskTier risk = RiskTier::off,
                       bool isSystemsOwn = false) {
    auto made = groupItem(std::move(id), risk, std::nullopt, "startup.group.session",
                          RemovalMethod::startupSwitch(std::move(label), StartupScope::user, isOn, isSystemsOwn));
    made.title = "Job " + made.id;
    return made;
}

// A group list inside a screen that provides the rows' doors.
struct Screen {
    TemporaryFolder folder;
    UserDefaults defaults{folder.path()};
    WindowState windowState{defaults};
    std::shared_ptr<FakeStartupSwitch> service = std::make_shared<FakeStartupSwitch>();
    std::shared_ptr<FindingReveal> reveal = std::make_shared<FindingReveal>();
    std::unique_ptr<CleanerStore> store;
    QWidget host;
    GroupItemsList* list = nullptr;

    Screen(std::vector<CleanerStore::Module> modules, bool gated = false) {
        if (gated) {
            service->gate = std::make_shared<Gate>();
        }
        auto parts = quietParts({});
        parts.homeDirectory = "/home/u";
        parts.startupSwitch = service;
        store = std::make_unique<CleanerStore>(std::move(parts));
        store->scan().setModulesForTesting(std::move(modules));
        new RowEnvironment(&host, &windowState, reveal);
        auto* column = new QVBoxLayout(&host);
        const auto& module = store->scan().modules().at(0);
        list = new GroupItemsList(*store, module, store->figures().groups(module).at(0),
                                  GroupItemsList::Placement::detail, Timers::live());
        column->addWidget(list);
        host.resize(560, 700);
        host.show();
        settle();
    }
    ~Screen() {
        if (service->gate) {
            service->gate->open();
        }
        delete list;
        store.reset();
    }

    GroupItemsView* view() const { return list->view(); }
    GroupItemsModel* model() const { return list->model(); }
    std::unique_ptr<ItemRow> row(int index = 0) const { return model()->rowAt(index); }
    const StartupItemRow& startup(const std::unique_ptr<ItemRow>& shown) const {
        return dynamic_cast<const StartupItemRow&>(*shown);
    }
    // The centre of a part of a row, in viewport coordinates.
    QPoint at(int index, const QRectF& local) const {
        const QRectF rect = view()->delegate().rowRect(view()->visualRect(model()->index(index)), index);
        return local.translated(rect.topLeft()).center().toPoint();
    }
    void click(QPoint point) { clickAt(view()->viewport(), point); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view(), &press);
    }
};

} // namespace

TEST(SecurityFindingRow, BadgeAndMeaningBarFollowTheStanding) {
    struct Case {
        FindingStanding standing;
        const char* labelKey;
        bool attention;
    };
    const Case cases[] = {
        {FindingStanding::signed_, "security.standing.signed", false},
        {FindingStanding::unvouched, "security.standing.unvouched", true},
        {FindingStanding::suspicious, "security.standing.suspicious", true},
        {FindingStanding::withdrawn, "security.standing.withdrawn", true},
        {FindingStanding::notChecked, "security.standing.not_checked", false},
        {FindingStanding::stated, nullptr, false},
    };
    for (const auto& c : cases) {
        auto item = finding("f", FindingSubject::application, c.standing);
        item.warning = "What it means";
        const SecurityFindingRow row(item, true);
        EXPECT_EQ(row.badgeText(), c.labelKey ? std::optional<QString>(qtText(L(c.labelKey))) : std::nullopt)
            << static_cast<int>(c.standing);
        // A plain statement has no badge: the title line holds the title only.
        EXPECT_EQ(row.badgeRect(400).isNull(), c.labelKey == nullptr);
        EXPECT_EQ(row.meaningBarColour(),
                  c.attention ? Brand::attention().current() : Brand::secondaryLabel().current());
        EXPECT_FALSE(row.meaningRect(400).isNull());
    }
}

TEST(SecurityFindingRow, TheClosingSectionHoldsTheLimitationAndTheDoors) {
    struct Case {
        const char* name;
        FindingSubject subject;
        std::optional<fs::path> path;
        bool showsLimitation;
        bool canOpenStartup;
        bool closing;
        std::vector<std::string> doors;
    };
    const Case cases[] = {
        {"limitation stated once below", FindingSubject::note, std::nullopt, false, false, false, {}},
        {"own limitation", FindingSubject::note, std::nullopt, true, false, true, {}},
        {"doors only", FindingSubject::application, "/Applications/A.app", false, false, true, {"finder"}},
        {"startup item", FindingSubject::startupItem, "/home/u/a.plist", false, true, true, {"finder", "startup"}},
        {"no startup module", FindingSubject::startupItem, "/home/u/a.plist", false, false, true, {"finder"}},
        // No settings pane to open: the door is left out, and so is the section.
        {"settings", FindingSubject::macosSetting, std::nullopt, false, true, false, {}},
    };
    for (const auto& c : cases) {
        const SecurityFindingRow row(finding("f", c.subject, FindingStanding::signed_, c.path), c.showsLimitation,
                                     c.canOpenStartup, "/home/u");
        EXPECT_EQ(row.showsClosing(), c.closing) << c.name;
        EXPECT_EQ(row.limitationText().has_value(), c.showsLimitation) << c.name;
        std::vector<std::string> doors;
        for (const auto& door : row.doors()) {
            doors.emplace_back(door.id());
        }
        EXPECT_EQ(doors, c.doors) << c.name;
        for (int index = 0; index < static_cast<int>(c.doors.size()); ++index) {
            const QRectF door = row.doorRect(index, 420);
            EXPECT_EQ(row.hitTest(door.center(), 420), Hit::door) << c.name;
            EXPECT_EQ(row.doorAt(door.center(), 420), index) << c.name;
        }
    }
    // Stating the limitation takes a line.
    const auto note = finding("n", FindingSubject::note, FindingStanding::stated);
    EXPECT_GT(SecurityFindingRow(note, true).height(400), SecurityFindingRow(note, false).height(400));
}

TEST(SecurityFindingRow, LocationAndFactsAreShownAsTheyAreAndCopied) {
    auto item = finding("f", FindingSubject::startupItem, FindingStanding::unvouched,
                        "/home/u/Library/LaunchAgents/<b>x</b>\u202E.plist");
    item.details = {{"location", "Location", "/home/u/Library/LaunchAgents"},
                    {"signer", "Signed by", "Nobody & Co"},
                    {"found-in", "Found in", "LaunchAgents"}};
    const SecurityFindingRow row(item, true, false, "/home/u");
    // The home folder reads "~"; a bidirectional override is made visible.
    EXPECT_EQ(row.locationText(), QStringLiteral("\u2068~/Library/LaunchAgents/<b>x</b>\\u{202E}.plist\u2069"));
    EXPECT_EQ(row.copyText(), QStringLiteral("~/Library/LaunchAgents/<b>x</b>\u202E.plist"));
    // The location details are left out of the facts beside the location line.
    ASSERT_EQ(row.finding().facts.size(), 1u);
    EXPECT_FALSE(row.factsRect(400).isNull());
    const auto copyable = row.copyableTexts();
    ASSERT_EQ(copyable.size(), 2u);
    EXPECT_EQ(copyable[0].menuTitle, qtText(L("ui.row.copy_location")));
    EXPECT_EQ(copyable[1].menuTitle, qtText(L("ui.row.copy_value", std::string("Signed by"))));
    EXPECT_EQ(copyable[1].text, "Nobody & Co");
    // The home itself is "~"; a neighbour whose name only begins like it stays whole.
    EXPECT_EQ(SecurityFindingRow(finding("h", FindingSubject::application, FindingStanding::signed_, "/home/u"), true,
                                 false, "/home/u")
                  .copyText(),
              "~");
    EXPECT_EQ(SecurityFindingRow(finding("h", FindingSubject::application, FindingStanding::signed_, "/home/ux/y"),
                                 true, false, "/home/u")
                  .copyText(),
              "/home/ux/y");
}

// A reading of the system names a kernel's word as outside text: shown made
// visible, as paths are; the sentence's own isolates stay.
TEST(SecurityFindingRow, AReadingShowsTheKernelsWordEscapedAgreesWithTheDesktop) {
    duruzivoza::SystemProtectionReport report;
    report.readings = {{duruzivoza::ProtectionReading::Kind::lockdown, duruzivoza::ProtectionReading::State::unknown,
                        L("security.protection.unknown", std::string("\u2068[\x1b[31mred\xff]\u2069")), std::nullopt}};
    const auto rows = duruzivoza::SecurityCleaner::protectionRows(report);
    const auto found = std::find_if(rows.begin(), rows.end(), [](const CleanupItem& row) {
        return row.finding && row.finding->subject == FindingSubject::macosReading;
    });
    ASSERT_NE(found, rows.end());
    const SecurityFindingRow row(*found, true, false, "/home/u");
    const auto text = row.accessibleText();
    EXPECT_TRUE(text.contains(QStringLiteral("\u2068[\\u{001B}[31mred\\x{FF}]\u2069"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0x1B)));
}

TEST(SecurityFindingRow, DoorsRevealTheItemAndOpenTheStartupModuleWhileThereIsOne) {
    const fs::path plist = "/home/u/Library/LaunchAgents/org.example.plist";
    auto security =
        groupModule("security", {finding("f", FindingSubject::startupItem, FindingStanding::suspicious, plist)},
                    ResourceDimension::security);
    auto startup = groupModule("startup", {startupJob("job", "org.example.agent", true)}, ResourceDimension::startup);
    Screen screen({security, startup});

    auto shown = screen.row();
    const auto* row = dynamic_cast<const SecurityFindingRow*>(shown.get());
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->doors().size(), 2u);
    const double width = screen.view()->delegate().rowWidth();

    // Hover lights the door under the pointer, from the view's mouse tracking.
    const QPoint finder = screen.at(0, row->doorRect(0, width));
    QMouseEvent move(QEvent::MouseMove, finder, screen.view()->viewport()->mapToGlobal(finder), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(screen.view()->viewport(), &move);
    EXPECT_EQ(screen.model()->hoveredDoor(), (std::pair{0, 0}));

    screen.click(finder);
    EXPECT_EQ(screen.reveal->revealed, std::vector<fs::path>{plist});

    screen.click(screen.at(0, row->doorRect(1, width)));
    ASSERT_TRUE(screen.windowState.focus().has_value());
    EXPECT_EQ(screen.windowState.focus()->moduleID, "startup");
    EXPECT_EQ(screen.windowState.focus()->groupID, std::nullopt);

    // The context menu holds the copies and the same doors.
    std::vector<QString> titles;
    QObject owner;
    for (auto* action : screen.view()->menuActions(0, &owner)) {
        titles.push_back(action->text());
    }
    EXPECT_EQ(titles, (std::vector<QString>{qtText(L("ui.row.copy_location")), qtText(L("security.door.finder")),
                                            qtText(L("security.door.startup"))}));

    // Without a startup module the door goes.
    screen.store->scan().setModulesForTesting({security});
    settle();
    shown = screen.row();
    EXPECT_EQ(dynamic_cast<const SecurityFindingRow&>(*shown).doors().size(), 1u);
}

TEST(SecurityFindingRow, CopyGivesTheCurrentRowsLocation) {
    const fs::path app = "/home/u/Applications/Tool.app";
    Screen screen({groupModule("security", {finding("f", FindingSubject::application, FindingStanding::signed_, app)},
                               ResourceDimension::security)});
    QGuiApplication::clipboard()->setText("before");
    QApplication::setActiveWindow(&screen.host);
    screen.view()->setFocus();
    screen.view()->setCurrentIndex(screen.model()->index(0));
    QTest::keySequence(screen.view(), QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "~/Applications/Tool.app");
}

TEST(ItemRow, EachKindOfRowAnswersTheListForThePartsItHas) {
    // The list knows rows only as ItemRow: each kind answers for the parts it
    // has, and every other kind for none.
    constexpr double width = 400;
    const fs::path plist = "/home/u/Library/LaunchAgents/org.example.plist";
    const CleanupItemRow cleanup(groupItem("c", RiskTier::on, 5), false, false, false);
    const StartupItemRow startup(startupJob("s", "org.example.agent", false), false);
    const SecurityFindingRow security(finding("f", FindingSubject::startupItem, FindingStanding::suspicious, plist),
                                      true, true);
    const ProcessRow process(groupItem("p", RiskTier::on, 10, "server.forgotten", RemovalMethod::signal(4242, 1)),
                             true);
    struct Case {
        const char* name;
        const ItemRow& row;
        bool hasCheckbox;
        bool hasSwitch;
        std::size_t doors;
        bool hasEndChip;
    };
    const std::vector<Case> cases = {
        {"cleanup", cleanup, true, false, 0, false},
        {"startup", startup, false, true, 0, false},
        {"security", security, false, false, 2, false},
        {"process", process, false, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!c.row.checkboxRect(width).isNull(), c.hasCheckbox);
        EXPECT_EQ(c.row.hasSwitch(), c.hasSwitch);
        EXPECT_EQ(c.row.switchEnabled(), c.hasSwitch);
        EXPECT_FALSE(c.row.isSwitchOn());
        EXPECT_EQ(c.row.doorTargets().size(), c.doors);
        EXPECT_EQ(c.row.hasEndChip(), c.hasEndChip);
        EXPECT_EQ(c.row.isEndEnabled(), c.hasEndChip);
        EXPECT_EQ(c.row.endChipText().isEmpty(), !c.hasEndChip);
    }

    // The finding's doors: the item in the file manager, then the startup module.
    const auto doors = static_cast<const ItemRow&>(security).doorTargets();
    ASSERT_EQ(doors.size(), 2u);
    EXPECT_EQ(doors[0].kind, ItemRow::DoorTarget::Kind::revealFile);
    EXPECT_EQ(doors[0].menuTitle, qtText(L("security.door.finder")));
    EXPECT_EQ(doors[0].path, plist);
    EXPECT_EQ(doors[1].kind, ItemRow::DoorTarget::Kind::openModule);
    EXPECT_EQ(doors[1].menuTitle, qtText(L("security.door.startup")));
    EXPECT_EQ(doors[1].moduleID, "startup");

    // A switch that stands on says so.
    const StartupItemRow on(startupJob("on", "org.example.agent", true), false);
    EXPECT_TRUE(static_cast<const ItemRow&>(on).isSwitchOn());
}

TEST(StartupItemRow, ASystemsOwnJobThatIsOnStatesItAndOneThatIsOffHasASwitch) {
    const StartupItemRow on(startupJob("on", "org.system.x", true, RiskTier::info, true), false);
    EXPECT_FALSE(on.hasSwitch());
    EXPECT_EQ(on.displayedState(), qtText(L("startup.state.on")));
    EXPECT_EQ(on.reason(), qtText(L("startup.reason.apple")));
    EXPECT_TRUE(on.switchRect(400).isNull());

    const StartupItemRow off(startupJob("off", "org.system.x", false, RiskTier::off, true), false);
    EXPECT_TRUE(off.hasSwitch());
    EXPECT_EQ(off.switchStateText(), qtText(L("startup.state.off")));
    EXPECT_EQ(off.reason(), std::nullopt);
    EXPECT_EQ(off.hitTest(off.switchRect(400).center(), 400), Hit::toggle);
    EXPECT_EQ(off.switchAccessibleName(), qtText(L("startup.switch.accessibility", std::string("Job off"))));
}

TEST(StartupItemRow, ItemsWithoutASwitchStateTheirStateOnlyWhenInformational) {
    auto note = groupItem("note", RiskTier::info, std::nullopt, "startup.group.legacy",
                          RemovalMethod::notRemovable("Managed by the system"));
    note.details = {{"state", "State", "Enabled"}, {"runs", "Runs", "/usr/bin/tool --flag"}};
    const StartupItemRow informational(note, false);
    EXPECT_FALSE(informational.hasSwitch());
    EXPECT_EQ(informational.displayedState(), "Enabled");
    // Without a switch the state stays among the details.
    ASSERT_EQ(informational.facts().rest.size(), 1u);
    EXPECT_EQ(informational.facts().rest[0].id, "state");
    EXPECT_EQ(informational.copyText(), "/usr/bin/tool --flag");

    note.risk = RiskTier::off;
    EXPECT_EQ(StartupItemRow(note, false).displayedState(), std::nullopt);
}

TEST(StartupItemRow, ALockedJobShowsTheSwitchOnlyOnceUnlocked) {
    auto locked = startupJob("locked", "org.example.daemon", true, RiskTier::locked);
    locked.details = {{"state", "State", "On"}};
    Screen screen({groupModule("startup", {locked}, ResourceDimension::startup)});

    auto shown = screen.row();
    EXPECT_FALSE(screen.startup(shown).hasSwitch());
    EXPECT_TRUE(screen.startup(shown).showsUnlock());
    EXPECT_EQ(screen.startup(shown).markSymbol(), "lock.fill");
    EXPECT_EQ(screen.startup(shown).displayedState(), std::nullopt);
    QObject owner;
    const auto actions = screen.view()->menuActions(0, &owner);
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back(), screen.view()->unlockAction());
    // The item has a control: its state detail is shown nowhere.
    EXPECT_TRUE(screen.startup(shown).facts().rest.empty());
    const double closedHeight = shown->height(400);

    screen.click(screen.view()->unlockRect(0).center());
    settle();
    shown = screen.row();
    EXPECT_TRUE(screen.store->selection().unlockedItemIDs().contains("locked"));
    EXPECT_TRUE(screen.startup(shown).hasSwitch());
    EXPECT_FALSE(screen.startup(shown).showsUnlock());
    EXPECT_EQ(screen.startup(shown).markSymbol(), "lock.open.fill");
    EXPECT_EQ(screen.startup(shown).switchStateText(), qtText(L("startup.state.on")));
    EXPECT_LT(shown->height(400), closedHeight);
}

TEST(StartupItemRow, TheSwitchWaitsForTheStoreAndFallsBackAfterAFailure) {
    Screen screen({groupModule("startup", {startupJob("job", "org.example.agent", true)}, ResourceDimension::startup)},
                  true);
    screen.service->fail("gui/org.example.agent",
                         std::make_exception_ptr(duruzivoza::StartupSwitchError::commandFailed("refused")));
    const double width = screen.view()->delegate().rowWidth();
    const QPoint toggle = screen.at(0, screen.startup(screen.row()).switchRect(width));

    screen.click(toggle);
    auto shown = screen.row();
    // Busy: the switch still shows the store's state and cannot be turned again.
    EXPECT_TRUE(screen.store->startup().busyStartupIDs().contains("gui/org.example.agent"));
    EXPECT_TRUE(screen.startup(shown).control()->isOn);
    EXPECT_FALSE(screen.startup(shown).switchEnabled());
    screen.click(toggle);
    screen.view()->setCurrentIndex(screen.model()->index(0));
    screen.key(Qt::Key_Space);

    screen.service->gate->open();
    ASSERT_TRUE(runUntil([&] { return screen.store->startup().busyStartupIDs().empty(); }));
    settle();
    shown = screen.row();
    EXPECT_EQ(screen.service->calls().size(), 1u);
    EXPECT_TRUE(screen.startup(shown).control()->isOn);
    EXPECT_TRUE(screen.startup(shown).switchEnabled());
    EXPECT_EQ(screen.startup(shown).errorText(),
              qtText(*screen.store->startup().startupError(screen.model()->item(0))));

    // Space turns the switch of the current row; this time it succeeds.
    screen.service->succeed("gui/org.example.agent");
    screen.key(Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return screen.store->startup().busyStartupIDs().empty(); }));
    settle();
    shown = screen.row();
    EXPECT_FALSE(screen.startup(shown).control()->isOn);
    EXPECT_EQ(screen.startup(shown).switchStateText(), qtText(L("startup.state.off")));
    EXPECT_EQ(screen.startup(shown).errorText(), std::nullopt);
    EXPECT_EQ(screen.service->calls().back(),
              (FakeStartupSwitch::Call{false, "org.example.agent", StartupScope::user}));
}

TEST(StartupItemRow, TheCommandStripAndDetailsFollowTheFacts) {
    auto job = startupJob("job", "org.example.agent", true);
    job.details = {{"first-seen", "First seen", "2 May"},
                   {"runs", "Runs", "/opt/agent --serve"},
                   {"when", "When", "At login"},
                   {"state", "State", "On"},
                   {"kind", "Kind", "Agent"}};
    const StartupItemRow row(job, false);
    EXPECT_EQ(row.facts().strip.size(), 2u);
    EXPECT_EQ(row.copyText(), "/opt/agent --serve");
    const auto copyable = row.copyableTexts();
    ASSERT_EQ(copyable.size(), 2u);
    EXPECT_EQ(copyable[0].menuTitle, qtText(L("ui.row.copy_command")));
    EXPECT_EQ(copyable[1].text, "Agent");

    auto bare = startupJob("bare", "org.example.bare", true);
    const StartupItemRow plain(bare, false);
    EXPECT_FALSE(plain.facts().runs.has_value());
    EXPECT_TRUE(plain.facts().strip.empty());
    EXPECT_EQ(plain.copyText(), std::nullopt);
    EXPECT_LT(plain.height(400), row.height(400));
}

TEST(StartupItemRow, ARealUserAgentShowsItsSwitchAndTheFailureOfTurningIt) {
    TemporaryFolder folder;
    const fs::path home = folder / "home";
    const fs::path root = folder / "root";
    fs::create_directories(home / "Library/LaunchAgents");
    fs::create_directories(root);
    folder.write("home/bin/agent", "#!/bin/sh\n");
    folder.write("home/Library/LaunchAgents/org.example.agent.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>Label</key><string>org.example.agent</string>"
                 "<key>ProgramArguments</key><array><string>" +
                     (home / "bin/agent").string() + "</string></array><key>RunAtLoad</key><true/></dict></plist>\n");
    const auto userID = static_cast<std::uint32_t>(::getuid());

    auto parts = quietParts([home, root, userID] {
        // The job folders and disabled lists of the launch-agent layout, read
        // by its own readers.
        auto directories = duruzivoza::LaunchdCatalogue::jobFolders(home, root);
        return CleanerStore::CleanerList{std::make_shared<duruzivoza::StartupCleaner>(
            home, root, userID, [userID, root] { return duruzivoza::LaunchdDisabledList::read(userID, root); },
            [directories, home](const duruzivoza::DisabledJobList& list) {
                duruzivoza::StartupInventory inventory(
                    directories, list, {},
                    duruzivoza::ProgramSignatureProbe::reader(home, duruzivoza::CodeSigning::live()));
                inventory.readJobFile = duruzivoza::LaunchdJob::read;
                inventory.ownJobs = duruzivoza::LaunchdCatalogue::ownJobs();
                return inventory;
            },
            duruzivoza::ScheduledJobInventory(duruzivoza::CommandRunner::live(), root))};
    });
    parts.homeDirectory = home;
    // The application's switch; no launchctl here, so turning fails.
    parts.startupSwitch = std::make_shared<duruzivoza::LaunchdStartupSwitch>(
        duruzivoza::CommandRunner::live(), userID, duruzivoza::LaunchdStartupSwitch::ListReader{}, 2,
        std::chrono::milliseconds(0), [](std::chrono::duration<double>) {}, root);
    CleanerStore store(std::move(parts));
    ASSERT_TRUE(scanToEnd(store));
    const auto* module = [&]() -> const CleanerStore::Module* {
        for (const auto& row : store.scan().modules()) {
            if (row.id == "startup") {
                return &row;
            }
        }
        return nullptr;
    }();
    ASSERT_NE(module, nullptr);
    std::optional<CleanerStore::Group> session;
    for (const auto& group : store.figures().groups(*module)) {
        for (const auto& item : group.items) {
            if (item.title == "org.example.agent") {
                session = group;
            }
        }
    }
    ASSERT_TRUE(session.has_value());

    GroupItemsList list(store, *module, *session, GroupItemsList::Placement::detail, Timers::live());
    list.resize(560, 600);
    list.show();
    settle();
    int index = -1;
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        if (list.model()->item(row).title == "org.example.agent") {
            index = row;
        }
    }
    ASSERT_GE(index, 0);
    auto shown = list.model()->rowAt(index);
    const auto* row = dynamic_cast<const StartupItemRow*>(shown.get());
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->hasSwitch());
    const bool wasOn = row->control()->isOn;

    bool sawBusy = false;
    QObject::connect(&store.startup(), &StartupSwitches::busyStartupIDsChanged, &list, [&] {
        const auto now = list.model()->rowAt(index);
        sawBusy = sawBusy || !dynamic_cast<const StartupItemRow&>(*now).switchEnabled();
    });
    list.view()->setCurrentIndex(list.model()->index(index));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(list.view(), &space);
    ASSERT_TRUE(runUntil([&] {
        return store.startup().busyStartupIDs().empty() && store.startup().startupError(list.model()->item(index));
    }));
    EXPECT_TRUE(sawBusy);
    shown = list.model()->rowAt(index);
    row = dynamic_cast<const StartupItemRow*>(shown.get());
    EXPECT_EQ(row->control()->isOn, wasOn);
    ASSERT_TRUE(row->errorText().has_value());
    EXPECT_FALSE(row->errorText()->isEmpty());
    EXPECT_TRUE(row->accessibleText().contains(*row->errorText()));
}

namespace {

// A one-line fact ("First seen: Unknown") laid out to its own width shows
// whole, and one a little too wide is cut to the width it has, not to a few
// letters less ("Un…nt" where "Unbek…nnt" fits).
TEST(RowTextColumn, NewUserAOneLineTextIsCutOnlyWhereItsRoomIsReallyTooSmall) {
    const QFont font = Typography::system(11);
    const QFontMetricsF metrics(font);
    for (const QString& words : {QStringLiteral("Unbekannt"), QStringLiteral("Bilinmiyor"),
                                 QStringLiteral("\u063A\u064A\u0631 \u0645\u0639\u0631\u0648\u0641")}) {
        const RowTextBlock block{words, font, Brand::secondaryLabel(), 1};
        const double own = std::ceil(metrics.horizontalAdvance(words));
        EXPECT_EQ(RowTextColumn::lines(block, own), QStringList{words}) << words.toStdString();
        const double short_ = own - 6;
        const QStringList cut = RowTextColumn::lines(block, short_);
        ASSERT_EQ(cut.size(), 1);
        EXPECT_TRUE(cut.front().contains(QChar(0x2026))) << words.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(cut.front()), short_ + 0.5);
        EXPECT_GT(metrics.horizontalAdvance(cut.front()), short_ - 2 * metrics.averageCharWidth())
            << "cut well short of its room: " << cut.front().toStdString();
    }
}

} // namespace

// A fact line keeps its underscores ("e2scrub_all.service" never reads
// "e2scrub all.service"): each line is drawn whole in the height it is given,
// never clipped at its descenders. Two rows differing only in one fact, a run
// of underscores or as many blanks, must look different, wherever the fact
// is drawn: the command line, the strip, a detail line.
TEST(StartupItemRow, NewUserFactLinesKeepTheirUnderscores) {
    const auto render = [](const std::string& place, const std::string& value) {
        auto job = startupJob("job", "e2scrub_all.timer", true, RiskTier::info);
        job.method = RemovalMethod::notRemovable("Reported only");
        job.details = {{"runs", L("startup.detail.runs"), "e2scrub_all.service"},
                       {"when", L("startup.detail.when"), "OnCalendar=Sun *-*-* 03:10:00"},
                       {"first-seen", L("startup.detail.first_seen"), L("startup.first_seen.unknown")},
                       {"source", L("startup.detail.found_in"), "/usr/lib/systemd/system/e2scrub_all.timer"}};
        for (auto& detail : job.details) {
            if (detail.id == place) {
                detail.value = value;
            }
        }
        const StartupItemRow row(job, false);
        const double width = 560;
        QImage image(QSize(static_cast<int>(width), static_cast<int>(std::ceil(row.height(width)))),
                     QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        row.paint(painter, QRectF(0, 0, width, row.height(width)));
        painter.end();
        return image;
    };
    const std::string underscores = "_____";
    const std::string blanks = "\u00A0\u00A0\u00A0\u00A0\u00A0";
    for (const std::string place : {"runs", "first-seen", "source"}) {
        SCOPED_TRACE(place);
        const QImage drawn = render(place, underscores);
        const QImage blank = render(place, blanks);
        ASSERT_EQ(drawn.size(), blank.size());
        EXPECT_NE(drawn, blank) << "the underscores were not drawn";
    }
}

#include "DeruzevApp/Interface/UninstallFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Applications/ApplicationDetail.h"
#include "Interface/Applications/NotesList.h"
#include "Interface/Applications/QuitBanner.h"
#include "Interface/Design/Components.h"
#include "Interface/Design/DisplayPath.h"
#include "Interface/Frame/CleanupBar.h"
#include "Interface/Frame/RunningCount.h"
#include "Store/Applications/ApplicationQuitRun.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreFigures.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
namespace UninstallGroup = duruzivoza::UninstallGroup;
using Outcome = ApplicationQuitter::Outcome;
using QuitState = ApplicationDetail::QuitState;

namespace {

const std::string fooBundle = "/Applications/Foo.app";

// The detail of Foo over the fixture's uninstaller module.
std::unique_ptr<ApplicationDetail> detailOf(UninstallFixture& fixture, std::function<void()> onOpenLeftovers = {},
                                            std::shared_ptr<FileReveal> reveal = std::make_shared<RecordingReveal>(),
                                            std::string url = fooBundle) {
    auto made = std::make_unique<ApplicationDetail>(
        fixture.store, fixture.windowState, url, [&fixture] { return fixture.module(); }, std::move(onOpenLeftovers),
        std::move(reveal), Timers::live());
    made->resize(600, 700);
    return made;
}

bool shown(QWidget* widget, QWidget& root) { return widget != nullptr && widget->isVisibleTo(&root); }

// Foo is running with its turnstile closed: quits wait until released.
void startRunning(UninstallFixture& fixture) {
    fixture.machine->turnstile = std::make_shared<Turnstile>();
    ASSERT_TRUE(fixture.scan({fooBundle}, {fooBundle}));
    fixture.store.selection().setSelectedItemIDsForTesting({"Foo.support"});
}

} // namespace

TEST(ApplicationDetail, TheBannerFollowsTheQuitState) {
    struct Case {
        const char* name;
        std::optional<Outcome> outcome; // none: idle; the quit waits to show quitting
        bool waits;
        std::string sentence;
        QString symbol;
        bool quit;
        bool force;
        QuitState state;
    };
    const std::vector<Case> cases = {
        {"idle", std::nullopt, false, L("uninstall.running", "Foo"), "exclamationmark.circle", true, false,
         QuitState::idle()},
        {"quitting", Outcome::quit(), true, L("uninstall.quitting", "Foo"), "hourglass", false, false,
         QuitState::quitting()},
        {"still running", Outcome::stillRunning("Foo Helper"), false, L("uninstall.quit.still_running", "Foo Helper"),
         "exclamationmark.circle", false, true, QuitState::failed(Outcome::stillRunning("Foo Helper"))},
        {"not permitted", Outcome::notPermitted("daemon"), false, L("uninstall.quit.not_permitted", "daemon"),
         "exclamationmark.circle", false, false, QuitState::failed(Outcome::notPermitted("daemon"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UninstallFixture fixture;
        startRunning(fixture);
        if (c.outcome) {
            fixture.machine->outcomes[fooBundle].push_back(*c.outcome);
        }
        auto detail = detailOf(fixture);
        ASSERT_TRUE(shown(detail->banner(), *detail));
        if (c.outcome) {
            detail->quitButton()->click();
            if (!c.waits) {
                fixture.machine->turnstile->release();
                ASSERT_TRUE(runUntil([&] { return detail->quitState().kind != QuitState::Kind::quitting; }));
            }
        }
        EXPECT_EQ(detail->quitState(), c.state);
        EXPECT_EQ(detail->bannerSentence()->text(), qtText(c.sentence));
        EXPECT_EQ(detail->bannerSymbol(), c.symbol);
        EXPECT_EQ(shown(detail->quitButton(), *detail), c.quit);
        EXPECT_EQ(shown(detail->forceQuitButton(), *detail), c.force);
        // The bar is held while a quit is under way, and carries the quit first.
        EXPECT_EQ(detail->bar()->button()->isEnabled(), c.state.kind != QuitState::Kind::quitting);
        EXPECT_EQ(detail->bar()->button()->text(), qtText(L("uninstall.action.quit_first")));
        if (c.waits) {
            fixture.machine->turnstile->release();
            ASSERT_TRUE(runUntil([&] {
                return fixture.store.scan().remeasuringModuleIDs().empty() &&
                       detail->quitState().kind == QuitState::Kind::idle;
            }));
        }
    }
}

TEST(ApplicationDetail, BarWhileRunningQuitsThenPlansTheFreshReading) {
    UninstallFixture fixture;
    startRunning(fixture);
    auto detail = detailOf(fixture);
    EXPECT_FALSE(fixture.store.selection().selectedItemIDs().contains("Foo.bundle")); // blocked while running
    detail->bar()->button()->click();
    EXPECT_TRUE(detail->uninstallsAfterQuit());
    EXPECT_EQ(detail->quitState(), QuitState::quitting());
    fixture.machine->turnstile->release();
    ASSERT_TRUE(runUntil([&] { return fixture.isReviewing(); }));
    // The bundle, blocked at the earlier reading, was preselected by the fresh one.
    EXPECT_EQ(fixture.plannedIDs(), (std::vector<std::string>{"Foo.bundle", "Foo.support"}));
    EXPECT_TRUE(fixture.store.selection().selectedItemIDs().contains("Foo.bundle"));
    EXPECT_FALSE(detail->uninstallsAfterQuit());
    EXPECT_EQ(detail->quitState(), QuitState::idle());
    EXPECT_FALSE(shown(detail->banner(), *detail));
    EXPECT_EQ(detail->bar()->button()->text(),
              CleanupBar::buttonText(fixture.store.figures().cleanupPromise(ApplicationDetail::items(detail->column())),
                                     CleanupBar::Verb::uninstall));
    EXPECT_EQ(fixture.machine->quitCalls(), (std::vector<std::pair<std::string, bool>>{{fooBundle, false}}));
}

TEST(ApplicationDetail, RowsTheUserTurnedOffStayOffAfterTheQuit) {
    UninstallFixture fixture;
    startRunning(fixture);
    fixture.store.selection().setSelectedItemIDsForTesting({});
    auto detail = detailOf(fixture);
    detail->bar()->button()->click();
    fixture.machine->turnstile->release();
    ASSERT_TRUE(runUntil([&] { return !ApplicationQuitRun::running(fixture.store, fooBundle); }));
    // Only the bundle came back selected: the review opened over it alone.
    EXPECT_EQ(fixture.store.selection().selectedItemIDs(), (std::unordered_set<std::string>{"Foo.bundle"}));
    EXPECT_TRUE(fixture.isReviewing());
}

TEST(ApplicationDetail, AFailedQuitBlocksThePlanAndAForceQuitFromTheBarGoesOnToIt) {
    UninstallFixture fixture;
    startRunning(fixture);
    fixture.machine->outcomes[fooBundle].push_back(Outcome::stillRunning("Foo"));
    auto detail = detailOf(fixture);
    detail->bar()->button()->click();
    fixture.machine->turnstile->release();
    ASSERT_TRUE(runUntil([&] { return !ApplicationQuitRun::running(fixture.store, fooBundle); }));
    EXPECT_EQ(detail->quitState(), QuitState::failed(Outcome::stillRunning("Foo")));
    EXPECT_TRUE(fixture.store.cleanup().cleanupPhase().isIdle());
    EXPECT_TRUE(detail->uninstallsAfterQuit());
    EXPECT_TRUE(detail->bar()->button()->isEnabled());

    detail->forceQuitButton()->click();
    EXPECT_FALSE(shown(detail->forceQuitButton(), *detail)); // no second quit while one runs
    fixture.machine->turnstile->release();
    ASSERT_TRUE(runUntil([&] { return fixture.isReviewing(); }));
    EXPECT_EQ(fixture.machine->quitCalls(),
              (std::vector<std::pair<std::string, bool>>{{fooBundle, false}, {fooBundle, true}}));
    EXPECT_FALSE(detail->uninstallsAfterQuit());
}

TEST(ApplicationDetail, QuitButtonsAloneNeverOpenAReview) {
    UninstallFixture fixture;
    startRunning(fixture);
    fixture.machine->outcomes[fooBundle].push_back(Outcome::stillRunning("Foo"));
    auto detail = detailOf(fixture);
    detail->quitButton()->click();
    fixture.machine->turnstile->release();
    ASSERT_TRUE(runUntil([&] { return !ApplicationQuitRun::running(fixture.store, fooBundle); }));
    ASSERT_EQ(detail->quitState().kind, QuitState::Kind::failed);

    detail->forceQuitButton()->click();
    fixture.machine->turnstile->release();
    ASSERT_TRUE(runUntil([&] { return !ApplicationQuitRun::running(fixture.store, fooBundle); }));
    ASSERT_TRUE(runUntil([&] { return !shown(detail->banner(), *detail); }));
    EXPECT_TRUE(fixture.store.cleanup().cleanupPhase().isIdle());
    EXPECT_EQ(detail->quitState(), QuitState::idle());
}

TEST(ApplicationDetail, TheRunOutlivesItsViewAndANewViewJoinsIt) {
    UninstallFixture fixture;
    startRunning(fixture);
    auto first = detailOf(fixture);
    first->bar()->button()->click();
    first.reset();
    auto second = detailOf(fixture);
    EXPECT_EQ(second->quitState(), QuitState::quitting());
    EXPECT_FALSE(second->bar()->button()->isEnabled());
    second.reset();
    fixture.machine->turnstile->release();
    ASSERT_TRUE(runUntil([&] { return fixture.isReviewing(); }));
    EXPECT_EQ(fixture.plannedIDs(), (std::vector<std::string>{"Foo.bundle", "Foo.support"}));
}

TEST(ApplicationDetail, NotRunningTheBarPlansAtOnce) {
    UninstallFixture fixture;
    ASSERT_TRUE(fixture.scan({fooBundle}, {}));
    auto detail = detailOf(fixture);
    EXPECT_FALSE(shown(detail->banner(), *detail));
    EXPECT_EQ(detail->cardIDs(), (std::vector<std::string>{std::string(UninstallGroup::application),
                                                           std::string(UninstallGroup::system)}));
    detail->bar()->button()->click();
    ASSERT_TRUE(fixture.isReviewing());
    EXPECT_EQ(fixture.plannedIDs(), (std::vector<std::string>{"Foo.bundle", "Foo.support"}));
    EXPECT_TRUE(fixture.machine->quitCalls().empty());
}

TEST(ApplicationDetail, WithoutAModuleOrBeforeItIsReadyItMeasures) {
    struct Case {
        const char* name;
        std::optional<ModuleState> state;
        std::int64_t found;
        bool countShown;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, 0, false},
        {"scanning, nothing found yet", ModuleState::scanning(), 0, false},
        {"scanning, some found", ModuleState::scanning(), 3, true},
        {"stopped", ModuleState::stopped(), 0, false},
        {"needs permission", ModuleState::needsPermission("Files"), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UninstallFixture fixture;
        if (c.state) {
            auto row = uninstallerModule({}, *c.state);
            row.partialItemCount = c.found;
            fixture.store.scan().setModulesForTesting({row});
        }
        auto detail = detailOf(fixture);
        EXPECT_TRUE(detail->column().isMeasuring());
        EXPECT_TRUE(shown(detail->measuringLine(), *detail));
        EXPECT_FALSE(shown(detail->banner(), *detail));
        EXPECT_TRUE(shown(detail->bar(), *detail));
        EXPECT_FALSE(detail->bar()->button()->isEnabled());
        EXPECT_EQ(detail->findChild<RunningCount*>()->isShown(), c.countShown);
    }
}

TEST(ApplicationDetail, NotesLeaveOutTheCachesNoteBesideThePointerButShowItWhenNothingIsRemovable) {
    const auto cachesNote = uninstallNote("uninstall.note.caches", fooBundle);
    // A note of the application's own: an informational row in one of its groups.
    auto otherNote = uninstallNote("uninstall.note.keychain", fooBundle, "Keychain items stay.");
    otherNote.groupID = std::string(UninstallGroup::shared);
    {
        UninstallFixture fixture;
        auto rows = applicationRows(fooBundle, false);
        rows.push_back(otherNote);
        rows.push_back(cachesNote);
        fixture.store.scan().setModulesForTesting({uninstallerModule(rows)});
        auto detail = detailOf(fixture);
        ASSERT_TRUE(detail->column().rows());
        ASSERT_EQ(detail->notesList()->notes().size(), 1u);
        EXPECT_EQ(detail->notesList()->notes()[0].id, "uninstall.note.keychain");
        EXPECT_TRUE(shown(detail->cachesPointer(), *detail));
        const auto listed = ApplicationDetail::items(detail->column());
        EXPECT_EQ(listed.size(), 3u); // two rows and the one note, not the caches note
        EXPECT_EQ(detail->bar()->countText(), qtText(L("ui.selected_count", 0, 3)));

        // The pointer opens the cache module at its system caches.
        detail->cachesPointer()->findChild<QPushButton*>()->click();
        ASSERT_TRUE(fixture.windowState.focus());
        EXPECT_EQ(fixture.windowState.focus()->moduleID, std::optional<std::string>("cache"));
        EXPECT_EQ(fixture.windowState.focus()->groupID, std::optional<std::string>("cache.group.system-caches"));
    }
    for (const bool hasLeftovers : {false, true}) {
        SCOPED_TRACE(hasLeftovers);
        UninstallFixture fixture;
        std::vector<duruzivoza::CleanupItem> rows{otherNote, cachesNote};
        if (hasLeftovers) {
            rows.push_back(uninstallItem("left.a", std::string(UninstallGroup::leftovers)));
        }
        fixture.store.scan().setModulesForTesting({uninstallerModule(rows)});
        int opened = 0;
        auto detail = detailOf(fixture, [&] { ++opened; });
        ASSERT_TRUE(detail->column().nothingRemovable());
        EXPECT_EQ(detail->notesList()->notes().size(), 2u);
        EXPECT_TRUE(shown(detail->goneCard(), *detail));
        EXPECT_FALSE(shown(detail->bar(), *detail));
        EXPECT_FALSE(shown(detail->cachesPointer(), *detail));
        EXPECT_TRUE(shown(detail->goneCachesButton(), *detail));
        EXPECT_EQ(shown(detail->leftoversButton(), *detail), hasLeftovers);
        if (hasLeftovers) {
            detail->leftoversButton()->click();
            EXPECT_EQ(opened, 1);
        }
    }
}

// A folder named like an application bundle is a folder here: whatever its
// Info.plist says, its facts are only where it lies.
TEST(ApplicationDetail, FactsAndRevealFollowThePlaceOnDiskThisPlatformReadsNoPropertyList) {
    duruzivoza::test::TemporaryFolder home;
    const auto plist = [](std::string entries) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
               "</dict></plist>";
    };
    struct Case {
        const char* name;
        std::optional<std::string> info; // none: no Info.plist
        QStringList parts;
    };
    const auto folder = DisplayPath::isolated((home / "Applications").string());
    const std::vector<Case> cases = {
        {"identifier and version",
         plist("<key>CFBundleIdentifier</key><string>com.example.foo</string>"
               "<key>CFBundleShortVersionString</key><string>2.1</string>"),
         {folder}},
        {"no version", plist("<key>CFBundleIdentifier</key><string>com.example.foo</string>"), {folder}},
        {"version not a string", plist("<key>CFBundleShortVersionString</key><integer>2</integer>"), {folder}},
        {"not a property list", std::string("garbage"), {folder}},
        {"no Info.plist", std::nullopt, {folder}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bundle = home.folder(std::string("Applications/") + c.name + ".app");
        if (c.info) {
            home.write(std::string("Applications/") + c.name + ".app/Contents/Info.plist", *c.info);
        }
        EXPECT_EQ(ApplicationDetail::facts(bundle), c.parts.join(QStringLiteral(" \u00B7 ")));
    }
    // An AppImage no entry names: its kind, the version its name carries, its file.
    const auto image = home.write("Downloads/Gizmo-0.9-x86_64.AppImage", "image");
    EXPECT_EQ(ApplicationDetail::facts(image, duruzivoza::LinuxApplication::fromAppImage(image)),
              QStringList({qtText(InstalledApplicationIndex::kindLabel(duruzivoza::LinuxApplicationKind::appImage)),
                           qtText(L("uninstall.version", DisplayPath::isolated("0.9").toStdString())),
                           DisplayPath::isolated(image.string())})
                  .join(QStringLiteral(" \u00B7 ")));

    UninstallFixture fixture;
    auto reveal = std::make_shared<RecordingReveal>();
    const auto present = home / "Applications/no version.app";
    auto detail = detailOf(fixture, {}, reveal, present.string());
    ASSERT_NE(detail->revealButton(), nullptr);
    EXPECT_EQ(detail->revealButton()->accessibleName(), qtText(L("uninstall.reveal")));
    detail->revealButton()->click();
    EXPECT_EQ(reveal->shown, (std::vector<std::filesystem::path>{present}));
    EXPECT_EQ(detailOf(fixture, {}, reveal, (home / "Applications/Gone.app").string())->revealButton(), nullptr);
}

TEST(ApplicationDetail, ARunningStateThatMovesClearsAFailure) {
    UninstallFixture fixture;
    startRunning(fixture);
    fixture.machine->outcomes[fooBundle].push_back(Outcome::notPermitted("daemon"));
    auto detail = detailOf(fixture);
    detail->quitButton()->click();
    fixture.machine->turnstile->release();
    ASSERT_TRUE(runUntil([&] { return !ApplicationQuitRun::running(fixture.store, fooBundle); }));
    ASSERT_EQ(detail->quitState(), QuitState::failed(Outcome::notPermitted("daemon")));
    // Quit by other means; the pane reads the module again.
    fixture.store.scan().setModulesForTesting({uninstallerModule(applicationRows(fooBundle, false))});
    EXPECT_EQ(detail->quitState(), QuitState::idle());
    EXPECT_FALSE(shown(detail->banner(), *detail));
}

TEST(ApplicationDetail, OutsideNamesShowAsPlainText) {
    UninstallFixture fixture;
    const std::string odd = "/Applications/<b>Odd</b>\u202E.app";
    fixture.store.scan().setModulesForTesting({uninstallerModule(applicationRows(odd, true))});
    auto detail = detailOf(fixture, {}, std::make_shared<RecordingReveal>(), odd);
    for (auto* label : detail->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), label->text().contains("<b>") ? Qt::PlainText : label->textFormat());
        EXPECT_FALSE(label->text().contains(QChar(0x202E)));
    }
    // Every control has an accessible name.
    for (auto* button : detail->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(detail.get())) {
            EXPECT_FALSE(button->accessibleName().isEmpty() && button->text().isEmpty())
                << button->metaObject()->className();
        }
    }
}

TEST(ApplicationDetail, NewUserTheVersionStaysReadableAndALongPlaceIsCutInTheMiddleOnItsOwnLine) {
    UninstallFixture fixture;
    auto detail = detailOf(fixture);
    duruzivoza::LinuxApplication application;
    application.kind = duruzivoza::LinuxApplicationKind::userLocal;
    application.desktopID = "dev.example.Frobnicator";
    application.version = "12.4.1";
    application.location = "/home/newuser/Applications/a-folder-with-a-rather-long-name/and-another-one-below-it/"
                           "Frobnicator-12.4.1";
    detail->setApplication(application);
    detail->resize(360, 700);
    detail->show();
    test::settle();

    // Every fact but the place is on the facts line, whole.
    const QString version = qtText(L("uninstall.version", DisplayPath::isolated("12.4.1").toStdString()));
    EXPECT_TRUE(detail->factsLabel()->text().contains(version)) << detail->factsLabel()->text().toStdString();
    EXPECT_FALSE(detail->factsLabel()->text().contains(QStringLiteral("/home/newuser")));
    EXPECT_FALSE(detail->factsLabel()->text().contains(QStringLiteral("\u2026")));
    // The place, too long for the width, keeps its start and its end.
    const QString place = detail->placeLabel()->text();
    EXPECT_TRUE(place.contains(QStringLiteral("\u2026"))) << place.toStdString();
    EXPECT_TRUE(place.contains(QStringLiteral("/home/newuser")));
    EXPECT_TRUE(place.contains(QStringLiteral("Frobnicator-12.4.1")));
    EXPECT_LE(QFontMetricsF(detail->placeLabel()->font()).horizontalAdvance(place), detail->placeLabel()->width());
    // Read aloud, the facts stay whole.
    EXPECT_EQ(detail->factsLabel()->accessibleName(), ApplicationDetail::facts(fooBundle, application));
}

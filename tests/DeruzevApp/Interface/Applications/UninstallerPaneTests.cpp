#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/QuietReveal.h"
#include "DeruzevApp/Interface/UninstallFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Applications/ApplicationDetail.h"
#include "Interface/Applications/ApplicationPicker.h"
#include "Interface/Applications/ApplicationsTabView.h"
#include "Interface/Applications/EmptyStateView.h"
#include "Interface/Applications/LeftoversDetail.h"
#include "Interface/Applications/UninstallBatchDetail.h"
#include "Interface/Applications/UninstallDropTarget.h"
#include "Interface/Applications/UninstallerPane.h"
#include "Interface/Design/SegmentedControl.h"
#include "Interface/Window/DetailScreens.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreParts.h"
#include "Store/Settings/Preferences.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::RunningProcess;
namespace fs = std::filesystem;

namespace {

// The uninstall fixture's store and machine, with preferences, an index of
// three AppImages under a temporary Applications folder, fake timers and a
// process table the test sets.
struct PaneFixture : UninstallFixture {
    fs::path applications = folder / "Applications";
    std::string foo = (applications / "Foo.AppImage").string();
    std::string bar = (applications / "Bar.AppImage").string();
    std::string baz = (applications / "Baz.AppImage").string();
    Preferences preferences{defaults};
    InstalledApplicationIndex index{
        {folder / "System", applications}, [this] {
            InstalledApplicationIndex::Parts parts;
            parts.scan = [this](const std::vector<fs::path>&) {
                std::vector<duruzivoza::ApplicationBundle> bundles;
                for (const auto& path : {bar, baz, foo}) {
                    duruzivoza::ApplicationBundle bundle;
                    bundle.url = path;
                    bundle.name = fs::path(path).stem().string();
                    bundles.push_back(bundle);
                }
                return bundles;
            };
            parts.measure = [](const fs::path&, std::stop_token) { return std::int64_t{1000}; };
            parts.installedDate = [](const fs::path&) -> std::optional<InstalledApplicationIndex::Clock::time_point> {
                return std::nullopt;
            };
            return parts;
        }()};
    FakeTimers timers;
    std::shared_ptr<std::mutex> tableMutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<RunningProcess>> table = std::make_shared<std::vector<RunningProcess>>();
    std::shared_ptr<std::atomic<int>> tableReads = std::make_shared<std::atomic<int>>(0);
    std::vector<std::string> dialogStarts;
    std::optional<QUrl> dialogAnswer;

    std::shared_ptr<Lanes> lanes = std::make_shared<Lanes>();

    PaneFixture() {
        uninstaller->lanes = lanes;
        for (const auto& name : {"Foo", "Bar", "Baz"}) {
            folder.write(std::string("Applications/") + name + ".AppImage", "image");
        }
        machine->bundles = {foo, bar, baz};
    }

    UninstallerPane::Parts parts() {
        UninstallerPane::Parts made{.timers = timers};
        made.store = &store;
        made.windowState = &windowState;
        made.preferences = &preferences;
        made.index = &index;
        made.defaults = &defaults;
        made.ownPID = 1;
        made.homeDirectory = folder / "home";
        made.reveal = std::make_shared<RecordingReveal>();
        made.runningProcesses = [mutex = tableMutex, table = table, reads = tableReads] {
            std::lock_guard lock(*mutex);
            ++*reads;
            return *table;
        };
        made.openDialog = [this](QFileDialog& dialog) {
            dialogStarts.push_back(dialog.directory().absolutePath().toStdString());
            return dialogAnswer;
        };
        return made;
    }

    void setRunning(const std::vector<std::string>& bundles) {
        std::vector<RunningProcess> processes;
        std::int32_t pid = 100;
        for (const auto& bundle : bundles) {
            RunningProcess process;
            process.pid = pid++;
            process.path = bundle;
            process.name = fs::path(bundle).stem().string();
            processes.push_back(process);
        }
        std::lock_guard lock(*tableMutex);
        *table = std::move(processes);
    }

    // Every reaction and reading started so far has landed.
    void settleAll(UninstallerPane& pane) {
        for (int round = 0; round < 4; ++round) {
            settle();
            ASSERT_TRUE(runUntil([&] {
                return !pane.choice().hasPendingReaction() && !pane.poll().isReading() && !index.isReading() &&
                       store.scan().remeasuringModuleIDs().empty() && store.scan().measuringModuleIDs().empty();
            }));
        }
    }
};

} // namespace

TEST(UninstallerPane, TheDetailFollowsTheSelectionAndTheBatch) {
    PaneFixture f;
    UninstallerPane pane(f.parts());
    pane.resize(900, 600);
    pane.show();
    f.settleAll(pane);
    auto* empty = qobject_cast<EmptyStateView*>(pane.detailView());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleLabel()->text(), qL("uninstall.pick.title"));
    EXPECT_EQ(empty->descriptionLabel()->text(), qL("uninstall.target.empty"));
    EXPECT_EQ(empty->actionButton(), nullptr);
    EXPECT_EQ(pane.picker()->QWidget::width(), ApplicationPicker::width);

    // A row picked in the picker: the application's detail, and Foo is the target.
    pane.picker()->model().setSelection(UninstallerRow::application(f.foo));
    f.settleAll(pane);
    auto* detail = qobject_cast<ApplicationDetail*>(pane.detailView());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(f.preferences.uninstallTargets(), std::vector<fs::path>{f.foo});
    // It gets the module once Foo is the stored target and was read.
    EXPECT_NE(detail->column().rows(), nullptr);

    // Its leftovers button selects the leftovers row.
    pane.choice().setSelection(UninstallerRow::leftovers());
    f.settleAll(pane);
    EXPECT_NE(qobject_cast<LeftoversDetail*>(pane.detailView()), nullptr);
    EXPECT_EQ(pane.picker()->model().selection(), UninstallerRow::leftovers());
    EXPECT_EQ(f.preferences.uninstallTargets(), std::vector<fs::path>{f.foo});

    // Two marked in the picker: the batch detail, and both are stored.
    pane.picker()->model().setBatch({f.bar, f.baz});
    f.settleAll(pane);
    auto* batch = qobject_cast<UninstallBatchDetail*>(pane.detailView());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(f.preferences.uninstallTargets(), (std::vector<fs::path>{f.bar, f.baz}));
    // A third keeps the same view.
    pane.picker()->model().setBatch({f.bar, f.baz, f.foo});
    f.settleAll(pane);
    EXPECT_EQ(pane.detailView(), batch);
    EXPECT_EQ(f.preferences.uninstallTargets(), (std::vector<fs::path>{f.bar, f.baz, f.foo}));

    // A drop with three entries: the member leaves the batch and is selected.
    EXPECT_TRUE(pane.dropTarget()->drop({QUrl::fromLocalFile(QString::fromStdString(f.baz))}));
    f.settleAll(pane);
    EXPECT_EQ(pane.choice().batch(), (std::vector<fs::path>{f.bar, f.foo}));
    EXPECT_EQ(pane.picker()->model().batch(), (std::vector<fs::path>{f.bar, f.foo}));
    EXPECT_EQ(pane.choice().selection(), UninstallerRow::application(f.baz));

    // Cleared: Baz, still selected, is chosen alone.
    pane.choice().setBatch({});
    f.settleAll(pane);
    EXPECT_NE(qobject_cast<ApplicationDetail*>(pane.detailView()), nullptr);
    EXPECT_EQ(f.preferences.uninstallTargets(), std::vector<fs::path>{f.baz});
}

// A drop that is no application, over the pane as the Applications tab shows
// it: the refusal stands clear of the picker's search field, its order
// buttons and the note under them, and on a background of its own, so what
// it does stand over (the list's first rows) never shows through it.
TEST(UninstallerPane, NewUserARefusedDropCoversNoControlAndHidesWhatLiesUnder) {
    PaneFixture f;
    UninstallerPane pane(f.parts());
    pane.resize(900, 600);
    pane.show();
    f.settleAll(pane);
    pane.picker()->measuringNote()->show();
    EXPECT_FALSE(
        pane.dropTarget()->drop({QUrl::fromLocalFile(QString::fromStdString((f.folder / "Notes.txt").string()))}));
    ASSERT_TRUE(pane.dropTarget()->refusedDrop());
    const QWidget* banner = pane.dropTarget()->banner();
    const auto placed = [&pane](const QWidget* part) { return QRect(part->mapTo(&pane, QPoint(0, 0)), part->size()); };
    for (const QWidget* control : std::initializer_list<const QWidget*>{
             pane.picker()->findChild<QLineEdit*>(), pane.picker()->orderControl(), pane.picker()->measuringNote()}) {
        ASSERT_NE(control, nullptr);
        EXPECT_FALSE(banner->geometry().intersects(placed(control))) << control->metaObject()->className();
    }
    EXPECT_LT(banner->geometry().top(), placed(pane.picker()->measuringNote()).bottom() + 20) << "just below them";

    // Painted alone on a clear image: its inside (beside the sentence) is
    // fully covered.
    QImage image(banner->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const_cast<QWidget*>(banner)->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(banner->width() - 8, banner->height() / 2)), 255);
    EXPECT_EQ(qAlpha(image.pixel(6, banner->height() / 2)), 255);
}

TEST(UninstallerPane, OnScreenTheFirstStoredTargetIsSelected) {
    PaneFixture f;
    f.preferences.chooseUninstallTargets(
        {f.bar},
        duruzivoza::RemovalLog(f.folder / "removals", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock()));
    UninstallerPane pane(f.parts());
    pane.show();
    f.settleAll(pane);
    EXPECT_EQ(pane.choice().selection(), UninstallerRow::application(f.bar));
    EXPECT_EQ(pane.picker()->model().selection(), UninstallerRow::application(f.bar));
    EXPECT_EQ(pane.picker()->model().chosenURL(), std::optional<fs::path>(f.bar));
    EXPECT_NE(qobject_cast<ApplicationDetail*>(pane.detailView()), nullptr);
}

TEST(UninstallerPane, RunningProcessesAreReadEveryTwoSecondsOnlyWhileShownAndAFlipReadsTheModuleOnce) {
    PaneFixture f;
    UninstallerPane pane(f.parts());
    EXPECT_EQ(f.tableReads->load(), 0);
    pane.show();
    pane.choice().setSelection(UninstallerRow::application(f.foo));
    f.settleAll(pane);
    ASSERT_TRUE(runUntil([&] { return f.tableReads->load() >= 1 && !pane.poll().isReading(); }));
    f.settleAll(pane);
    const auto scans = f.lanes->startedIDs().size();

    // The first look only records; 2 seconds later Foo runs: read again, once.
    f.timers.advanceTo(std::chrono::milliseconds(1000));
    f.settleAll(pane);
    const int readsBefore = f.tableReads->load();
    EXPECT_EQ(pane.choice().chosenIsRunning(), std::optional<bool>(false));
    f.setRunning({f.foo});
    f.timers.advanceTo(std::chrono::milliseconds(2000));
    ASSERT_TRUE(runUntil([&] { return f.tableReads->load() > readsBefore && !pane.poll().isReading(); }));
    f.settleAll(pane);
    EXPECT_EQ(pane.choice().chosenIsRunning(), std::optional<bool>(true));
    EXPECT_EQ(f.lanes->startedIDs().size(), scans + 1);

    // Other applications coming and going change nothing.
    f.setRunning({f.foo, f.bar});
    f.timers.advanceTo(std::chrono::milliseconds(4000));
    f.settleAll(pane);
    EXPECT_EQ(f.lanes->startedIDs().size(), scans + 1);

    // Hidden: no further readings.
    pane.hide();
    f.settleAll(pane);
    const int readsHidden = f.tableReads->load();
    f.timers.advanceTo(std::chrono::milliseconds(20000));
    f.settleAll(pane);
    EXPECT_EQ(f.tableReads->load(), readsHidden);
    EXPECT_FALSE(pane.poll().isRunning());
}

// A pane whose maker leaves the process table and the own process empty
// takes the store's: the store's table is the one polled, and the store's own
// process is never the chosen application running. A store without an own
// process (0) takes none for its own, not the test's process either.
TEST(UninstallerPane, WithoutItsOwnProcessTableThePaneTakesTheStoresTableAndOwnProcess) {
    const auto self = static_cast<std::int32_t>(::getpid());
    struct Case {
        std::int32_t storeOwnPID;
        bool fooRuns;
    };
    for (const auto& [storeOwnPID, fooRuns] : {Case{self, false}, Case{0, true}}) {
        PaneFixture f;
        auto storeReads = std::make_shared<std::atomic<int>>(0);
        auto storeParts = quietParts([cleaner = f.uninstaller] { return cleanersOf({cleaner}); });
        storeParts.runningProcesses = [self, foo = f.foo, storeReads] {
            ++*storeReads;
            RunningProcess process;
            process.pid = self;
            process.path = foo;
            process.name = "Foo";
            return std::vector<RunningProcess>{process};
        };
        storeParts.ownPID = storeOwnPID;
        CleanerStore store(std::move(storeParts));
        auto parts = f.parts();
        parts.store = &store;
        parts.runningProcesses = {};
        parts.ownPID = 0;
        UninstallerPane pane(parts);
        pane.show();
        pane.choice().setSelection(UninstallerRow::application(f.foo));
        ASSERT_TRUE(runUntil([&] { return f.index.hasRead() && storeReads->load() >= 1 && !pane.poll().isReading(); }));
        // A look once the index knows Foo.
        const int before = storeReads->load();
        f.timers.advanceTo(std::chrono::milliseconds(2000));
        ASSERT_TRUE(runUntil([&] { return storeReads->load() > before && !pane.poll().isReading(); }));
        settle();

        EXPECT_GE(storeReads->load(), 1);
        EXPECT_EQ(f.tableReads->load(), 0);
        EXPECT_EQ(pane.choice().chosenIsRunning(), std::optional<bool>(fooRuns)) << "own process " << storeOwnPID;
        pane.hide();
        ASSERT_TRUE(runUntil([&] { return !pane.poll().isReading() && !pane.choice().hasPendingReaction(); }));
    }
}

TEST(UninstallerPane, TheDialogOpensInTheFirstExistingApplicationFolderAndTakesLocalBundlesOnly) {
    PaneFixture f;
    UninstallerPane pane(f.parts());
    pane.show();
    f.settleAll(pane);
    auto dialog = pane.makeOpenDialog();
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), qL("uninstall.target.choose"));
    // The system folder does not exist: the user's.
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), f.applications.string());

    struct Case {
        QUrl answer;
        bool taken;
    };
    const std::vector<Case> cases{
        {QUrl(QStringLiteral("https://x/Foo.app")), false},
        {QUrl::fromLocalFile(QString::fromStdString((f.folder / "Notes.txt").string())), false},
        {QUrl(QStringLiteral("file://elsewhere/Applications/Foo.app")), false},
        {QUrl::fromLocalFile(QString::fromStdString(f.bar)), true},
    };
    for (const auto& c : cases) {
        pane.choice().setSelection(std::nullopt);
        f.settleAll(pane);
        f.dialogAnswer = c.answer;
        pane.chooseElsewhere();
        f.settleAll(pane);
        EXPECT_EQ(pane.choice().selection().has_value(), c.taken) << c.answer.toString().toStdString();
    }
    EXPECT_EQ(pane.choice().selection(), UninstallerRow::application(f.bar));
    // Cancelled: nothing changes.
    f.dialogAnswer.reset();
    pane.chooseElsewhere();
    f.settleAll(pane);
    EXPECT_EQ(pane.choice().selection(), UninstallerRow::application(f.bar));

    // Without any application folder the dialog opens at home.
    fs::remove_all(f.applications);
    fs::create_directories(f.folder / "home");
    EXPECT_EQ(pane.makeOpenDialog()->directory().absolutePath().toStdString(), (f.folder / "home").string());
}

TEST(ApplicationsTab, TheUninstallerIsOffWhileItsModuleIsSwitchedOff) {
    PaneFixture f;
    f.preferences.chooseUninstallTargets(
        {f.baz},
        duruzivoza::RemovalLog(f.folder / "removals", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock()));
    int settingsOpened = 0;
    ApplicationsTabView::Parts parts{.pane = f.parts()};
    parts.openSettings = [&] { ++settingsOpened; };
    f.preferences.setEnabled(false, ScanModule::uninstaller);
    ApplicationsTabView tab(std::move(parts), ActivityClock(f.timers));
    tab.resize(1100, 700);
    tab.show();
    settle();
    EXPECT_EQ(tab.paneID(), std::optional<std::string>("uninstaller"));
    auto* slot = tab.findChild<UninstallerSlot*>();
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->offState(), nullptr);
    EXPECT_EQ(slot->pane(), nullptr);
    auto* off = qobject_cast<EmptyStateView*>(slot->offState());
    EXPECT_EQ(off->titleLabel()->text(), qL("uninstall.off.title"));
    EXPECT_EQ(off->descriptionLabel()->text(), qL("uninstall.off.detail"));
    ASSERT_NE(off->actionButton(), nullptr);
    EXPECT_EQ(off->actionButton()->text(), qL("settings.title"));
    off->actionButton()->click();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(tab.scaffold()->footer(), nullptr);

    // Switched on: the pane, with the first stored target selected.
    f.preferences.setEnabled(true, ScanModule::uninstaller);
    ASSERT_NE(slot->pane(), nullptr);
    EXPECT_EQ(slot->offState(), nullptr);
    f.settleAll(*slot->pane());
    EXPECT_EQ(slot->pane()->choice().selection(), UninstallerRow::application(f.baz));

    // The module's first reading keeps the pane and what it holds.
    auto* pane = slot->pane();
    ASSERT_TRUE(f.scan({f.foo, f.bar, f.baz}, {}));
    f.settleAll(*pane);
    EXPECT_EQ(tab.findChild<UninstallerSlot*>(), slot);
    EXPECT_EQ(slot->pane(), pane);
}

TEST(ApplicationsTab, TheMainWindowsApplicationsScreenIsTheTab) {
    PaneFixture f;
    DetailScreenParts parts{&f.store, &f.windowState, [] {}, ActivityClock(f.timers), std::make_shared<QuietReveal>()};
    parts.writablePreferences = &f.preferences;
    parts.applicationIndex = [&f] { return &f.index; };
    std::unique_ptr<QWidget> screen(makeDetailScreen(SidebarSelection::ofTab(AppTab::applications), parts));
    EXPECT_NE(qobject_cast<ApplicationsTabView*>(screen.get()), nullptr);
}

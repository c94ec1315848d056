#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Applications/ApplicationDetail.h"
#include "Interface/Applications/ApplicationPicker.h"
#include "Interface/Design/ApplicationIcons.h"
#include "Interface/Design/Components.h"
#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <map>
#include <mutex>

using namespace deruzev;
using duruzivoza::ApplicationBundle;
using duruzivoza::L;
using duruzivoza::test::TemporaryFolder;
using RowKind = ApplicationPickerModel::Row::Kind;
namespace fs = std::filesystem;

namespace {

using IndexClock = InstalledApplicationIndex::Clock;

struct Listed {
    std::string name;
    std::optional<std::string> bundleID;
    std::optional<std::int64_t> size;
    std::optional<int> installedDay;
};

// Five applications: numbers in names, an accented name, one without an
// identifier, one without an installation date, two equal sizes and dates.
const std::vector<Listed> fiveApplications{
    {"App 10", "com.maker.ten", 900, 1},
    {"App 2", "com.maker.two", 500, 3},
    {"Café", "net.bistro.menu", 500, std::nullopt},
    {"Notes", std::nullopt, 100, 3},
    {"Zeta", "org.tools.zeta", 900, 2},
};

// An index over a folder of the test's, whose scans hand out the listed
// applications and count themselves; measuring can be held.
struct PickerFixture {
    TemporaryFolder folder;
    fs::path applications = folder.folder("Applications");
    std::mutex mutex;
    std::condition_variable released;
    bool holdMeasuring = false;
    int scans = 0;
    std::vector<Listed> listed = fiveApplications;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(folder / "settings");
    std::unique_ptr<CleanerStore> store =
        std::make_unique<CleanerStore>(test::quietParts([] { return CleanerStore::CleanerList{}; }));
    std::unique_ptr<InstalledApplicationIndex> index;
    ApplicationIcons::Override icons{[](const std::string&) { return QIcon(); }};

    PickerFixture() {
        InstalledApplicationIndex::Parts parts;
        parts.scan = [this](const std::vector<fs::path>&) {
            std::lock_guard lock(mutex);
            ++scans;
            std::vector<ApplicationBundle> bundles;
            for (const auto& entry : listed) {
                ApplicationBundle bundle;
                bundle.url = applications / (entry.name + ".app");
                bundle.name = entry.name;
                bundle.bundleID = entry.bundleID;
                bundles.push_back(std::move(bundle));
            }
            return bundles;
        };
        parts.measure = [this](const fs::path& bundle, std::stop_token) {
            std::unique_lock lock(mutex);
            released.wait(lock, [this] { return !holdMeasuring; });
            for (const auto& entry : listed) {
                if (entry.name == bundle.stem().string()) {
                    return entry.size.value_or(0);
                }
            }
            return std::int64_t{0};
        };
        parts.installedDate = [this](const fs::path& bundle) -> std::optional<IndexClock::time_point> {
            std::lock_guard lock(mutex);
            for (const auto& entry : listed) {
                if (entry.name == bundle.stem().string() && entry.installedDay) {
                    return IndexClock::time_point(std::chrono::hours(24 * *entry.installedDay));
                }
            }
            return std::nullopt;
        };
        index = std::make_unique<InstalledApplicationIndex>(std::vector<fs::path>{applications}, std::move(parts));
    }

    int scanCount() {
        std::lock_guard lock(mutex);
        return scans;
    }

    // Reads the folder and waits until the read is published.
    void read() {
        bool done = false;
        index->refreshIfChanged([&] { done = true; });
        ASSERT_TRUE(test::runUntil([&] { return done; }));
    }

    void measure() {
        bool done = false;
        index->measureSizes([&] { done = true; });
        ASSERT_TRUE(test::runUntil([&] { return done; }));
    }

    void release() {
        {
            std::lock_guard lock(mutex);
            holdMeasuring = false;
        }
        released.notify_all();
    }

    ~PickerFixture() { release(); }
};

std::vector<std::string> bundleNames(const std::vector<ApplicationBundle>& bundles) {
    std::vector<std::string> result;
    for (const auto& bundle : bundles) {
        result.push_back(bundle.name);
    }
    return result;
}

std::vector<std::string> rowTitles(const ApplicationPickerModel& model, RowKind kind) {
    std::vector<std::string> titles;
    for (const auto& row : model.rows()) {
        if (row.kind == kind) {
            titles.push_back(row.title);
        }
    }
    return titles;
}

const ApplicationPickerModel::Row* rowTitled(const ApplicationPickerModel& model, const std::string& title) {
    for (const auto& row : model.rows()) {
        if (row.title == title) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

TEST(ApplicationPicker, SearchAndOrderTable) {
    PickerFixture f;
    f.read();
    f.measure();
    ApplicationPickerModel model(*f.store, *f.index, f.defaults.get());

    struct Case {
        std::string query;
        ApplicationOrder order;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        // Names by number value; spaces and tabs alone search nothing.
        {"", ApplicationOrder::name, {"App 2", "App 10", "Café", "Notes", "Zeta"}},
        {" \t ", ApplicationOrder::name, {"App 2", "App 10", "Café", "Notes", "Zeta"}},
        // Letter case does not count, accents do.
        {"CAFÉ", ApplicationOrder::name, {"Café"}},
        {"cafe", ApplicationOrder::name, {}},
        {"  app ", ApplicationOrder::name, {"App 2", "App 10"}},
        // The identifier alone keeps an application.
        {"tools", ApplicationOrder::name, {"Zeta"}},
        {"BISTRO", ApplicationOrder::name, {"Café"}},
        // Largest first; equal sizes keep the name order.
        {"", ApplicationOrder::size, {"App 10", "Zeta", "App 2", "Café", "Notes"}},
        // Latest first; equal dates keep the name order; no date last.
        {"", ApplicationOrder::installed, {"App 2", "Notes", "Zeta", "App 10", "Café"}},
        {"app", ApplicationOrder::installed, {"App 2", "App 10"}},
    };
    for (const auto& c : cases) {
        model.setQuery(c.query);
        model.setOrder(c.order);
        EXPECT_EQ(bundleNames(model.matches()), c.expected) << "query '" << c.query << "'";
        // The header counts every installed application, whatever matches.
        EXPECT_EQ(rowTitles(model, RowKind::header),
                  std::vector<std::string>{L("uninstall.installed.section", std::int64_t{5})});
    }
}

TEST(ApplicationPicker, CaptionsShowWhatIsKnownAndSizesArriveWhileOrderedBySize) {
    PickerFixture f;
    f.read();
    ApplicationPicker picker(*f.store, *f.index, f.defaults.get());
    auto& model = picker.model();
    // Before sizes: the identifier alone; nothing without one.
    EXPECT_EQ(rowTitled(model, "App 2")->caption, std::optional<std::string>("com.maker.two"));
    EXPECT_EQ(rowTitled(model, "Notes")->caption, std::nullopt);

    {
        std::lock_guard lock(f.mutex);
        f.holdMeasuring = true;
    }
    picker.orderControl()->choose(ApplicationPicker::orderIndex(ApplicationOrder::size));
    EXPECT_EQ(f.defaults->string("uninstall.order"), QStringLiteral("size"));
    ASSERT_TRUE(test::runUntil([&] { return f.index->isMeasuringSizes(); }));
    EXPECT_TRUE(model.showsMeasuringNote());
    EXPECT_FALSE(picker.measuringNote()->isHidden());
    // Nothing measured yet: the name order.
    EXPECT_EQ(rowTitles(model, RowKind::application),
              (std::vector<std::string>{"App 2", "App 10", "Café", "Notes", "Zeta"}));

    // Back to name while measuring: the sizes still arrive.
    picker.orderControl()->choose(ApplicationPicker::orderIndex(ApplicationOrder::name));
    EXPECT_TRUE(picker.measuringNote()->isHidden());
    f.release();
    ASSERT_TRUE(test::runUntil([&] { return !f.index->isMeasuringSizes(); }));
    EXPECT_EQ(rowTitled(model, "App 2")->caption, duruzivoza::ByteCountText::file(500) + " \u00B7 com.maker.two");
    EXPECT_EQ(rowTitled(model, "Notes")->caption, duruzivoza::ByteCountText::file(100));
}

TEST(ApplicationPicker, AStoredOrderIsReadBackOnlyWhenItIsOneOfTheThree) {
    PickerFixture f;
    for (const auto& [stored, expected] : std::vector<std::pair<QString, ApplicationOrder>>{
             {"installed", ApplicationOrder::installed},
             {"size", ApplicationOrder::size},
             {"Size", ApplicationOrder::name},
             {"date", ApplicationOrder::name},
         }) {
        f.defaults->set("uninstall.order", stored);
        ApplicationPickerModel model(*f.store, *f.index, f.defaults.get());
        EXPECT_EQ(model.order(), expected) << stored.toStdString();
    }
    f.defaults->set("uninstall.order", 7);
    EXPECT_EQ(ApplicationPickerModel(*f.store, *f.index, f.defaults.get()).order(), ApplicationOrder::name);
}

TEST(ApplicationPicker, AStoredSizeOrderMeasuresTheFirstListOnceItLands) {
    PickerFixture f;
    f.defaults->set("uninstall.order", QStringLiteral("size"));
    ApplicationPicker picker(*f.store, *f.index, f.defaults.get());
    picker.show();
    ASSERT_TRUE(test::runUntil([&] { return f.index->sizes().size() == 5 && !f.index->isMeasuringSizes(); }));
    EXPECT_EQ(rowTitles(picker.model(), RowKind::application),
              (std::vector<std::string>{"App 10", "Zeta", "App 2", "Café", "Notes"}));
}

TEST(ApplicationPicker, TheIndexIsReadAgainOnShowWhenActiveAndWhenACleanupRunEnds) {
    PickerFixture f;
    ApplicationPicker picker(*f.store, *f.index, f.defaults.get());
    // Before the first read: the reading header and no rows.
    EXPECT_EQ(rowTitles(picker.model(), RowKind::header), std::vector<std::string>{L("uninstall.installed.reading")});
    EXPECT_TRUE(rowTitles(picker.model(), RowKind::application).empty());
    EXPECT_EQ(f.scanCount(), 0);

    picker.show();
    ASSERT_TRUE(test::runUntil([&] { return f.index->hasRead() && !f.index->isReading(); }));
    EXPECT_EQ(f.scanCount(), 1);
    EXPECT_EQ(rowTitles(picker.model(), RowKind::application).size(), 5u);

    // Nothing changed in the folder: nothing is read.
    picker.applicationBecameActive();
    test::settle();
    EXPECT_EQ(f.scanCount(), 1);

    auto changeFolder = [&](const std::string& name) {
        std::lock_guard lock(f.mutex);
        f.folder.folder("Applications/" + name);
        f.listed.pop_back();
    };
    changeFolder("a");
    picker.applicationBecameActive();
    ASSERT_TRUE(test::runUntil([&] { return f.scanCount() == 2 && !f.index->isReading(); }));
    EXPECT_EQ(rowTitles(picker.model(), RowKind::application).size(), 4u);

    // A run starting reads nothing; its end does.
    changeFolder("b");
    f.store->cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Running{}});
    test::settle();
    EXPECT_EQ(f.scanCount(), 2);
    f.store->cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Finished{}});
    ASSERT_TRUE(test::runUntil([&] { return f.scanCount() == 3 && !f.index->isReading(); }));
    EXPECT_EQ(rowTitles(picker.model(), RowKind::application).size(), 3u);
    f.store->cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Idle{}});
    test::settle();
    EXPECT_EQ(f.scanCount(), 3);
}

TEST(ApplicationPicker, AnApplicationChosenElsewhereIsListedUntilInstalledAndShowsWhenGone) {
    PickerFixture f;
    ApplicationPickerModel model(*f.store, *f.index, f.defaults.get());
    const fs::path outside = f.folder.folder("Downloads/Tool.app");
    model.setChosenURL(outside);
    // Not before the index has been read.
    EXPECT_EQ(model.chosenOutsideList(), std::nullopt);
    f.read();

    auto chosenRow = [&]() -> std::optional<ApplicationPickerModel::Row> {
        for (const auto& row : model.rows()) {
            if (row.kind == RowKind::chosen) {
                return row;
            }
        }
        return std::nullopt;
    };
    auto sectionTitles = [&] { return rowTitles(model, RowKind::header); };

    ASSERT_TRUE(chosenRow());
    EXPECT_EQ(sectionTitles().front(), L("uninstall.elsewhere.section"));
    EXPECT_EQ(chosenRow()->title, "Tool");
    EXPECT_EQ(chosenRow()->caption, (f.folder / "Downloads").string());
    EXPECT_EQ(chosenRow()->iconPath, outside.string());
    EXPECT_FALSE(chosenRow()->hasCheckbox);
    EXPECT_EQ(chosenRow()->tag, UninstallerRow::application(outside.string()));

    // Deleted: gone at the next evaluation.
    fs::remove_all(outside);
    model.reevaluate();
    ASSERT_TRUE(chosenRow());
    EXPECT_EQ(sectionTitles().front(), L("uninstall.gone.section"));
    EXPECT_EQ(chosenRow()->caption, L("uninstall.gone"));
    EXPECT_EQ(chosenRow()->symbolName, std::optional<std::string>("app.dashed"));
    EXPECT_EQ(chosenRow()->iconPath, std::nullopt);

    // An installed choice has no section of its own: its installed row is it.
    model.setChosenURL(f.applications / "Zeta.app");
    EXPECT_FALSE(chosenRow());
    EXPECT_EQ(model.rowOf(UninstallerRow::application((f.applications / "Zeta.app").string())),
              static_cast<int>(model.rows().size()) - 1);
}

TEST(ApplicationPicker, TheLeftoversRowIsAlwaysThereAndTheNoteTellsWhyNothingIsListed) {
    PickerFixture f;
    f.listed.clear();
    ApplicationPickerModel model(*f.store, *f.index, f.defaults.get());
    model.setLeftoverCaption("3 items");
    ASSERT_FALSE(model.rows().empty());
    EXPECT_EQ(model.rows().front().kind, RowKind::leftovers);
    EXPECT_EQ(model.rows().front().caption, std::optional<std::string>("3 items"));
    EXPECT_EQ(model.rows().front().symbolName, std::optional<std::string>("shippingbox.and.arrow.backward"));
    EXPECT_TRUE(rowTitles(model, RowKind::note).empty());

    // Nothing installed: where other programs are removed.
    f.read();
    EXPECT_EQ(rowTitles(model, RowKind::note), std::vector<std::string>{L("uninstall.installed.none_here")});
    EXPECT_EQ(model.rows().front().kind, RowKind::leftovers);

    // Installed ones that the search misses: the plain note.
    f.index->setApplications({f.applications / "Editor.app"});
    model.setQuery("zzz");
    EXPECT_EQ(rowTitles(model, RowKind::note), std::vector<std::string>{L("uninstall.installed.none")});
    model.setQuery("");
    EXPECT_TRUE(rowTitles(model, RowKind::note).empty());
}

TEST(ApplicationPicker, TheBatchBoxAppendsAndRemovesByPathAndNeverSelects) {
    PickerFixture f;
    f.read();
    ApplicationPicker picker(*f.store, *f.index, f.defaults.get());
    picker.resize(ApplicationPicker::width, 600);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    auto& model = picker.model();
    const auto zeta = f.applications / "Zeta.app";
    const auto two = f.applications / "App 2.app";
    model.setBatch({zeta, two, fs::path(zeta.string())});
    QSignalSpy selections(&model, &ApplicationPickerModel::selectionChanged);

    // Unchecking removes every entry with the path and keeps the rest's order.
    const int zetaRow = model.rowOf(UninstallerRow::application(zeta.string()));
    QTest::mouseClick(picker.list()->viewport(), Qt::LeftButton, {}, picker.list()->boxRect(zetaRow).center());
    EXPECT_EQ(model.batch(), std::vector<fs::path>{two});
    // Checking appends at the end.
    QTest::mouseClick(picker.list()->viewport(), Qt::LeftButton, {}, picker.list()->boxRect(zetaRow).center());
    EXPECT_EQ(model.batch(), (std::vector<fs::path>{two, zeta}));
    EXPECT_EQ(selections.count(), 0);
    EXPECT_EQ(model.selection(), std::nullopt);
    EXPECT_EQ(model.index(zetaRow).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    // A click beside the box selects the row.
    const QRect zetaRect = picker.list()->visualRect(model.index(zetaRow));
    QTest::mouseClick(picker.list()->viewport(), Qt::LeftButton, {}, zetaRect.center() + QPoint(40, 0));
    EXPECT_EQ(model.selection(), UninstallerRow::application(zeta.string()));
    EXPECT_EQ(model.batch(), (std::vector<fs::path>{two, zeta}));
}

TEST(ApplicationPicker, KeyboardMovesOverSelectableRowsAndSpaceTogglesTheBox) {
    PickerFixture f;
    f.read();
    const fs::path outside = f.folder.folder("Downloads/Tool.app");
    ApplicationPicker picker(*f.store, *f.index, f.defaults.get());
    picker.model().setChosenURL(outside);
    picker.resize(ApplicationPicker::width, 600);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    auto& model = picker.model();
    auto* list = picker.list();
    list->setFocus();
    model.setSelection(UninstallerRow::leftovers());
    EXPECT_EQ(list->currentIndex().row(), 0);

    // Down passes over the section header to the chosen application, then
    // over the next header to the first installed one.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(model.selection(), UninstallerRow::application(outside.string()));
    // The chosen row has no box: Space changes nothing.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(model.batch().empty());
    QTest::keyClick(list, Qt::Key_Down);
    const auto first = f.applications / "App 2.app";
    EXPECT_EQ(model.selection(), UninstallerRow::application(first.string()));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(model.batch(), std::vector<fs::path>{first});
    EXPECT_EQ(model.selection(), UninstallerRow::application(first.string()));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(model.batch().empty());
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(model.selection(), UninstallerRow::leftovers());

    // The pane's selection survives the rows being worked out again.
    model.setSelection(UninstallerRow::application((f.applications / "Zeta.app").string()));
    picker.searchField()->setText("zeta");
    EXPECT_EQ(model.rows()[static_cast<std::size_t>(list->currentIndex().row())].title, "Zeta");
    picker.searchField()->setText("app");
    EXPECT_EQ(model.selection(), UninstallerRow::application((f.applications / "Zeta.app").string()));
    EXPECT_FALSE(list->currentIndex().isValid());
}

TEST(ApplicationPicker, EveryControlAndRowHasAnAccessibleName) {
    PickerFixture f;
    f.read();
    ApplicationPicker picker(*f.store, *f.index, f.defaults.get());
    EXPECT_EQ(picker.searchField()->accessibleName().toStdString(), L("uninstall.installed.search"));
    EXPECT_EQ(picker.searchField()->placeholderText().toStdString(), L("uninstall.installed.search"));
    EXPECT_EQ(picker.orderControl()->accessibleName().toStdString(), L("uninstall.order"));
    for (const auto order : ApplicationOrders::allCases) {
        EXPECT_EQ(picker.orderControl()->titles().at(ApplicationPicker::orderIndex(order)).toStdString(),
                  L(ApplicationOrders::labelKey(order)));
    }
    EXPECT_EQ(picker.list()->accessibleName().toStdString(), L("uninstall.picker.list"));
    EXPECT_EQ(picker.chooseButton()->accessibleName().toStdString(), L("uninstall.target.choose"));
    QSignalSpy chosen(&picker, &ApplicationPicker::chooseElsewhere);
    picker.chooseButton()->click();
    EXPECT_EQ(chosen.count(), 1);

    auto& model = picker.model();
    const int two = model.rowOf(UninstallerRow::application((f.applications / "App 2.app").string()));
    EXPECT_EQ(model.index(two).data(Qt::AccessibleTextRole).toString(), QStringLiteral("App 2, com.maker.two"));
    EXPECT_EQ(model.index(two).data(Qt::AccessibleDescriptionRole).toString().toStdString(),
              L("uninstall.batch.check"));
    EXPECT_TRUE(model.flags(model.index(two)) & Qt::ItemIsUserCheckable);
    // Headers are neither selectable nor reachable.
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.row(row).kind == RowKind::header) {
            EXPECT_EQ(model.flags(model.index(row)), Qt::NoItemFlags);
        }
    }
}

TEST(ApplicationPicker, NamesFromOutsideShowTheirControlCharactersAsEscapes) {
    PickerFixture f;
    f.listed = {{"Evil\u202Egnp.exe", "com.x.fake", 10, 1}};
    f.read();
    ApplicationPicker picker(*f.store, *f.index, f.defaults.get());
    const auto* row = rowTitled(picker.model(), "Evil\u202Egnp.exe");
    ASSERT_NE(row, nullptr);
    const QString shown = ApplicationPickerDelegate::shownTitle(*row);
    EXPECT_FALSE(shown.contains(QChar(0x202E)));
    EXPECT_TRUE(shown.contains(QStringLiteral("\\u{202E}"))) << shown.toStdString();
    // Localized rows are shown as their texts.
    EXPECT_EQ(ApplicationPickerDelegate::shownTitle(picker.model().rows().front()).toStdString(),
              L("uninstall.leftovers.title"));
    QImage canvas(QSize(ApplicationPicker::width, 400), QImage::Format_ARGB32);
    picker.resize(canvas.size());
    picker.render(&canvas);
}

TEST(ApplicationPicker, TheKindOfEveryLinuxApplicationIsShownInItsRowAndDetail) {
    duruzivoza::test::LinuxApplicationTree tree;
    tree.program("~/Applications/Foo/foo");
    tree.entry("~/.local/share/applications/foo.desktop",
               "Name=Foo\nExec=" + tree.home().string() + "/Applications/Foo/foo");
    tree.entry("~/.local/share/flatpak/exports/share/applications/org.maker.Paint.desktop",
               "Name=Paint\nExec=/usr/bin/flatpak run org.maker.Paint\nX-Flatpak=org.maker.Paint");
    tree.program("/usr/bin/editor");
    tree.entry("/usr/share/applications/editor.desktop", "Name=Editor\nExec=editor");
    tree.package("editor", "2.0", {"/usr/bin/editor"});
    tree.program("/usr/local/bin/handmade");
    tree.entry("/usr/local/share/applications/handmade.desktop", "Name=Handmade\nExec=handmade");

    const auto locations = tree.locations();
    auto parts = InstalledApplicationIndex::Parts::linuxApplications(locations,
                                                                     InstalledApplicationIndex::OwnApplication::live());
    parts.measure = [](const fs::path&, std::stop_token) { return std::int64_t{0}; };
    InstalledApplicationIndex index(InstalledApplicationIndex::linuxDirectories(locations), std::move(parts));
    bool done = false;
    index.refreshIfChanged([&] { done = true; });
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    ApplicationIcons::Override icons{[](const std::string&) { return QIcon(); }};
    CleanerStore store(test::quietParts([] { return CleanerStore::CleanerList{}; }));
    UserDefaults defaults(tree.folder() / "settings");
    ApplicationPicker picker(store, index, &defaults);

    // Every application's kind is shown, one nothing known owns included.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Foo", L("uninstall.kind.userLocal")},
        {"Paint", L("uninstall.kind.flatpak")},
        {"Editor", L("uninstall.kind.package")},
        {"Handmade", L("uninstall.kind.unknown")},
    };
    for (const auto& [title, label] : cases) {
        SCOPED_TRACE(title);
        const auto* row = rowTitled(picker.model(), title);
        ASSERT_NE(row, nullptr);
        const auto caption = row->caption.value_or("");
        ASSERT_EQ(index.kind(row->url).has_value(), true);
        const auto facts = ApplicationDetail::facts(row->url, index.linuxApplication(row->url)).toStdString();
        EXPECT_NE(caption.find(label), std::string::npos) << caption;
        EXPECT_TRUE(facts.starts_with(label)) << facts;
    }
    EXPECT_NE(L("uninstall.kind.userLocal"), "uninstall.kind.userLocal");
    EXPECT_EQ(index.kind(tree.path("/usr/share/applications/none.desktop")), std::nullopt);
}

namespace {

// The divider above the "choose elsewhere" button is a faint hairline, never
// a bar in the text colour (it once stood out black on a light window).
TEST(ApplicationPicker, NewUserTheDividerAboveTheChooseButtonIsAFaintHairline) {
    PickerFixture f;
    f.read();
    ApplicationPicker picker(*f.store, *f.index, f.defaults.get());
    picker.resize(ApplicationPicker::width, 500);
    picker.show();
    test::settle();
    auto* divider = picker.findChild<QFrame*>(QStringLiteral("pickerDivider"));
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(divider->height(), 1);
    const QImage line = divider->grab().toImage();
    ASSERT_FALSE(line.isNull());
    const QColor text = picker.palette().color(QPalette::WindowText);
    const QColor drawn = line.pixelColor(line.width() / 2, 0);
    EXPECT_NE(drawn.rgb(), text.rgb()) << "the divider is drawn in the text colour";
}

} // namespace

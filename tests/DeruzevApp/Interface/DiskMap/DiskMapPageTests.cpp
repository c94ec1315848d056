#include "DeruzevApp/Interface/DiskMapPageFixture.h"
#include "DeruzevApp/Interface/WidgetText.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Design/BlankLine.h"
#include "Interface/Design/Components.h"
#include "Interface/DiskMap/DiskMapPageParts.h"
#include "Interface/Motion/Disclosure.h"
#include "Store/DiskMap/DiskMapTexts.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <fstream>
#include <future>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::DiskMapNode;
using duruzivoza::DiskMapOmission;
using duruzivoza::DiskMapTree;
using duruzivoza::L;

namespace {

void show(QWidget& widget) {
    widget.show();
    runUntil([&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); });
}

// Counts paint events of a widget and everything inside it.
struct PaintCounter : QObject {
    QWidget* root;
    int paints = 0;
    explicit PaintCounter(QWidget* watched) : root(watched) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            (object == root || root->isAncestorOf(static_cast<QWidget*>(object)))) {
            ++paints;
        }
        return false;
    }
};

// The heights of `text`'s lines wrapped at words to `width`, as Qt lays them
// out (a line holding a character of a fallback font is taller).
std::vector<double> lineHeights(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    std::vector<double> heights;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        heights.push_back(line.height());
    }
    layout.endLayout();
    return heights;
}

// The sample: "map" holds a folder "docs" (with two files), a file "a.bin"
// of 4.5 % of the whole, a package and a rest node.
struct Sample {
    DiskMapNode docs, file, package, rest, root;
    DiskMapTree tree;

    explicit Sample(const std::filesystem::path& at, int second = 1) {
        docs = folderNode(at / "docs", {fileNode(at / "docs" / "x", 300), fileNode(at / "docs" / "y", 200)});
        file = fileNode(at / "a.bin", 45);
        package = DiskMapNode(at / "Tool.app", "Tool.app", 355, DiskMapNode::Kind::package(), {}, {}, true);
        rest = restNode(at, 100, 7);
        root = folderNode(at, {docs, package, rest, file});
        tree = treeOf(root, second);
    }
};

TEST(DiskMapPage, StartWalkStopAndWalkAgainFollowTheSurvey) {
    DiskMapPageFixture fixture;
    auto page = fixture.page();
    // Nothing known of the root: coming on screen starts a walk.
    show(*page);
    ASSERT_EQ(fixture.survey->started.size(), 1u);
    EXPECT_TRUE(page->isPolling());
    EXPECT_TRUE(fixture.model->isWalking());
    EXPECT_FALSE(page->showsTiles());
    EXPECT_EQ(page->emptyMap()->title()->text(), qtText(L("map.state.walking")));
    EXPECT_TRUE(page->emptyMap()->startButton()->isHidden());
    EXPECT_EQ(page->header()->stateLine()->text(), qtText(L("map.state.walking")));
    EXPECT_EQ(page->actionBar()->button()->text(), qtText(L("map.action.stop")));
    EXPECT_TRUE(page->header()->total()->isHidden());

    // A partial tree: tiles, the file count in the state line, "so far".
    Sample sample(fixture.rootFolder);
    auto partial = sample.tree;
    partial.isComplete = false;
    partial.filesCounted = 4;
    fixture.survey->live = partial;
    fixture.poll();
    EXPECT_TRUE(page->showsTiles());
    EXPECT_EQ(page->tiles()->tiles().size(), 4u);
    EXPECT_EQ(page->header()->stateLine()->text(), qtText(L("map.files", 4)));
    EXPECT_EQ(page->header()->stateLine()->colour(), Brand::accent());
    EXPECT_EQ(page->header()->totalCaption()->text(), qtText(L("map.total.sofar")));
    EXPECT_EQ(page->header()->totalValue()->text(), qtText(duruzivoza::ByteCountText::numericFile(1000)));

    page->actionBar()->button()->click();
    EXPECT_EQ(fixture.survey->stops, 1);

    // The walk ends: the finished tree, the root's place, "in total", Walk again.
    fixture.survey->finish(Sample(fixture.rootFolder, 2).tree);
    fixture.poll();
    EXPECT_FALSE(fixture.model->isWalking());
    EXPECT_EQ(page->header()->stateLine()->text(), qtText(DiskMapTexts::displayPath(fixture.rootFolder, fixture.home)));
    EXPECT_EQ(page->header()->totalCaption()->text(), qtText(L("map.total")));
    EXPECT_EQ(page->actionBar()->button()->text(), qtText(L("map.action.again")));
    EXPECT_TRUE(page->actionBar()->button()->isEnabled());
    page->actionBar()->button()->click();
    EXPECT_EQ(fixture.survey->started.size(), 2u);
    EXPECT_EQ(page->actionBar()->button()->text(), qtText(L("map.action.stop")));
}

TEST(DiskMapPage, AStoppedWalksTreeReadsAsPartial) {
    DiskMapPageFixture fixture;
    Sample sample(fixture.rootFolder);
    auto stopped = sample.tree;
    stopped.isComplete = false;
    fixture.survey->keep(stopped);
    auto page = fixture.page();
    show(*page);
    EXPECT_TRUE(fixture.survey->started.empty()); // a tree is known: no walk by itself
    EXPECT_EQ(page->header()->stateLine()->text(), qtText(L("map.state.partial")));
    EXPECT_EQ(page->header()->totalCaption()->text(), qtText(L("map.total.sofar")));
}

TEST(DiskMapPage, AProtectedRootWaitsForPermissionWithTheStartButtonOffered) {
    DiskMapPageFixture fixture;
    const auto documents = fixture.home / "Documents" / "Letters";
    std::filesystem::create_directories(documents);
    fixture.model->adopt(documents);
    auto page = fixture.page();
    show(*page);
    EXPECT_TRUE(fixture.survey->started.empty());
    EXPECT_EQ(page->emptyMap()->title()->text(), qtText(L("map.state.idle")));
    EXPECT_EQ(page->emptyMap()->symbol(), QStringLiteral("square.grid.2x2"));
    EXPECT_EQ(page->emptyMap()->description()->text(), qtText(L("map.state.gated.detail")));
    EXPECT_FALSE(page->emptyMap()->startButton()->isHidden());
    EXPECT_TRUE(page->emptyMap()->startButton()->isEnabled());
    EXPECT_EQ(page->actionBar()->button()->text(), qtText(L("map.action.start")));

    fixture.preferences.setScansProtectedFolders(true);
    EXPECT_EQ(page->emptyMap()->description()->text(), qtText(L("map.state.idle.detail")));
    page->emptyMap()->startButton()->click();
    ASSERT_EQ(fixture.survey->started.size(), 1u);
}

TEST(DiskMapPage, AnEmptyFolderAndChildrenWithoutBytes) {
    DiskMapPageFixture fixture;
    fixture.survey->keep(treeOf(folderNode(fixture.rootFolder, {}), 1));
    auto page = fixture.page();
    show(*page);
    EXPECT_FALSE(page->showsTiles());
    EXPECT_EQ(page->emptyMap()->title()->text(), qtText(L("map.empty.title")));
    EXPECT_EQ(page->emptyMap()->symbol(), QStringLiteral("square.dashed"));
    EXPECT_TRUE(page->emptyMap()->startButton()->isHidden());

    // Children of 0 bytes: the framed area stays, with no tile and no message.
    fixture.survey->keep(treeOf(
        folderNode(fixture.rootFolder, {fileNode(fixture.rootFolder / "e", 0), fileNode(fixture.rootFolder / "f", 0)}),
        2));
    fixture.poll();
    EXPECT_TRUE(page->showsTiles());
    EXPECT_TRUE(page->tiles()->tiles().empty());
    EXPECT_TRUE(page->emptyMap()->isHidden());
}

TEST(DiskMapPage, APollWithNothingNewPaintsNothing) {
    DiskMapPageFixture fixture;
    Sample sample(fixture.rootFolder);
    fixture.survey->keep(sample.tree);
    auto page = fixture.page();
    show(*page);
    settle();
    PaintCounter counter(page.get());
    settle();
    const int before = counter.paints;
    fixture.poll();
    fixture.poll();
    settle();
    EXPECT_EQ(counter.paints, before);

    // A new publication repaints.
    fixture.survey->keep(Sample(fixture.rootFolder, 2).tree);
    fixture.poll();
    settle();
    EXPECT_GT(counter.paints, 0);
}

TEST(DiskMapPage, ReadingStopsWhileHiddenOrMinimisedAndRestartsOnANewRoot) {
    DiskMapPageFixture fixture;
    Sample sample(fixture.rootFolder);
    fixture.survey->keep(sample.tree);
    auto page = fixture.page();
    EXPECT_FALSE(page->isPolling());
    show(*page);
    EXPECT_TRUE(page->isPolling());
    page->showMinimized();
    settle();
    EXPECT_FALSE(page->isPolling());
    page->showNormal();
    runUntil([&] { return page->isPolling(); }, std::chrono::seconds(5));
    EXPECT_TRUE(page->isPolling());
    page->hide();
    EXPECT_FALSE(page->isPolling());
    // A walk already running goes on: hiding never stops it.
    EXPECT_EQ(fixture.survey->stops, 0);

    // Cancelling the panel changes nothing; a chosen folder becomes the root
    // and the reading starts afresh (here with a walk, nothing being known).
    show(*page);
    const auto rootBefore = fixture.model->rootID();
    page->chooseRoot();
    EXPECT_EQ(fixture.panels, 1);
    EXPECT_EQ(fixture.model->rootID(), rootBefore);
    const auto other = fixture.folder / "other";
    std::filesystem::create_directories(other);
    fixture.chosenFolder = other;
    page->chooseRoot();
    EXPECT_EQ(fixture.model->rootID(), duruzivoza::PathIdentity::canonical(other));
    ASSERT_EQ(fixture.survey->started.size(), 1u);
    EXPECT_EQ(duruzivoza::PathIdentity::canonical(fixture.survey->started[0].root),
              duruzivoza::PathIdentity::canonical(other));
    EXPECT_EQ(page->header()->picker()->text(), QStringLiteral("other"));
    EXPECT_EQ(page->header()->pickerSymbol(), QStringLiteral("folder"));
}

TEST(DiskMapPage, TheRootPickerListsTheRootsThenChoose) {
    DiskMapPageFixture fixture;
    auto page = fixture.page();
    page->header()->rebuildMenu();
    const auto actions = page->header()->menu()->actions();
    // The home folder is offered afresh by the page, the picked folder stays.
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions.last()->text(), qtText(L("map.choose")));
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(page->header()->picker()->text(), QStringLiteral("map"));
    for (QAction* action : actions) {
        if (action->data().toString() == qtText(duruzivoza::PathIdentity::canonical(fixture.home))) {
            action->trigger();
        }
    }
    EXPECT_EQ(fixture.model->rootID(), duruzivoza::PathIdentity::canonical(fixture.home));
    EXPECT_EQ(page->header()->pickerSymbol(), QStringLiteral("house"));
    settle();
    EXPECT_EQ(page->header()->menu()->actions().size(), actions.size());
}

TEST(DiskMapPage, TilesEnterFoldersAndSelectTheRestCrumbsGoBack) {
    DiskMapPageFixture fixture;
    Sample sample(fixture.rootFolder);
    fixture.survey->keep(sample.tree);
    auto page = fixture.page();
    show(*page);
    ASSERT_EQ(page->trail()->crumbs().size(), 1u);
    EXPECT_FALSE(page->trail()->crumbs()[0]->isEnabled()); // the current crumb
    EXPECT_EQ(page->trail()->crumbs()[0]->text(), QStringLiteral("map"));

    const auto tiles = page->tiles()->tiles();
    const auto tileOf = [&](const std::string& name) {
        for (const auto& tile : tiles) {
            if (tile.node.name() == name) {
                return tile;
            }
        }
        return tiles.front();
    };
    // A file selects; clicking it again clears the selection.
    page->tiles()->onClick(tileOf("a.bin").node);
    EXPECT_EQ(fixture.model->selectedID(), sample.file.id());
    EXPECT_TRUE(page->selection()->isHighlighted());
    page->tiles()->onClick(tileOf("a.bin").node);
    EXPECT_FALSE(fixture.model->selectedID().has_value());
    EXPECT_FALSE(page->selection()->isHighlighted());
    // A package selects too; a folder with children is entered.
    page->tiles()->onClick(tileOf("Tool.app").node);
    EXPECT_EQ(fixture.model->selectedID(), sample.package.id());
    page->tiles()->onClick(tileOf("docs").node);
    EXPECT_EQ(fixture.model->focus(), std::vector<std::string>{"docs"});
    EXPECT_FALSE(fixture.model->selectedID().has_value());
    ASSERT_EQ(page->trail()->crumbs().size(), 2u);
    EXPECT_TRUE(page->trail()->crumbs()[0]->isEnabled());
    EXPECT_FALSE(page->trail()->crumbs()[1]->isEnabled());
    EXPECT_EQ(page->tiles()->layout().focus, std::vector<std::string>{"docs"});

    // Backspace on the map goes up a crumb; a crumb press jumps back.
    page->tiles()->onUp();
    EXPECT_TRUE(fixture.model->focus().empty());
    page->tiles()->onClick(tileOf("docs").node);
    page->trail()->crumbs()[0]->click();
    EXPECT_TRUE(fixture.model->focus().empty());
    EXPECT_EQ(page->trail()->crumbs().size(), 1u);
}

TEST(DiskMapPage, TheSelectionCardDescribesTheNodeAndOffersWhatFits) {
    DiskMapPageFixture fixture;
    Sample sample(fixture.rootFolder);
    fixture.survey->keep(sample.tree);
    auto page = fixture.page();
    show(*page);
    const QString dot = QStringLiteral(" \u00B7 ");
    auto* card = page->selection();

    // Nothing selected: the none text over a blank caption line, no buttons.
    EXPECT_FALSE(card->none()->isHidden());
    EXPECT_GE(card->height(), DiskMapPage::SelectionCard::minimumHeight);
    EXPECT_FALSE(card->enterButton()->isVisibleTo(card));

    struct Case {
        DiskMapNode node;
        QString title;
        QString detail;
        bool enter, reveal, trash, notListed;
    };
    const auto place = [&](const DiskMapNode& node) {
        return qtText(DiskMapTexts::displayPath(*node.url(), fixture.home));
    };
    const std::vector<Case> cases{
        {sample.file, "a.bin", place(sample.file) + dot + qtText(L("map.share", "4.5%")), false, true, true, true},
        {sample.docs, "docs", place(sample.docs) + dot + qtText(L("map.share", "50%")), true, true, true, true},
        {sample.package, "Tool.app",
         place(sample.package) + dot + qtText(L("map.share", "36%")) + dot + qtText(L("map.kind.package")), false, true,
         true, true},
        {sample.rest, qtText(L("map.kind.rest", 7)),
         qtText(L("map.share", "10%")) + dot + qtText(L("map.kind.rest.detail", 7)), false, false, false, false},
    };
    for (const Case& c : cases) {
        if (fixture.model->selectedID() != c.node.id()) {
            fixture.model->select(c.node);
        }
        settle();
        EXPECT_TRUE(card->isHighlighted()) << c.title.toStdString();
        EXPECT_EQ(card->title()->text(), c.title);
        EXPECT_EQ(card->detail()->text(), c.detail) << c.title.toStdString();
        EXPECT_EQ(!card->enterButton()->isHidden(), c.enter) << c.title.toStdString();
        EXPECT_EQ(!card->revealButton()->isHidden(), c.reveal) << c.title.toStdString();
        EXPECT_EQ(!card->trashButton()->isHidden(), c.trash) << c.title.toStdString();
        EXPECT_EQ(!card->notListed()->isHidden(), c.notListed) << c.title.toStdString();
        EXPECT_TRUE(card->handoverButton()->isHidden());
    }

    fixture.model->select(sample.file);
    card->revealButton()->click();
    EXPECT_EQ(fixture.revealed, std::vector<std::filesystem::path>{*sample.file.url()});

    // A focused folder of 0 bytes gives no share.
    fixture.survey->keep(treeOf(folderNode(fixture.rootFolder, {fileNode(fixture.rootFolder / "z", 0)}), 2));
    fixture.poll();
    EXPECT_EQ(page->share(fileNode(fixture.rootFolder / "z", 0)), std::nullopt);
    EXPECT_EQ(page->detail(fileNode(fixture.rootFolder / "z", 0)),
              DiskMapTexts::displayPath(fixture.rootFolder / "z", fixture.home));
}

TEST(DiskMapPage, TheSelectionCardShowsWholeLinesOfItsDetail) {
    // The detail of a placed node begins with its path between the marks that
    // keep its direction, drawn in a fallback font with taller lines.
    struct Case {
        const char* name;
        int width;
        DiskMapNode Sample::*node;
        std::size_t leastLines; // the detail wraps to at least this many at that width
    };
    const Case cases[] = {
        {"one line", 900, &Sample::file, 1},
        {"two lines", 660, &Sample::docs, 2},
        {"longer than two lines", 660, &Sample::package, 3},
    };
    for (const Case& c : cases) {
        DiskMapPageFixture fixture;
        Sample sample(fixture.rootFolder);
        fixture.survey->keep(sample.tree);
        auto page = fixture.page({c.width, 760});
        show(*page);
        fixture.model->select(sample.*(c.node));
        settle();
        auto* card = page->selection();
        const QLabel* detail = card->detail();
        const auto lines = lineHeights(detail->text(), detail->font(), detail->contentsRect().width());
        ASSERT_GE(lines.size(), c.leastLines) << c.name;
        // At most two lines show, each whole, and no part of a third.
        const double shown = lines[0] + (lines.size() > 1 ? lines[1] : 0.0);
        EXPECT_GE(detail->contentsRect().height(), std::ceil(shown)) << c.name;
        if (lines.size() > 2) {
            EXPECT_LT(detail->contentsRect().height(), shown + lines[2] / 2) << c.name;
        }
        EXPECT_TRUE(card->rect().contains(detail->geometry())) << c.name;
    }
}

TEST(DiskMapPage, AListedNodeIsHandedOverAndLookedUpAgainWhenModulesChange) {
    DiskMapPageFixture fixture;
    Sample sample(fixture.rootFolder);
    fixture.survey->keep(sample.tree);
    auto large = moduleRow("large-and-duplicate", ModuleState::ready());
    duruzivoza::CleanupItem item;
    item.id = "large.1";
    item.title = "a.bin (large)";
    item.groupID = "large.files";
    item.path = *sample.file.url();
    item.risk = duruzivoza::RiskTier::on;
    large.items.push_back(item);
    fixture.store.scan().setModulesForTesting({moduleRow("disk-map"), large});
    auto page = fixture.page();
    show(*page);
    fixture.model->select(sample.file);
    ASSERT_TRUE(runUntil([&] { return page->handover().has_value(); }));
    auto* button = page->selection()->handoverButton();
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->text(), qtText(L("map.handover.open", "Title of large-and-duplicate")));
    EXPECT_EQ(button->toolTip(), QStringLiteral("a.bin (large)"));
    EXPECT_TRUE(page->selection()->notListed()->isHidden());
    button->click();
    ASSERT_EQ(fixture.openedGroups.size(), 1u);
    EXPECT_EQ(fixture.openedGroups[0].first, "large-and-duplicate");
    EXPECT_EQ(fixture.openedGroups[0].second, std::optional<std::string>("large.files"));

    // The module is scanned again and no longer lists it.
    large.items.clear();
    large.state = ModuleState::scanning();
    fixture.store.scan().setModulesForTesting({moduleRow("disk-map"), large});
    ASSERT_TRUE(runUntil([&] { return !page->handover().has_value(); }));
    EXPECT_FALSE(page->selection()->notListed()->isHidden());

    // The rest node has no place: no hand-over, none looked for.
    fixture.model->select(sample.rest);
    settle();
    EXPECT_FALSE(page->handover().has_value());
    EXPECT_TRUE(page->selection()->notListed()->isHidden());
}

TEST(DiskMapPage, MovesToTheTrashReportInTheNoteAndDimTheTile) {
    DiskMapPageFixture fixture;
    Sample sample(fixture.rootFolder);
    fixture.survey->keep(sample.tree);
    auto page = fixture.page();
    show(*page);

    struct Case {
        const char* name;
        std::optional<DiskMapTrashMove::Outcome> outcome;
        std::vector<std::pair<QString, bool>> texts;
        bool dimmed;
    };
    DiskMapTrashMove::Outcome refused;
    refused.kind = DiskMapTrashMove::Outcome::Kind::refused;
    refused.reason = "the volume has no usable Trash";
    DiskMapTrashMove::Outcome unlogged;
    unlogged.kind = DiskMapTrashMove::Outcome::Kind::trashed;
    unlogged.logFailure = "the removal log could not be written";
    const std::vector<Case> cases{
        {"refused", refused, {{qtText(L("map.trash.refused", refused.reason)), true}}, false},
        {"moved, log failed",
         unlogged,
         {{qtText(L("map.trash.gone", "Tool.app")), false},
          {qtText(L("map.trash.stale")), false},
          {qtText(*unlogged.logFailure), true}},
         true},
    };
    for (const Case& c : cases) {
        fixture.moveOutcome = c.outcome;
        if (fixture.model->selectedID() != sample.package.id()) {
            fixture.model->select(sample.package);
        }
        settle();
        ASSERT_TRUE(page->selection()->trashButton()->isVisibleTo(page->selection())) << c.name;
        page->selection()->trashButton()->click();
        ASSERT_TRUE(runUntil([&] { return !fixture.model->isTrashing(); })) << c.name;
        settle();
        EXPECT_EQ(page->trashNote()->texts(), c.texts) << c.name;
        const auto shown = page->tiles()->tiles();
        const auto tile = std::find_if(shown.begin(), shown.end(),
                                       [](const TreemapTiles::Tile& t) { return t.node.name() == "Tool.app"; });
        ASSERT_NE(tile, shown.end());
        EXPECT_EQ(page->tiles()->isDimmed(*tile), c.dimmed) << c.name;
    }
    // Moved: the selection is cleared, the node is not offered again.
    EXPECT_FALSE(page->selection()->isHighlighted());
    fixture.model->select(sample.package);
    settle();
    EXPECT_TRUE(page->selection()->isHighlighted());
    EXPECT_FALSE(page->selection()->trashButton()->isVisibleTo(page->selection()));

    // A rest node is never offered a move.
    fixture.model->select(sample.rest);
    settle();
    EXPECT_FALSE(page->selection()->trashButton()->isVisibleTo(page->selection()));
}

TEST(DiskMapPage, WhileASlowMoveRunsTheWindowAnswersAndASecondPressDoesNothing) {
    DiskMapPageFixture fixture;
    Sample sample(fixture.rootFolder);
    fixture.survey->keep(sample.tree);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    fixture.duringMove = [released] { released.wait(); };
    auto page = fixture.page();
    show(*page);
    fixture.model->select(sample.package);
    auto* button = page->selection()->trashButton();
    button->click();
    ASSERT_TRUE(fixture.model->isTrashing());
    // The event loop turns meanwhile: a timer fires, the button is disabled.
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_TRUE(runUntil([&] { return fired; }));
    EXPECT_FALSE(button->isEnabled());
    button->click();
    fixture.model->trash(sample.file);
    release.set_value();
    ASSERT_TRUE(runUntil([&] { return !fixture.model->isTrashing(); }));
    EXPECT_EQ(fixture.moves, 1);
    EXPECT_EQ(fixture.model->trashed().size(), 1u);
}

TEST(DiskMapPage, ThePageFollowsARealWalkToItsEnd) {
    duruzivoza::test::TemporaryFolder folder;
    const auto root = folder / "tree";
    for (int i = 0; i < 5; ++i) {
        const auto sub = root / ("folder-" + std::to_string(i));
        std::filesystem::create_directories(sub);
        for (int j = 0; j <= i; ++j) {
            std::ofstream(sub / ("file-" + std::to_string(j))) << std::string(8192 * (j + 1), 'x');
        }
    }
    DiskMapPageFixture fixture;
    DiskMapModel::Parts parts;
    parts.survey = DiskMapModel::surveyOver(std::make_shared<duruzivoza::DiskMapSurvey>());
    parts.home = fixture.home;
    parts.roots = std::vector<duruzivoza::DiskMapRoot>{{root, "tree", duruzivoza::DiskMapRoot::Kind::chosen}};
    parts.volumes = [] { return std::vector<duruzivoza::ListedVolume>{}; };
    fixture.model = std::make_unique<DiskMapModel>(std::move(parts));
    auto page = fixture.page();
    show(*page);
    ASSERT_TRUE(runUntil([&] {
        fixture.poll();
        return !fixture.model->isWalking() && fixture.model->tree() && fixture.model->tree()->isComplete;
    }));
    EXPECT_TRUE(page->showsTiles());
    EXPECT_EQ(page->tiles()->tiles().size(), 5u);
    EXPECT_EQ(page->header()->totalCaption()->text(), qtText(L("map.total")));
    EXPECT_EQ(page->actionBar()->button()->text(), qtText(L("map.action.again")));
    EXPECT_EQ(page->footnotes()->files()->text(), qtText(L("map.files", 15)));
    page.reset();
    fixture.model->survey().stopAndWait();
}

TEST(DiskMapPage, FootnotesCountFilesAndListAtMostSixOmissions) {
    struct Case {
        const char* name;
        int omissions;
        std::int64_t unreadable;
        bool header;
        std::size_t rows;
        bool unreadableLine;
        std::int64_t leftOut; // the header's count: unreadable entries and places left out by choice
    };
    // The first place is always one left out by the privacy choice.
    const Case cases[] = {
        {"seven listed of seven", 7, 7, true, 6, true, 8},
        {"six of six", 6, 6, true, 6, false, 7},
        {"two, fewer counted", 2, 1, true, 2, false, 2},
        {"only a place left out by choice", 1, 0, true, 1, false, 1},
        {"none recorded though some were unreadable", 0, 3, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        DiskMapPageFixture fixture;
        Sample sample(fixture.rootFolder);
        auto tree = sample.tree;
        tree.filesCounted = 1234;
        tree.unreadableCount = c.unreadable;
        for (int i = 0; i < c.omissions; ++i) {
            tree.omissions.push_back(DiskMapOmission{fixture.home / ("place" + std::to_string(i)),
                                                     i == 0 ? DiskMapOmission::Reason::privacyChoice()
                                                            : DiskMapOmission::Reason::denied(std::nullopt)});
        }
        fixture.survey->keep(tree);
        auto page = fixture.page();
        show(*page);
        auto* notes = page->footnotes();
        EXPECT_EQ(notes->files()->text(), qtText(L("map.files", 1234))) << c.name;
        EXPECT_EQ(!notes->omissionsButton()->isHidden(), c.header) << c.name;
        if (!c.header) {
            continue;
        }
        EXPECT_TRUE(notes->omissionsButton()->text().endsWith(qtText(DiskMapTexts::count(c.leftOut)))) << c.name;
        EXPECT_FALSE(notes->isShowingOmissions());
        notes->omissionsButton()->click();
        EXPECT_TRUE(notes->isShowingOmissions());
        const auto rows = notes->omissionRows();
        ASSERT_EQ(rows.size(), c.rows) << c.name;
        EXPECT_EQ(rows[0].first, qtText(DiskMapTexts::displayPath(fixture.home / "place0", fixture.home)));
        EXPECT_EQ(rows[0].second, qtText(L("map.omission.privacy")));
        if (rows.size() > 1) {
            EXPECT_EQ(rows[1].second, qtText(L("map.omission.denied"))); // no error number: read all the same
        }
        EXPECT_EQ(!notes->unreadableLine()->isHidden(), c.unreadableLine) << c.name;
        if (c.unreadableLine) {
            EXPECT_EQ(notes->unreadableText()->text(), qtText(L("ui.unreadable_roots", c.unreadable)));
            notes->accessButton()->click();
            EXPECT_EQ(fixture.accessOpened, 1);
        }
    }
}

TEST(DiskMapPage, TheOpenedOmissionsListMakesRoomForEveryRowAtOnce) {
    // Once the events posted so far are handled, every row lies whole inside
    // the list and the page, and the page scrolls as far as it reaches. The
    // node is selected just before, so the page still waits to be laid out
    // again when the list opens.
    struct Case {
        const char* name;
        QSize size;
        bool scrolls;
    };
    const Case cases[] = {
        {"room to spare", {900, 1000}, false},
        {"taller than its room", {660, 480}, true},
    };
    for (const Case& c : cases) {
        DiskMapPageFixture fixture;
        Sample sample(fixture.rootFolder);
        auto tree = sample.tree;
        tree.unreadableCount = 9;
        for (int i = 0; i < 7; ++i) {
            tree.omissions.push_back(
                DiskMapOmission{fixture.home / ("place" + std::to_string(i)), DiskMapOmission::Reason::denied(13)});
        }
        fixture.survey->keep(tree);
        auto page = fixture.page(c.size);
        show(*page);
        fixture.model->select(sample.package);
        auto* notes = page->footnotes();
        notes->omissionsButton()->click();
        settle();

        const QScrollArea* scroll = page->scrollArea();
        const QWidget* content = scroll->widget();
        const Disclosure* list = notes->omissionsDisclosure();
        std::vector<const QWidget*> rows;
        for (const auto* place : list->body()->findChildren<DiskMapPage::LineText*>()) {
            rows.push_back(place->parentWidget());
        }
        ASSERT_EQ(rows.size(), DiskMapPage::Footnotes::listedOmissions) << c.name;
        ASSERT_FALSE(notes->unreadableLine()->isHidden()) << c.name;
        rows.push_back(notes->unreadableLine());
        const QRect shownList(list->mapTo(content, QPoint(0, 0)), list->size());
        for (const QWidget* row : rows) {
            const QRect placed(row->mapTo(content, QPoint(0, 0)), row->size());
            EXPECT_GE(row->height(), row->sizeHint().height()) << c.name;
            EXPECT_TRUE(shownList.contains(placed)) << c.name << ": a row lies outside the opened list";
            EXPECT_TRUE(content->rect().contains(placed)) << c.name << ": a row lies outside the page";
        }
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), c.scrolls) << c.name;
        EXPECT_GE(scroll->verticalScrollBar()->maximum(), content->height() - scroll->viewport()->height()) << c.name;
    }
}

TEST(DiskMapPage, CountingNotesTellCountedOnceAndCloudOnlyFiles) {
    DiskMapTree tree;
    EXPECT_EQ(DiskMapTexts::countingNotes(tree), "");
    tree.countedOnceFiles = 2;
    EXPECT_EQ(DiskMapTexts::countingNotes(tree), L("map.counted_once", 2));
    tree.datalessFiles = 5;
    EXPECT_EQ(DiskMapTexts::countingNotes(tree), L("map.counted_once", 2) + "\n" + L("map.dataless", 5));
    tree.countedOnceFiles = 0;
    EXPECT_EQ(DiskMapTexts::countingNotes(tree), L("map.dataless", 5));
}

TEST(DiskMapPage, TheBarKeepsItsLineWhileTheModuleScansAndCountsItsItems) {
    DiskMapPageFixture fixture;
    auto page = fixture.page();
    show(*page);
    EXPECT_EQ(page->actionBar()->count()->text(), qtText(L("ui.item_count", 0)));
    const int height = page->actionBar()->height();
    fixture.store.scan().setModulesForTesting({moduleRow("disk-map", ModuleState::scanning())});
    settle();
    EXPECT_TRUE(page->actionBar()->count()->isHidden());
    EXPECT_EQ(page->actionBar()->height(), height);
}

TEST(DiskMapPage, OnlyAPageTallerThanItsRoomScrollsAndTheBarStaysBelow) {
    DiskMapPageFixture fixture;
    auto page = fixture.page({900, 900});
    show(*page);
    settle();
    EXPECT_FALSE(page->scrollArea()->verticalScrollBar()->isVisible());
    page->resize(900, 360);
    settle();
    EXPECT_TRUE(page->scrollArea()->verticalScrollBar()->isVisible());
    EXPECT_EQ(page->actionBar()->geometry().bottom(), page->height() - 1);
    EXPECT_FALSE(page->actionBar()->isHidden());
}

TEST(DiskMapPage, ARebuiltPageFindsTheWalkThePlaceTheSelectionAndTheTrashedSet) {
    DiskMapPageFixture fixture;
    Sample sample(fixture.rootFolder);
    auto partial = sample.tree;
    partial.isComplete = false;
    fixture.survey->walking = fixture.rootFolder;
    fixture.survey->live = partial;
    auto page = fixture.page();
    show(*page);
    fixture.model->enter(sample.docs);
    fixture.model->select(sample.docs.children()[0]);
    page.reset(); // leaving the tab
    EXPECT_EQ(fixture.survey->stops, 0);

    page = fixture.page();
    show(*page);
    EXPECT_TRUE(fixture.model->isWalking());
    EXPECT_EQ(page->trail()->crumbs().size(), 2u);
    EXPECT_TRUE(page->selection()->isHighlighted());
    EXPECT_EQ(page->selection()->title()->text(), QStringLiteral("x"));
}

} // namespace

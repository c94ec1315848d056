// The disk-map model over a survey whose trees the tests hand in: reading,
// walking, roots, drill-down, selection and the move to the Trash with a
// mover the tests control.
#include "DeruzevApp/Store/DiskMap/DiskMapTestSupport.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Store/DiskMap/DiskMapModel.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::DiskMapNode;
using duruzivoza::DiskMapRoot;
using duruzivoza::DiskMapTree;
namespace fs = std::filesystem;

namespace {

using TrashMoveOutcome = DiskMapTrashMove::Outcome;

TrashMoveOutcome trashedOutcome(std::optional<std::string> logFailure = std::nullopt) {
    TrashMoveOutcome outcome;
    outcome.kind = TrashMoveOutcome::Kind::trashed;
    outcome.logFailure = std::move(logFailure);
    return outcome;
}

TrashMoveOutcome refusedOutcome(std::string reason) {
    TrashMoveOutcome outcome;
    outcome.kind = TrashMoveOutcome::Kind::refused;
    outcome.reason = std::move(reason);
    return outcome;
}

// A tree of the root `/r` (under a temporary folder):
//   a/ (b/ (c 10, d 5), e 4), f 3, and a rest node.
struct SampleTree {
    explicit SampleTree(const fs::path& base) : root(base / "r") {
        auto b = folderNode(root / "a/b", {fileNode(root / "a/b/c", 10), fileNode(root / "a/b/d", 5)});
        auto a = folderNode(root / "a", {b, fileNode(root / "a/e", 4)});
        tree = treeOf(folderNode(root, {a, fileNode(root / "f", 3), restNode(root, 2, 7)}), 1);
    }
    fs::path root;
    DiskMapTree tree;
};

class DiskMapModelTest : public ::testing::Test {
protected:
    DiskMapModelTest() : sample(folder.path()) {
        survey = std::make_shared<FakeSurvey>();
        home = folder.folder("home");
    }

    std::unique_ptr<DiskMapModel> model(std::optional<std::vector<DiskMapRoot>> roots) {
        DiskMapModel::Parts parts;
        parts.survey = survey;
        parts.home = home;
        parts.roots = std::move(roots);
        parts.volumes = [] { return std::vector<duruzivoza::ListedVolume>{}; };
        parts.trashFolders = {home / ".local/share/Trash"};
        parts.mover = [this](const DiskMapNode& node) { return move(node); };
        parts.afterMove = [this](const duruzivoza::RemovalRunResult&) { ++followUps; };
        return std::make_unique<DiskMapModel>(std::move(parts));
    }

    std::unique_ptr<DiskMapModel> sampleModel() {
        survey->keep(sample.tree);
        return model(std::vector<DiskMapRoot>{DiskMapRoot{sample.root, "r", DiskMapRoot::Kind::volume},
                                              DiskMapRoot{folder / "other", "other", DiskMapRoot::Kind::volume}});
    }

    // Answers what the test set, after the gate (if closed) is opened.
    TrashMoveOutcome move(const DiskMapNode& node) {
        std::unique_lock lock(mutex);
        moved.push_back(node.id());
        isMoving = true;
        changed.notify_all();
        changed.wait(lock, [&] { return gateOpen; });
        isMoving = false;
        return nextOutcome;
    }
    void openGate() {
        std::lock_guard lock(mutex);
        gateOpen = true;
        changed.notify_all();
    }
    std::vector<std::string> movedIDs() {
        std::lock_guard lock(mutex);
        return moved;
    }

    // Moves the node and waits for the outcome to land.
    void trashAndWait(DiskMapModel& map, const DiskMapNode& node) {
        bool landed = false;
        map.trash(node, [&] { landed = true; });
        ASSERT_TRUE(runUntil([&] { return landed; }));
    }

    duruzivoza::test::TemporaryFolder folder;
    SampleTree sample;
    fs::path home;
    std::shared_ptr<FakeSurvey> survey;
    int followUps = 0;

    std::mutex mutex;
    std::condition_variable changed;
    bool gateOpen = true;
    bool isMoving = false;
    std::vector<std::string> moved;
    TrashMoveOutcome nextOutcome = trashedOutcome();
};

DiskMapNode childNamed(const DiskMapNode& node, const std::string& name) {
    auto child = node.child(name);
    EXPECT_TRUE(child.has_value()) << name;
    return child.value_or(DiskMapNode());
}

} // namespace

TEST_F(DiskMapModelTest, WithNoRootsNothingCanStart) {
    auto map = model(std::vector<DiskMapRoot>{});
    EXPECT_EQ(map->rootID(), duruzivoza::PathIdentity::canonical(home));
    EXPECT_FALSE(map->root());
    EXPECT_FALSE(map->tree());
    EXPECT_FALSE(map->canStart());
    EXPECT_FALSE(map->startsOnAppearing(true));
    EXPECT_FALSE(map->startsOnAppearing(false));
    map->start(true);
    EXPECT_TRUE(survey->started.empty());
}

TEST_F(DiskMapModelTest, WithoutGivenRootsTheHomeAndVolumesAreOffered) {
    auto map = model(std::nullopt);
    ASSERT_FALSE(map->roots().empty());
    EXPECT_EQ(map->roots().front().kind, DiskMapRoot::Kind::home);
    EXPECT_EQ(map->rootID(), duruzivoza::PathIdentity::canonical(home));
}

TEST_F(DiskMapModelTest, AKeptTreeShowsAtOnceAndRepeatedReadsAnnounceNothing) {
    auto map = sampleModel();
    ASSERT_TRUE(map->tree());
    EXPECT_EQ(map->tree()->measuredAt, sample.tree.measuredAt);

    SignalCounter counter(*map);
    map->read();
    map->read();
    EXPECT_EQ(counter.total(), 0);

    // A new publication is taken, once.
    auto newer = sample.tree;
    newer.measuredAt += std::chrono::seconds(1);
    survey->keep(newer);
    map->read();
    map->read();
    EXPECT_EQ(counter.count("tree"), 1);
    EXPECT_EQ(counter.total(), 1);
}

TEST_F(DiskMapModelTest, WhileAnotherRootIsWalkedNothingStartsAndTheKeptTreeShows) {
    auto map = sampleModel();
    survey->walking = folder / "other";
    map->read();
    EXPECT_TRUE(map->isWalking());
    EXPECT_FALSE(map->canStart());
    map->start(false);
    EXPECT_TRUE(survey->started.empty());
    ASSERT_TRUE(map->tree());
    EXPECT_EQ(map->tree()->rootURL, sample.root);

    // The other root has no tree yet.
    map->select(map->roots()[1]);
    EXPECT_FALSE(map->tree());
    EXPECT_FALSE(map->startsOnAppearing(true));
}

TEST_F(DiskMapModelTest, AStartedWalkIsFollowedToItsFinishedTree) {
    auto map = model(std::vector<DiskMapRoot>{DiskMapRoot{sample.root, "r", DiskMapRoot::Kind::volume}});
    EXPECT_TRUE(map->startsOnAppearing(false));
    map->start(true);
    ASSERT_EQ(survey->started.size(), 1u);
    const auto& walk = survey->started[0];
    EXPECT_EQ(walk.root, sample.root);
    EXPECT_TRUE(walk.entersProtectedFolders);
    EXPECT_EQ(walk.home, home);
    EXPECT_EQ(walk.limits, (duruzivoza::DiskMapWalk::Limits{8, 24, 192, 0.4}));
    EXPECT_TRUE(map->isWalking());
    EXPECT_FALSE(map->tree());

    auto partial = sample.tree;
    partial.isComplete = false;
    survey->live = partial;
    map->read();
    ASSERT_TRUE(map->tree());
    EXPECT_FALSE(map->tree()->isComplete);

    // The walk ends: its tree is kept for the root.
    auto finished = sample.tree;
    finished.measuredAt += std::chrono::seconds(2);
    finished.isComplete = true;
    survey->finish(finished);
    map->read();
    EXPECT_FALSE(map->isWalking());
    ASSERT_TRUE(map->tree());
    EXPECT_TRUE(map->tree()->isComplete);
    EXPECT_EQ(map->tree()->measuredAt, finished.measuredAt);
    EXPECT_TRUE(map->canStart());
    EXPECT_FALSE(map->startsOnAppearing(true));
}

TEST_F(DiskMapModelTest, OnlyAGatedRootWaitsForTheUsersChoice) {
    const auto documents = home / "Documents";
    struct Case {
        fs::path root;
        bool entersProtectedFolders;
        bool starts;
    };
    for (const auto& [root, enters, starts] :
         std::vector<Case>{{documents, false, false}, {documents, true, true}, {home / "code", false, true}}) {
        auto map = model(std::vector<DiskMapRoot>{DiskMapRoot{root, "x", DiskMapRoot::Kind::chosen}});
        EXPECT_EQ(map->startsOnAppearing(enters), starts) << root << " " << enters;
    }
}

TEST_F(DiskMapModelTest, AFocusDeeperThanTheTreeResolvesAsFarAsItHoldsAndEnterReplacesTheRest) {
    auto map = sampleModel();
    const auto a = childNamed(map->tree()->root, "a");
    map->enter(a);
    map->enter(childNamed(a, "b"));
    EXPECT_EQ(map->focus(), (std::vector<std::string>{"a", "b"}));

    // A newer tree without "b": the focus keeps its path, the deepest existing
    // folder is shown.
    const auto r = sample.root;
    auto shallow = treeOf(folderNode(r, {folderNode(r / "a", {fileNode(r / "a/e", 4), fileNode(r / "a/g", 1)})}), 5);
    survey->keep(shallow);
    map->read();
    ASSERT_TRUE(map->focused());
    EXPECT_EQ(map->focused()->node.name(), "a");
    EXPECT_EQ(map->focused()->names, (std::vector<std::string>{"a"}));
    EXPECT_EQ(map->focus(), (std::vector<std::string>{"a", "b"}));

    // When a later tree holds the whole path again, the deeper folder is back.
    survey->keep(sample.tree);
    map->read();
    EXPECT_EQ(map->focused()->names, (std::vector<std::string>{"a", "b"}));

    // From the shallow tree, a file cannot be entered, and a folder with
    // children replaces the stale tail.
    auto deeper = treeOf(folderNode(r, {folderNode(r / "a", {folderNode(r / "a/h", {fileNode(r / "a/h/i", 2)}),
                                                             fileNode(r / "a/e", 1)})}),
                         6);
    survey->keep(deeper);
    map->read();
    map->enter(childNamed(map->focused()->node, "e"));
    EXPECT_EQ(map->focus(), (std::vector<std::string>{"a", "b"}));
    map->enter(childNamed(map->focused()->node, "h"));
    EXPECT_EQ(map->focus(), (std::vector<std::string>{"a", "h"}));
    EXPECT_FALSE(map->selectedID());
}

TEST_F(DiskMapModelTest, JumpOnlyMovesUpTheDrillDownPath) {
    auto map = sampleModel();
    const auto a = childNamed(map->tree()->root, "a");
    map->enter(a);
    map->enter(childNamed(a, "b"));
    const auto c = childNamed(map->focused()->node, "c");
    map->select(c);
    for (int depth : {-1, 2, 3}) {
        map->jump(depth);
        EXPECT_EQ(map->focus().size(), 2u) << depth;
        EXPECT_EQ(map->selectedID(), c.id()) << depth;
    }
    map->jump(1);
    EXPECT_EQ(map->focus(), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(map->selectedID());
    map->jump(0);
    EXPECT_TRUE(map->focus().empty());
}

TEST_F(DiskMapModelTest, SelectingATileTogglesAndSurvivesNewTrees) {
    auto map = sampleModel();
    const auto& children = map->tree()->root.children();
    map->select(children[0]);
    EXPECT_EQ(map->selectedID(), children[0].id());
    map->select(children[1]);
    EXPECT_EQ(map->selectedID(), children[1].id());
    ASSERT_TRUE(map->selectedNode());
    EXPECT_EQ(map->selectedNode()->name(), "f");
    map->select(children[1]);
    EXPECT_FALSE(map->selectedID());

    // The rest node is selected by its own id.
    map->select(children[2]);
    EXPECT_EQ(map->selectedID(), "rest:" + sample.root.string());

    // A new tree without the node: the selection stays but shows nothing.
    map->select(children[1]);
    survey->keep(treeOf(folderNode(sample.root, {fileNode(sample.root / "z", 1)}), 9));
    map->read();
    EXPECT_EQ(map->selectedID(), children[1].id());
    EXPECT_FALSE(map->selectedNode());
}

TEST_F(DiskMapModelTest, SelectingTheCurrentRootKeepsThePlaceAndAnotherRootClearsIt) {
    auto map = sampleModel();
    const auto a = childNamed(map->tree()->root, "a");
    map->enter(a);
    map->select(childNamed(a, "e"));
    map->select(map->roots()[0]);
    EXPECT_EQ(map->focus().size(), 1u);
    EXPECT_TRUE(map->selectedID());

    map->select(map->roots()[1]);
    EXPECT_EQ(map->rootID(), duruzivoza::PathIdentity::canonical(folder / "other"));
    EXPECT_TRUE(map->focus().empty());
    EXPECT_FALSE(map->selectedID());
    EXPECT_FALSE(map->tree());
}

TEST_F(DiskMapModelTest, AdoptingAFolderAlreadyOfferedThroughALinkKeepsTheRoots) {
    auto map = sampleModel();
    fs::create_directories(sample.root);
    fs::create_symlink(sample.root, folder / "link");
    map->select(map->roots()[1]);
    map->adopt(folder / "link");
    EXPECT_EQ(map->roots().size(), 2u);
    EXPECT_EQ(map->rootID(), duruzivoza::PathIdentity::canonical(sample.root));
    ASSERT_TRUE(map->tree());

    // Adopting the current root again still clears the place.
    const auto a = childNamed(map->tree()->root, "a");
    map->enter(a);
    map->select(childNamed(a, "e"));
    map->adopt(sample.root);
    EXPECT_TRUE(map->focus().empty());
    EXPECT_FALSE(map->selectedID());

    // A new folder is appended under its file name, and becomes current.
    map->adopt(folder / "picked/");
    ASSERT_EQ(map->roots().size(), 3u);
    EXPECT_EQ(map->roots()[2].name, "picked");
    EXPECT_EQ(map->roots()[2].kind, DiskMapRoot::Kind::chosen);
    EXPECT_EQ(map->rootID(), duruzivoza::PathIdentity::canonical(folder / "picked"));
    EXPECT_FALSE(map->tree());
    EXPECT_TRUE(survey->started.empty());
}

TEST_F(DiskMapModelTest, RefreshingTheOfferedRootsKeepsPickedFoldersAndTheCurrentRoot) {
    auto map = model(std::nullopt);
    map->adopt(folder / "picked");
    const auto offered = map->roots().size();
    map->refreshOfferedRoots();
    EXPECT_EQ(map->roots().size(), offered);
    EXPECT_EQ(map->roots().back().name, "picked");
    EXPECT_EQ(map->rootID(), duruzivoza::PathIdentity::canonical(folder / "picked"));
}

TEST_F(DiskMapModelTest, OnlyNodesStrictlyInsideTheRootAndOutsideTheTrashAreOffered) {
    const auto base = folder / "a/b";
    survey->keep(treeOf(folderNode(base, {}), 1));
    auto map = model(std::vector<DiskMapRoot>{DiskMapRoot{base, "b", DiskMapRoot::Kind::chosen}});
    struct Case {
        DiskMapNode node;
        bool offered;
    };
    const std::vector<Case> cases{
        {folderNode(base, {}), false},                     // the root itself
        {fileNode(base / "c", 1), true},                   // inside
        {fileNode(base / "c/d/e", 1), true},               // deeper inside
        {fileNode(folder / "a/bc", 1), false},             // a sibling that merely starts alike
        {fileNode(folder / "a", 1), false},                // above
        {fileNode(folder / "x/y", 1), false},              // elsewhere
        {restNode(base, 1, 3), false},                     // no place
        {fileNode(base / ".Trash-0/files/old", 1), false}, // in a volume's Trash
        {fileNode(base / ".Trash/0/files/old", 1), false}, // in a shared Trash
        {fileNode(base / "Trash-notes", 1), true},         // a name that only resembles one
    };
    for (const auto& [node, offered] : cases) {
        EXPECT_EQ(map->canTrash(node), offered) << node.id();
    }

    // The home Trash, when the root holds it.
    auto atHome = model(std::vector<DiskMapRoot>{DiskMapRoot{home, "home", DiskMapRoot::Kind::home}});
    EXPECT_FALSE(atHome->canTrash(fileNode(home / ".local/share/Trash/files/x", 1)));
    EXPECT_FALSE(atHome->canTrash(folderNode(home / ".local/share/Trash", {})));
    EXPECT_TRUE(atHome->canTrash(fileNode(home / ".local/share/other", 1)));

    // Nothing is offered without a mover.
    DiskMapModel::Parts parts;
    parts.survey = survey;
    parts.home = home;
    parts.roots = std::vector<DiskMapRoot>{DiskMapRoot{base, "b", DiskMapRoot::Kind::chosen}};
    DiskMapModel withoutMover(std::move(parts));
    EXPECT_FALSE(withoutMover.canTrash(fileNode(base / "c", 1)));
}

TEST_F(DiskMapModelTest, AMovedNodeIsDimmedNotOfferedAgainAndForgottenByTheNextWalk) {
    auto map = sampleModel();
    const auto f = childNamed(map->tree()->root, "f");
    map->select(f);
    SignalCounter counter(*map);
    trashAndWait(*map, f);
    EXPECT_EQ(movedIDs(), (std::vector<std::string>{f.id()}));
    EXPECT_TRUE(map->trashed().contains(duruzivoza::PathIdentity::canonical(sample.root / "f")));
    EXPECT_FALSE(map->canTrash(f));
    EXPECT_FALSE(map->selectedID());
    EXPECT_EQ(map->trashNote(), DiskMapModel::TrashNote::gone("f"));
    EXPECT_FALSE(map->isTrashing());
    EXPECT_EQ(counter.count("isTrashing"), 2);
    EXPECT_EQ(followUps, 1);
    // The tree itself is not edited.
    EXPECT_TRUE(map->tree()->root.child("f"));

    map->start(false);
    EXPECT_TRUE(map->trashed().empty());
    EXPECT_FALSE(map->trashNote());
}

TEST_F(DiskMapModelTest, AMoveWhoseRecordWasNotWrittenStillCountsAsTrashed) {
    auto map = sampleModel();
    const auto f = childNamed(map->tree()->root, "f");
    nextOutcome = trashedOutcome("not logged");
    trashAndWait(*map, f);
    EXPECT_FALSE(map->canTrash(f));
    EXPECT_EQ(map->trashNote(), DiskMapModel::TrashNote::gone("f", "not logged"));
    EXPECT_EQ(followUps, 1);
}

TEST_F(DiskMapModelTest, ARefusedMoveKeepsSelectionAndMayBeTriedAgain) {
    auto map = sampleModel();
    const auto f = childNamed(map->tree()->root, "f");
    map->select(f);
    nextOutcome = refusedOutcome("no usable Trash");
    trashAndWait(*map, f);
    EXPECT_EQ(map->trashNote(), DiskMapModel::TrashNote::refused("no usable Trash"));
    EXPECT_TRUE(map->trashed().empty());
    EXPECT_EQ(map->selectedID(), f.id());
    EXPECT_TRUE(map->canTrash(f));
    EXPECT_EQ(followUps, 0);
}

TEST_F(DiskMapModelTest, WhileAMoveRunsTheModelAnswersAndASecondPressDoesNothing) {
    auto map = sampleModel();
    const auto a = childNamed(map->tree()->root, "a");
    const auto f = childNamed(map->tree()->root, "f");
    map->select(f);
    gateOpen = false;
    bool landed = false;
    map->trash(f, [&] { landed = true; });
    EXPECT_TRUE(map->isTrashing());
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard lock(mutex);
        return isMoving;
    }));

    // The model's thread is free: the user moves on meanwhile.
    map->select(a);
    map->read();
    EXPECT_FALSE(map->canTrash(a));
    bool secondDone = false;
    map->trash(a, [&] { secondDone = true; });
    EXPECT_TRUE(secondDone);
    EXPECT_FALSE(landed);

    openGate();
    ASSERT_TRUE(runUntil([&] { return landed; }));
    EXPECT_EQ(movedIDs(), (std::vector<std::string>{f.id()}));
    // The selection names another node now and stays.
    EXPECT_EQ(map->selectedID(), a.id());
    EXPECT_TRUE(map->canTrash(a));
}

TEST_F(DiskMapModelTest, ALinkIsKnownByItsOwnPlaceNotByItsTarget) {
    fs::create_directories(sample.root);
    folder.write("r/f", "x");
    fs::create_symlink(sample.root / "f", sample.root / "pointer");
    fs::create_symlink(folder / "outside", sample.root / "away");
    survey->keep(sample.tree);
    auto map = model(std::vector<DiskMapRoot>{DiskMapRoot{sample.root, "r", DiskMapRoot::Kind::volume}});
    const auto pointer = fileNode(sample.root / "pointer", 1);
    // A link inside the root is offered wherever it points.
    EXPECT_TRUE(map->canTrash(fileNode(sample.root / "away", 1)));
    trashAndWait(*map, pointer);
    EXPECT_EQ(map->trashed(), (std::set<std::string>{duruzivoza::PathIdentity::location(sample.root / "pointer")}));
    EXPECT_FALSE(map->canTrash(pointer));
    EXPECT_TRUE(map->canTrash(fileNode(sample.root / "f", 1)));
}

// The disk map end to end below the page: a real walk of a generated home,
// the model's one-press move through the real remover into a Trash under a
// temporary data folder, the removal log, and the store's follow-up.
#include "DeruzevApp/Support/ScopedVariable.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Live/Live.h"
#include "Platform/AdvisoryFileLock.h"
#include "Platform/FileSystemCalls.h"
#include "Platform/ProgramFolders.h"
#include "Removal/RemovalError.h"
#include "Removal/RemovalGuard.h"
#include "Removal/RemovalRunner.h"
#include "Removal/TrashError.h"
#include "Store/DiskMap/DiskMapModel.h"
#include "Store/DiskMap/DiskMapTrashMove.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Support/PathIdentity.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::DiskMapNode;
using duruzivoza::DiskMapRoot;
namespace fs = std::filesystem;

namespace {

std::size_t trashMoveEntriesIn(const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(folder, error)) {
        return 0;
    }
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Holds the remover's measurement until the test lets it go.
struct Latch {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;

    void pass() {
        std::unique_lock lock(mutex);
        ++entered;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    int enteredCount() {
        std::lock_guard lock(mutex);
        return entered;
    }
};

class DiskMapTrashMoveTest : public ::testing::Test {
protected:
    DiskMapTrashMoveTest()
        : home(folder.folder("home")), homeVariable("HOME", home.string()),
          dataVariable("XDG_DATA_HOME", (home / ".local/share").string()) {
        folder.write("home/projects/build/obj1", std::string(40000, 'a'));
        folder.write("home/projects/build/obj2", std::string(20000, 'b'));
        folder.write("home/projects/main.c", std::string(9000, 'c'));
        folder.write("home/docs/keep.txt", std::string(12000, 'd'));
        folder.write("home/.local/share/com.zelbrantovik.deruzev/settings.json", std::string(5000, 'e'));
        log = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                       duruzivoza::systemClock());
        survey = std::make_shared<duruzivoza::DiskMapSurvey>();
    }

    // A model over a fresh walk of the home folder, moving through `remover`.
    std::unique_ptr<DiskMapModel> walkedModel(duruzivoza::RemoverParts remover,
                                              std::shared_ptr<duruzivoza::RemovalLog> over = nullptr) {
        remover.deletePermanently = nullptr;
        auto mover = std::make_shared<DiskMapTrashMove>(DiskMapTrashMove::Parts{
            duruzivoza::Remover(std::move(remover)), over ? over : log, duruzivoza::Live::trashRoute()});
        DiskMapModel::Parts parts;
        parts.survey = DiskMapModel::surveyOver(survey);
        parts.home = home;
        // The folders of the user whose home the test set: the history's among them.
        parts.programFolders = duruzivoza::ProgramFolders::live().folders();
        parts.roots = std::vector<DiskMapRoot>{DiskMapRoot{home, "Home", DiskMapRoot::Kind::home}};
        parts.mover = [mover](const DiskMapNode& node) { return mover->move(node); };
        parts.afterMove = [this](const duruzivoza::RemovalRunResult& result) {
            followedUp.push_back(result);
            if (store) {
                store->cleanup().followUpRemoval(result);
            }
        };
        auto model = std::make_unique<DiskMapModel>(std::move(parts));
        model->start(false);
        EXPECT_TRUE(runUntil([&] {
            model->read();
            return !model->isWalking() && model->tree() && model->tree()->isComplete;
        }));
        return model;
    }

    DiskMapNode node(const DiskMapModel& model, const std::vector<std::string>& names) {
        auto resolution = model.tree()->resolving(names);
        EXPECT_EQ(resolution.names, names);
        return resolution.node;
    }

    void trashAndWait(DiskMapModel& model, const DiskMapNode& target) {
        bool landed = false;
        model.trash(target, [&] { landed = true; });
        ASSERT_TRUE(runUntil([&] { return landed; }));
    }

    fs::path trashFiles() const { return home / ".local/share/Trash/files"; }
    std::size_t logRecords() const {
        std::size_t count = 0;
        for (const auto& day : log->history(duruzivoza::RemovalLog::allDays)) {
            count += day.records.size();
        }
        return count;
    }

    duruzivoza::test::TemporaryFolder folder;
    fs::path home;
    ScopedVariable homeVariable;
    ScopedVariable dataVariable;
    std::shared_ptr<duruzivoza::RemovalLog> log;
    std::shared_ptr<duruzivoza::DiskMapSurvey> survey;
    std::unique_ptr<CleanerStore> store;
    std::vector<duruzivoza::RemovalRunResult> followedUp;
};

} // namespace

TEST_F(DiskMapTrashMoveTest, OnePressMovesAFolderToTheTrashLogsItAndTheStoreFollowsUp) {
    // A module listing a file inside the folder that goes.
    auto builds = std::make_shared<FakeCleaner>();
    builds->moduleID = "builds";
    builds->result = [this](const duruzivoza::ScanProgressHandler&) {
        std::vector<duruzivoza::CleanupItem> found;
        if (fs::exists(home / "projects/build/obj1")) {
            auto row = item("builds.obj1", duruzivoza::RiskTier::on, 40000);
            row.path = home / "projects/build/obj1";
            found.push_back(std::move(row));
        }
        return duruzivoza::ScanResult(found, {});
    };
    auto parts = quietParts([builds] { return cleanersOf({builds}); });
    parts.homeDirectory = home;
    parts.removalLog = log;
    store = std::make_unique<CleanerStore>(parts);
    ASSERT_TRUE(scanToEnd(*store));
    ASSERT_EQ(store->scan().modules()[0].items.size(), 1u);

    auto model = walkedModel(duruzivoza::Live::removerParts());
    const auto build = node(*model, {"projects", "build"});
    model->enter(node(*model, {"projects"}));
    model->select(build);
    ASSERT_TRUE(model->canTrash(build));
    trashAndWait(*model, build);

    EXPECT_FALSE(fs::exists(home / "projects/build"));
    EXPECT_TRUE(fs::exists(home / "projects/main.c"));
    EXPECT_EQ(trashMoveEntriesIn(trashFiles()), 1u);
    EXPECT_TRUE(fs::exists(trashFiles() / "build/obj1"));
    EXPECT_TRUE(fs::exists(home / ".local/share/Trash/info/build.trashinfo"));
    EXPECT_EQ(logRecords(), 1u);

    EXPECT_EQ(model->trashNote(), DiskMapModel::TrashNote::gone("build"));
    EXPECT_TRUE(model->trashed().contains(duruzivoza::PathIdentity::canonical(home / "projects/build")));
    EXPECT_FALSE(model->canTrash(build));
    EXPECT_FALSE(model->selectedID());
    // The tree keeps the node until the next walk; the page dims it.
    EXPECT_TRUE(model->tree()->resolving({"projects", "build"}).names.size() == 2);

    // As after a cleanup: the touched module is read again, the totals reloaded.
    ASSERT_EQ(followedUp.size(), 1u);
    EXPECT_EQ(followedUp[0].removedCount(), 1);
    ASSERT_TRUE(runUntil([&] {
        return store->scan().remeasuringModuleIDs().empty() && store->scan().modules()[0].items.empty() &&
               store->cleanup().removalTotals().itemCount == 1;
    }));
    EXPECT_GT(store->cleanup().removalTotals().bytes, 0);
    store.reset();
}

TEST_F(DiskMapTrashMoveTest, RefusedMovesLeaveEverythingInPlaceAndSayWhy) {
    // The Trash seam: a volume without a usable Trash when the case says so.
    auto noUsableTrash = std::make_shared<bool>(false);
    auto remover = duruzivoza::Live::removerParts();
    remover.moveToTrash = [noUsableTrash, move = remover.moveToTrash](const duruzivoza::VerifiedEntry& entry) {
        if (*noUsableTrash) {
            throw duruzivoza::TrashError(duruzivoza::TrashError::Kind::noUsableTrash, entry.canonicalPath);
        }
        return move(entry);
    };

    struct Case {
        const char* what;
        std::vector<std::string> names;
        // Prepares the case after the walk; answers the reason expected.
        std::function<std::string(const fs::path& url)> prepare;
    };
    const std::vector<Case> cases{
        {"a folder replaced since the walk",
         {"docs"},
         [this](const fs::path& url) {
             // The old folder is kept aside, so its inode is not handed out again.
             fs::rename(url, home / "docs-old");
             folder.write("home/docs/keep.txt", "new");
             return duruzivoza::RemovalError::changed(url).description();
         }},
        {"a volume without a usable Trash",
         {"docs"},
         [noUsableTrash](const fs::path& url) {
             *noUsableTrash = true;
             return duruzivoza::TrashError(duruzivoza::TrashError::Kind::noUsableTrash, url).description();
         }},
    };
    for (const auto& [what, names, prepare] : cases) {
        SCOPED_TRACE(what);
        auto model = walkedModel(remover);
        const auto target = node(*model, names);
        ASSERT_TRUE(model->canTrash(target));
        const auto expected = prepare(*target.url());
        model->select(target);
        trashAndWait(*model, target);

        EXPECT_EQ(model->trashNote(), DiskMapModel::TrashNote::refused(expected));
        EXPECT_TRUE(fs::exists(*target.url()));
        EXPECT_EQ(model->selectedID(), target.id());
        EXPECT_TRUE(model->trashed().empty());
        EXPECT_TRUE(model->canTrash(target));
        EXPECT_EQ(trashMoveEntriesIn(trashFiles()), 0u);
        EXPECT_EQ(logRecords(), 0u);
        EXPECT_TRUE(followedUp.empty());
    }
}

// The program's own data folder (the history), what is inside it and the
// folders holding it are never offered a move; were one asked for anyway,
// the remover's guard refuses it.
TEST_F(DiskMapTrashMoveTest, RemovalScopeTheProgramsOwnFoldersAreNeverOffered) {
    auto model = walkedModel(duruzivoza::Live::removerParts());
    for (const auto& names :
         std::vector<std::vector<std::string>>{{".local", "share", "com.zelbrantovik.deruzev"},
                                               {".local", "share", "com.zelbrantovik.deruzev", "settings.json"},
                                               {".local", "share"},
                                               {".local"}}) {
        EXPECT_FALSE(model->canTrash(node(*model, names))) << names.back();
    }
    EXPECT_TRUE(model->canTrash(node(*model, {"docs"})));

    const auto data = node(*model, {".local", "share", "com.zelbrantovik.deruzev"});
    auto remover = duruzivoza::Live::removerParts();
    remover.deletePermanently = nullptr;
    DiskMapTrashMove mover(
        DiskMapTrashMove::Parts{duruzivoza::Remover(std::move(remover)), log, duruzivoza::Live::trashRoute()});
    const auto outcome = mover.move(data);
    EXPECT_EQ(outcome.kind, DiskMapTrashMove::Outcome::Kind::refused);
    EXPECT_EQ(outcome.reason,
              duruzivoza::RemovalError::refused(*duruzivoza::RemovalGuard().refusal(*data.url())).description());
    EXPECT_TRUE(fs::exists(*data.url()));
}

TEST_F(DiskMapTrashMoveTest, AMoveWhoseRecordCannotBeWrittenStillCountsAsTrashed) {
    // The log's folder lies below a plain file: neither the run lock nor the
    // record can be written.
    folder.write("not-a-folder", "x");
    auto unwritable = std::make_shared<duruzivoza::RemovalLog>(
        folder / "not-a-folder/log", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock());
    auto model = walkedModel(duruzivoza::Live::removerParts(), unwritable);
    const auto docs = node(*model, {"docs"});
    trashAndWait(*model, docs);

    EXPECT_FALSE(fs::exists(home / "docs"));
    EXPECT_EQ(trashMoveEntriesIn(trashFiles()), 1u);
    ASSERT_TRUE(model->trashNote());
    EXPECT_EQ(model->trashNote()->kind, DiskMapModel::TrashNote::Kind::gone);
    EXPECT_EQ(model->trashNote()->name, "docs");
    ASSERT_TRUE(model->trashNote()->logFailure);
    EXPECT_NE(model->trashNote()->logFailure->find(docs.url()->string()), std::string::npos);
    EXPECT_FALSE(model->canTrash(docs));
    ASSERT_EQ(followedUp.size(), 1u);
}

TEST_F(DiskMapTrashMoveTest, ASlowMoveHoldsTheRunLockKeepsTheModelFreeAndIgnoresASecondPress) {
    auto latch = std::make_shared<Latch>();
    auto remover = duruzivoza::Live::removerParts();
    remover.measure = [latch, measure = remover.measure](const fs::path& path) {
        latch->pass();
        return measure(path);
    };
    auto model = walkedModel(remover);
    const auto docs = node(*model, {"docs"});
    const auto projects = node(*model, {"projects"});
    bool landed = false;
    model->trash(docs, [&] { landed = true; });
    EXPECT_TRUE(model->isTrashing());
    // The event loop turns while the move is held.
    ASSERT_TRUE(runUntil([&] { return latch->enteredCount() == 1; }));

    // A cleanup run would wait: the run lock is taken.
    duruzivoza::AdvisoryFileLock probe(log->directory() / duruzivoza::RemovalRunner::runLockFileName,
                                       duruzivoza::AdvisoryFileLock::Waiting::dontWait);
    EXPECT_FALSE(probe.isHeld());

    // A second press does nothing, at once.
    EXPECT_FALSE(model->canTrash(projects));
    bool secondDone = false;
    model->trash(projects, [&] { secondDone = true; });
    EXPECT_TRUE(secondDone);
    model->select(projects);
    model->read();
    EXPECT_FALSE(landed);

    latch->release();
    ASSERT_TRUE(runUntil([&] { return landed; }));
    EXPECT_EQ(latch->enteredCount(), 1);
    EXPECT_FALSE(fs::exists(home / "docs"));
    EXPECT_TRUE(fs::exists(home / "projects"));
    EXPECT_EQ(model->trashNote(), DiskMapModel::TrashNote::gone("docs"));
    EXPECT_EQ(model->selectedID(), projects.id());
    EXPECT_TRUE(model->canTrash(projects));
    EXPECT_EQ(logRecords(), 1u);
}

// The walk records each node's birth and change time with its device and
// inode; the move compares them as the remover does, so an entry made anew
// after the walk that was handed the same inode number is not moved.
TEST_F(DiskMapTrashMoveTest, RemovalScopeAReusedInodeNumberIsNotTheEntryTheWalkSaw) {
    auto model = walkedModel(duruzivoza::Live::removerParts());
    const auto walked = node(*model, {"docs", "keep.txt"});
    ASSERT_TRUE(walked.identity());
    duruzivoza::EntryStatus now;
    ASSERT_EQ(duruzivoza::FileSystemCalls::live().statAt(AT_FDCWD, walked.url()->c_str(), now), 0);
    EXPECT_EQ(walked.identity()->changeTime, now.changeTime);
    EXPECT_EQ(walked.identity()->birthTime, now.birthTime);
    const auto folderNode = node(*model, {"docs"});
    ASSERT_TRUE(folderNode.identity());
    EXPECT_TRUE(folderNode.identity()->changeTime);

    // The same device, inode number, kind and folder as the file there now,
    // but the entry the walk saw was made and last changed before it.
    auto seen = *walked.identity();
    seen.device = now.device;
    seen.inode = now.inode;
    if (now.birthTime) {
        seen.birthTime = *now.birthTime - 1'000'000'000;
    }
    seen.changeTime = now.changeTime - 1'000'000'000;
    const auto earlier =
        DiskMapNode(walked.url(), walked.name(), walked.allocatedBytes(), walked.kind(), {}, {}, true, seen);
    auto remover = duruzivoza::Live::removerParts();
    remover.deletePermanently = nullptr;
    DiskMapTrashMove mover(
        DiskMapTrashMove::Parts{duruzivoza::Remover(std::move(remover)), log, duruzivoza::Live::trashRoute()});

    const auto outcome = mover.move(earlier);
    EXPECT_EQ(outcome.kind, DiskMapTrashMove::Outcome::Kind::refused);
    EXPECT_EQ(outcome.reason, duruzivoza::RemovalError::changed(*walked.url()).description());
    EXPECT_TRUE(fs::exists(*walked.url()));
    EXPECT_EQ(logRecords(), 0u);

    // The entry as walked moves.
    EXPECT_EQ(mover.move(walked).kind, DiskMapTrashMove::Outcome::Kind::trashed);
    EXPECT_FALSE(fs::exists(*walked.url()));
}

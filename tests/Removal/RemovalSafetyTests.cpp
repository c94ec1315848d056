// A removal touches exactly the planned entries: tried as an attacker would,
// through the real remover, Trash and deletion on generated trees. Every case
// compares a snapshot of everything outside the plan before and after.

#include "Measurement/FileMeasurementError.h"
#include "Measurement/LocationMeasurer.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Measurement/VolumeCapacity.h"
#include "Modules/LargeAndDuplicate/LargeAndDuplicateCleaner.h"
#include "Modules/UserJunk/UserJunkCleaner.h"
#include "Removal/PermanentDeletion.h"
#include "Removal/RemovalPlanner.h"
#include "Removal/RemovalRunner.h"
#include "Removal/Trash.h"
#include "Removal/TrashError.h"
#include "RemovalFakes.h"
#include "Support/Localization.h"
#include "Support/SystemMessage.h"
#include "TestSupport/ExpectThrows.h"
#include "TestSupport/FileRemovalParts.h"
#include "TestSupport/FolderSwap.h"
#include "TestSupport/PrivateMounts.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using namespace duruzivoza;
using duruzivoza::test::entryExists;
using duruzivoza::test::expectThrows;
using duruzivoza::test::snapshot;
using duruzivoza::test::TemporaryFolder;
using duruzivoza::test::without;

namespace {

namespace fs = std::filesystem;

// The method the planner resolves for a Trash move or a deletion.
RemovalMethod methodOf(const PlannedAction& action) {
    return action.kind() == PlannedAction::Kind::delete_ ? RemovalMethod::permanent() : RemovalMethod::trash();
}

using Snapshot = std::map<std::string, std::string>;

// The live calls of a kernel without openat2: the parent folder is opened
// folder by folder instead.
class CallsWithoutOpenat2 final : public FileSystemCalls {
public:
    int openAtResolvingNoLinks(int, const char*, int) const override { return -ENOSYS; }
};

std::string uidText() { return std::to_string(::getuid()); }

// Writes a file, making its folders.
void writeFile(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Every entry of a tree (mounts below included) whose name starts with
// ".Trash".
std::vector<std::string> trashFoldersIn(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& [path, description] : snapshot(root)) {
        if (fs::path(path).filename().native().starts_with(".Trash")) {
            found.push_back(path);
        }
    }
    return found;
}

// A removal setup on a temporary folder: the home folder "home", the home
// Trash below "share", the removal log below "data"; paths are planned with
// the identity a scan records.
class RemovalSafety {
public:
    explicit RemovalSafety(fs::path root, std::shared_ptr<const FileSystemCalls> calls = FileSystemCalls::shared())
        : root_(std::move(root)), calls_(std::move(calls)),
          log_(std::make_shared<RemovalLog>(root_ / "data/com.zelbrantovik.deruzev/removals", DayFormatter::shared(),
                                            systemClock())) {
        fs::create_directories(root_ / "home");
    }

    const fs::path& root() const { return root_; }
    fs::path home() const { return root_ / "home"; }
    const std::shared_ptr<RemovalLog>& log() const { return log_; }

    // Called with the path after the entry has been verified, right before the act.
    std::function<void(const fs::path&)> beforeAct;

    RemoverParts removerParts() const {
        RemoverParts parts = test::fileRemoverParts();
        parts.guard = RemovalGuard(home(), "/", calls_, {});
        parts.measure = RemovalReaders::measuring(home());
        parts.calls = calls_;
        auto trash = this->trash();
        parts.moveToTrash = [trash](const VerifiedEntry& entry) -> std::optional<fs::path> {
            return trash->moveToTrash(entry);
        };
        parts.deletePermanently = [deletion = PermanentDeletion(calls_)](const VerifiedEntry& entry) {
            return deletion.remove(entry);
        };
        parts.beforeAct = beforeAct;
        return parts;
    }

    // The desktop Trash of the test: its home Trash below "share".
    std::shared_ptr<const Trash> trash() const {
        return std::make_shared<const Trash>(
            root_ / "share", ::getuid(),
            [](const fs::path& path) { return VolumeCapacity::volumeURL(path, VolumeSource::live()); }, calls_,
            systemClock());
    }

    RemovalRunner runner() const {
        RemovalRunnerParts parts = test::fileRemovalRunnerParts();
        parts.remover = Remover(removerParts());
        parts.programsUnder = [](const fs::path&) { return RunningStatus::notRunning(); };
        parts.applicationStatus = [](std::string_view) { return RunningStatus::notRunning(); };
        VolumeProbe volumes;
        volumes.volumeURL = [this](const fs::path&) -> std::optional<fs::path> { return home(); };
        volumes.volumeName = [](const fs::path&) -> std::optional<std::string> { return std::nullopt; };
        volumes.availableBytes = [](const fs::path&) -> std::int64_t { return 0; };
        return RemovalRunner(log_, systemClock(), volumes, nullptr, TrashRoute::throughTrash(trash()),
                             std::move(parts));
    }

    // An entry for the paths as a scan records them now.
    static PlannedRemoval scanned(std::vector<fs::path> paths, PlannedAction action) {
        PlannedRemoval entry;
        entry.itemID = "entry";
        entry.title = "Entry";
        entry.method = methodOf(action);
        entry.action = std::move(action);
        entry.evidence = EvidenceLevel::strong;
        entry.risk = RiskTier::on;
        for (const auto& path : paths) {
            auto identity = ScanIdentityProbe::examine(path);
            EXPECT_TRUE(identity) << path;
            if (identity) {
                entry.scanIdentities.push_back(*identity);
            }
        }
        entry.paths = std::move(paths);
        return entry;
    }

    RemovalRunResult runPlan(const RemovalPlan& plan) const {
        return runner().run(plan, [](const RemovalProgress&) {});
    }

    RemovalRunResult run(std::vector<PlannedRemoval> entries,
                         const RemovalRunning::ProgressHandler& progress = nullptr) const {
        return runner().run(
            RemovalPlan{std::move(entries), home(), std::chrono::system_clock::now()},
            progress ? progress : [](const RemovalProgress&) {});
    }

    std::vector<RemovalRecord> records() const { return log_->records(std::chrono::system_clock::now()); }

private:
    fs::path root_;
    std::shared_ptr<const FileSystemCalls> calls_;
    std::shared_ptr<RemovalLog> log_;
};

const PlannedAction methods[] = {PlannedAction::trash(), PlannedAction::delete_()};

std::string methodName(const PlannedAction& action) {
    return action.kind() == PlannedAction::Kind::trash ? "trash" : "permanent";
}

// The engine's own places (the Trash and the log), which a removal may change.
const std::vector<std::string> engineFolders{"share", "data"};

struct CallsCase {
    const char* name;
    std::shared_ptr<const FileSystemCalls> calls;
};

std::vector<CallsCase> callsCases() {
    return {{"openat2", FileSystemCalls::shared()}, {"folder by folder", std::make_shared<CallsWithoutOpenat2>()}};
}

// "home/project/cache" is planned; "outside/cache" has the same shape.
void buildSwapTree(const TemporaryFolder& folder) {
    folder.write("home/project/cache/a", "planned a");
    folder.write("home/project/cache/b/c", "planned c");
    folder.write("outside/cache/a", "outside a");
    folder.write("outside/cache/b/c", "outside c");
    folder.write("outside/keep", "outside keep");
}

// Replaces "home/project" by a link to "outside"; the real folder moves to
// "home/project-moved".
void swapProjectForALink(const fs::path& root) {
    fs::rename(root / "home/project", root / "home/project-moved");
    fs::create_directory_symlink(root / "outside", root / "home/project");
}

TEST(RemovalSafetyTest, AFolderAboveReplacedByALinkAfterTheScanIsSkippedAsChanged) {
    for (const auto& calls : callsCases()) {
        for (const auto& method : methods) {
            SCOPED_TRACE(std::string(calls.name) + " " + methodName(method));
            TemporaryFolder folder;
            RemovalSafety safety(folder.path(), calls.calls);
            buildSwapTree(folder);
            auto planned = folder / "home/project/cache";
            auto entry = RemovalSafety::scanned({planned}, method);
            swapProjectForALink(folder.path());
            Snapshot before = snapshot(folder.path());

            auto result = safety.run({entry});

            ASSERT_EQ(result.items.size(), 1u);
            ASSERT_EQ(result.items[0].attempts.size(), 1u);
            EXPECT_EQ(result.items[0].attempts[0].outcome,
                      RemovalOutcome::skipped(L("error.removal.changed", planned.native())));
            EXPECT_EQ(without(snapshot(folder.path()), engineFolders), without(before, engineFolders));
            EXPECT_TRUE(safety.records().empty());
        }
    }
}

TEST(RemovalSafetyTest, TheSameSwapAtTheLastMomentCannotRedirectTheAct) {
    for (const auto& calls : callsCases()) {
        for (const auto& method : methods) {
            SCOPED_TRACE(std::string(calls.name) + " " + methodName(method));
            TemporaryFolder folder;
            RemovalSafety safety(folder.path(), calls.calls);
            buildSwapTree(folder);
            auto planned = folder / "home/project/cache";
            auto entry = RemovalSafety::scanned({planned}, method);
            // In one of the two rounds the Trash move takes the Finder route
            // (the desktop Trash here), which must act from the same folder.
            if (method.kind() == PlannedAction::Kind::trash && calls.calls != FileSystemCalls::shared()) {
                entry.method = RemovalMethod::finderTrash();
            }
            Snapshot before = snapshot(folder.path());
            int swaps = 0;
            safety.beforeAct = [&](const fs::path&) {
                ++swaps;
                swapProjectForALink(folder.path());
            };

            auto result = safety.run({entry});

            EXPECT_EQ(swaps, 1);
            ASSERT_EQ(result.items[0].attempts.size(), 1u);
            EXPECT_TRUE(result.items[0].attempts[0].outcome.kind() == RemovalOutcome::Kind::removed);
            // The planned entry went, from where the verified folder now is;
            // the link put in its place and everything it leads to stay.
            EXPECT_FALSE(entryExists(folder / "home/project-moved/cache"));
            EXPECT_TRUE(fs::is_symlink(folder / "home/project"));
            Snapshot after = snapshot(folder.path());
            EXPECT_EQ(without(after, {"share", "data", "home"}), without(before, {"share", "data", "home"}));
            for (const char* kept : {"outside/cache/a", "outside/cache/b/c", "outside/keep"}) {
                EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
            }
            if (method.kind() == PlannedAction::Kind::trash) {
                EXPECT_EQ(after.at("share/Trash/files/cache/a"), before.at("home/project/cache/a"));
            }
            EXPECT_EQ(safety.records().size(), 1u);
        }
    }
}

TEST(RemovalSafetyTest, TheParentFolderIsOpenedWithoutAnyLinkAlsoWithoutOpenat2) {
    TemporaryFolder folder;
    auto real = folder.folder("a/b");
    fs::create_directory_symlink(folder / "a", folder / "link");
    for (const auto& calls : callsCases()) {
        SCOPED_TRACE(calls.name);
        int opened = calls.calls->openFolderWithoutLinks(real.c_str());
        ASSERT_GE(opened, 0);
        struct stat viaDescriptor {};
        struct stat viaPath {};
        ASSERT_EQ(::fstat(opened, &viaDescriptor), 0);
        ASSERT_EQ(::stat(real.c_str(), &viaPath), 0);
        EXPECT_EQ(viaDescriptor.st_ino, viaPath.st_ino);
        ::close(opened);

        for (const auto& linked : {folder / "link/b", folder / "link"}) {
            int refused = calls.calls->openFolderWithoutLinks(linked.c_str());
            EXPECT_TRUE(refused == -ELOOP || refused == -ENOTDIR) << linked << " " << refused;
        }
        EXPECT_EQ(calls.calls->openFolderWithoutLinks((folder.path().native() + "/a/./b").c_str()), -EINVAL);
        EXPECT_EQ(calls.calls->openFolderWithoutLinks((folder.path().native() + "/a/b/..").c_str()), -EINVAL);
        EXPECT_EQ(calls.calls->openFolderWithoutLinks((folder / "a/missing").c_str()), -ENOENT);
    }
}

TEST(RemovalSafetyTest, PathsThatCannotBeExaminedFailWithTheirRealReason) {
    for (const auto& method : methods) {
        SCOPED_TRACE(methodName(method));
        TemporaryFolder folder;
        RemovalSafety safety(folder.path());
        auto file = folder.write("home/file", "file");
        folder.folder("home/folder");
        std::string tooLong = safety.home().native();
        while (tooLong.size() <= PATH_MAX) {
            tooLong += "/" + std::string(200, 'x');
        }
        PlannedRemoval entry;
        entry.itemID = "entry";
        entry.title = "Entry";
        entry.action = method;
        entry.method = methodOf(method);
        entry.paths = {fs::path(tooLong), fs::path(file.native() + "/."), fs::path(file.native() + "/inside")};
        Snapshot before = snapshot(folder.path());

        auto result = safety.run({entry});

        ASSERT_EQ(result.items[0].attempts.size(), 3u);
        const auto& attempts = result.items[0].attempts;
        EXPECT_EQ(attempts[0].outcome,
                  RemovalOutcome::failed(FileMeasurementError::statFailed(tooLong, ENAMETOOLONG).description()));
        EXPECT_EQ(
            attempts[1].outcome,
            RemovalOutcome::failed(FileMeasurementError::statFailed(file.native() + "/.", ENOTDIR).description()));
        EXPECT_EQ(
            attempts[2].outcome,
            RemovalOutcome::failed(FileMeasurementError::statFailed(file.native() + "/inside", ENOTDIR).description()));
        EXPECT_EQ(without(snapshot(folder.path()), engineFolders), before);
        EXPECT_TRUE(safety.records().empty());
    }
    // A folder named with "." is still there, and never removed as such.
    TemporaryFolder folder;
    RemovalSafety safety(folder.path());
    auto inside = folder.write("home/folder/inside", "inside");
    PlannedRemoval entry;
    entry.itemID = "entry";
    entry.action = PlannedAction::delete_();
    entry.method = RemovalMethod::permanent();
    entry.paths = {fs::path((folder / "home/folder").native() + "/.")};
    auto result = safety.run({entry});
    ASSERT_EQ(result.items[0].attempts.size(), 1u);
    EXPECT_NE(result.items[0].attempts[0].outcome, RemovalOutcome::skipped(L("result.skipped.gone")));
    EXPECT_FALSE(result.items[0].attempts[0].outcome.kind() == RemovalOutcome::Kind::removed);
    EXPECT_TRUE(entryExists(inside));
}

TEST(RemovalSafetyTest, TheRemovalLogAndTheFoldersHoldingItAreRefused) {
    for (const auto& method : methods) {
        SCOPED_TRACE(methodName(method));
        TemporaryFolder folder;
        RemovalSafety safety(folder.path());
        auto earlier = RemovalRecord("/earlier", 10, 10, 0, 0, EvidenceLevel::strong, "permanent", std::nullopt,
                                     std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
        safety.log()->append(earlier);
        const fs::path logFolder = safety.log()->directory();
        std::vector<fs::path> planned{logFolder, logFolder.parent_path(), folder / "data"};
        for (const auto& day : fs::directory_iterator(logFolder)) {
            planned.push_back(day.path());
        }
        PlannedRemoval entry;
        entry.itemID = "entry";
        entry.action = method;
        entry.method = methodOf(method);
        entry.paths = planned;
        Snapshot before = snapshot(folder.path());

        auto result = safety.run({entry});

        ASSERT_EQ(result.items[0].attempts.size(), planned.size());
        for (std::size_t i = 0; i < planned.size(); ++i) {
            EXPECT_EQ(result.items[0].attempts[i].outcome,
                      RemovalOutcome::skipped(L("error.removal.refused.application_data", planned[i].native())))
                << planned[i];
        }
        const std::vector<std::string> engine{"share", "data/com.zelbrantovik.deruzev/removals/.run.lock"};
        EXPECT_EQ(without(snapshot(folder.path()), engine), without(before, engine));
        EXPECT_EQ(safety.records(), std::vector<RemovalRecord>{earlier});
    }
}

TEST(RemovalSafetyTest, TheApplicationsSettingsAndStateAreRefusedWithEverythingInThem) {
    TemporaryFolder folder;
    auto settings = folder.folder("config/deruzev");
    auto state = folder.folder("state/deruzev");
    fs::create_directory_symlink(state, folder / "state-link");
    RemovalGuard guard(folder / "home", "/", FileSystemCalls::shared(), {settings, state});
    for (const auto& path : {settings, settings / "settings.json", folder / "config", state / "deruzev.log",
                             folder / "state-link/deruzev.log"}) {
        auto refusal = guard.refusal(path);
        ASSERT_TRUE(refusal) << path;
        EXPECT_EQ(refusal->reason, RemovalRefusal::Reason::applicationData) << path;
    }
    // A link to the folder is no part of it: it goes as the link.
    EXPECT_FALSE(guard.refusal(folder / "state-link"));
    EXPECT_FALSE(guard.refusal(folder / "config/other-app"));
    EXPECT_FALSE(guard.refusal(folder / "state/deruzev-old"));
}

TEST(RemovalSafetyTest, TwoRunsAtOnceTakeTurnsAndClaimNoMoreThanExisted) {
    TemporaryFolder folder;
    RemovalSafety first(folder.path());
    RemovalSafety second(folder.path());
    auto shared = folder.folder("home/shared");
    for (int i = 0; i < 4; ++i) {
        folder.write("home/shared/f" + std::to_string(i), std::string(20000, static_cast<char>('a' + i)));
    }
    folder.write("home/shared/sub/deep", std::string(30000, 'd'));
    const RemovalMeasurement existed = RemovalMeasurement::of(shared, folder / "home");
    auto firstPlan = RemovalSafety::scanned({shared}, PlannedAction::delete_());
    auto secondPlan = RemovalSafety::scanned({shared / "f0", shared / "sub", shared}, PlannedAction::delete_());

    std::mutex lock;
    std::condition_variable changed;
    bool firstActing = false;
    bool secondWaiting = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    first.beforeAct = [&](const fs::path&) {
        std::unique_lock hold(lock);
        firstActing = true;
        changed.notify_all();
        // The first run goes on only once the second is waiting for it.
        changed.wait_until(hold, deadline, [&] { return secondWaiting; });
    };
    std::vector<RemovalProgress> secondProgress;

    RemovalRunResult firstResult;
    RemovalRunResult secondResult;
    std::thread firstRun([&] { firstResult = first.run({firstPlan}); });
    {
        std::unique_lock hold(lock);
        ASSERT_TRUE(changed.wait_until(hold, deadline, [&] { return firstActing; }));
    }
    std::thread secondRun([&] {
        secondResult = second.run({secondPlan}, [&](const RemovalProgress& progress) {
            secondProgress.push_back(progress);
            if (progress.isWaiting) {
                std::lock_guard hold(lock);
                secondWaiting = true;
                changed.notify_all();
            }
        });
    });
    firstRun.join();
    secondRun.join();

    ASSERT_FALSE(secondProgress.empty());
    EXPECT_TRUE(secondProgress.front().isWaiting);
    EXPECT_EQ(secondProgress.front().subject, L("progress.removal.waiting"));
    EXPECT_EQ(firstResult.removedCount(), 1);
    EXPECT_EQ(secondResult.removedCount(), 0);
    for (const auto& attempt : secondResult.items[0].attempts) {
        EXPECT_EQ(attempt.outcome, RemovalOutcome::skipped(L("result.skipped.gone"))) << attempt.subject;
    }
    std::int64_t claimed = 0;
    for (const auto& record : first.records()) {
        claimed += record.allocatedBytes;
    }
    EXPECT_LE(claimed, existed.allocatedBytes);
    EXPECT_GT(claimed, 0);
    EXPECT_FALSE(entryExists(shared));
}

TEST(RemovalSafetyTest, AVolumeTrashThatOthersMayWriteToIsNotUsed) {
    TemporaryFolder folder;
    auto calls = std::make_shared<duruzivoza::test::ScriptedFileSystemCalls>();
    auto volume = folder.folder("volume");
    // The volume lies on another device than the home Trash.
    calls->adjustStatus = [volume](const fs::path& path, EntryStatus& status) {
        if (path == volume || path.native().starts_with(volume.native() + "/")) {
            status.device += 1000;
        }
    };
    Trash trash(
        folder / "share", ::getuid(), [volume](const fs::path&) { return volume; }, calls, systemClock());
    auto own = volume / (".Trash-" + uidText());
    for (auto mode : {0770, 0707, 0777}) {
        SCOPED_TRACE(mode);
        fs::create_directories(own);
        ::chmod(own.c_str(), static_cast<mode_t>(mode));
        auto item = folder.write("volume/item", "item");
        Snapshot before = snapshot(folder.path());
        expectThrows<TrashError>(
            [&] { trash.moveToTrash(item); },
            [&](const TrashError& error) { EXPECT_EQ(error.kind(), TrashError::Kind::noUsableTrash); });
        EXPECT_EQ(without(snapshot(folder.path()), {"share"}), without(before, {"share"}));
    }
    ::chmod(own.c_str(), 0700);
    auto item = folder.write("volume/item", "item");
    EXPECT_EQ(trash.moveToTrash(item), own / "files/item");
}

TEST(RemovalSafetyTest, TheScanRecordsEachPathsIdentityAndThePlanCarriesIt) {
    TemporaryFolder folder;
    auto real = folder.write("real/cache/file", "data").parent_path();
    fs::create_directory_symlink(folder / "real", folder / "link");
    auto unmeasured = folder.write("loose/file", "loose");
    LocationMeasurer measurer(DeduplicatingSizer(PrivacyGate(folder / "home")), {},
                              [](const fs::path&) { return std::optional<fs::path>(); });
    CleanupLocation location;
    location.id = "row";
    location.title = "Row";
    location.url = folder / "link/cache";
    location.sizing = LocationSizing::measured();
    location.risk = RiskTier::on;
    location.method = RemovalMethod::permanent();
    auto row = measurer.item(location);
    ASSERT_TRUE(row);
    ASSERT_EQ(row->scanIdentities.size(), 1u);
    const ScanIdentity& identity = row->scanIdentities[0];
    struct stat status {};
    ASSERT_EQ(::lstat(real.c_str(), &status), 0);
    EXPECT_EQ(identity.path, folder / "link/cache");
    EXPECT_EQ(identity.canonicalParent, fs::canonical(folder / "real"));
    EXPECT_EQ(identity.inode, status.st_ino);
    EXPECT_EQ(identity.device, status.st_dev);
    EXPECT_EQ(identity.kind, ScanIdentity::Kind::folder);

    CleanupItem loose;
    loose.id = "loose";
    loose.title = "Loose";
    loose.path = unmeasured;
    loose.risk = RiskTier::on;
    loose.method = RemovalMethod::trash();
    auto plan = RemovalPlanner::plan({*row, loose}, {"row", "loose"}, folder.path(), std::nullopt,
                                     std::chrono::system_clock::now());
    ASSERT_EQ(plan.entries.size(), 2u);
    EXPECT_EQ(plan.entries[0].scanIdentities, row->scanIdentities);
    EXPECT_TRUE(plan.entries[0].isExecutable());
    // A row the scan did not identify is refused, never identified at plan
    // or run time.
    EXPECT_EQ(plan.entries[1].action, PlannedAction::notRemovable(L("plan.not_identified")));
    EXPECT_TRUE(plan.entries[1].scanIdentities.empty());
}

namespace {

// Deletes `file` and makes it again until the file system hands out the same
// inode number; false when it never does within the tries.
bool recreateWithTheSameInode(const fs::path& file, std::uint64_t inode) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        fs::remove(file);
        writeFile(file, "made again");
        struct stat status {};
        if (::lstat(file.c_str(), &status) == 0 && static_cast<std::uint64_t>(status.st_ino) == inode) {
            return true;
        }
        // Hold the number just taken, so the next try gets another.
        fs::rename(file, file.parent_path() / ("held-" + std::to_string(attempt)));
    }
    return false;
}

// The live calls, with every entry's birth time replaced: as on a file
// system whose inode numbers are handed out again at once.
class CallsWithBirthTime final : public FileSystemCalls {
public:
    explicit CallsWithBirthTime(std::optional<std::int64_t> birth, std::int64_t changeShift = 0)
        : birth_(birth), changeShift_(changeShift) {}
    int statAt(int directory, const char* name, EntryStatus& status) const override {
        int result = FileSystemCalls::statAt(directory, name, status);
        status.birthTime = birth_;
        status.changeTime += changeShift_;
        return result;
    }

private:
    std::optional<std::int64_t> birth_;
    std::int64_t changeShift_;
};

} // namespace

TEST(RemovalSafetyTest, AFileMadeAgainWithItsInodeNumberReusedIsNotTheFileTheScanSaw) {
    for (const auto& method : methods) {
        SCOPED_TRACE(methodName(method));
        TemporaryFolder folder;
        RemovalSafety safety(folder.path());
        const auto planned = folder.write("home/cache/blob", "seen by the scan");
        auto entry = RemovalSafety::scanned({planned}, method);
        ASSERT_EQ(entry.scanIdentities.size(), 1u);
        if (!recreateWithTheSameInode(planned, entry.scanIdentities[0].inode)) {
            GTEST_SKIP() << "this file system never handed the inode number out again";
        }
        Snapshot before = snapshot(folder.path());

        auto result = safety.run({entry});

        ASSERT_EQ(result.items.size(), 1u);
        ASSERT_EQ(result.items[0].attempts.size(), 1u);
        EXPECT_EQ(result.items[0].attempts[0].outcome,
                  RemovalOutcome::skipped(L("error.removal.changed", planned.native())));
        EXPECT_EQ(without(snapshot(folder.path()), engineFolders), without(before, engineFolders));
        EXPECT_TRUE(safety.records().empty());
    }
}

TEST(RemovalSafetyTest, TheBirthTimeOrLackingItTheChangeTimeTellsAReusedInodeNumber) {
    struct Case {
        const char* what;
        std::optional<std::int64_t> birthAtScan;
        std::optional<std::int64_t> birthNow;
        std::int64_t changeShift;
        bool removed;
    };
    const std::vector<Case> cases{
        {"same birth time", 1'000, 1'000, 0, true},
        {"another birth time", 1'000, 2'000, 0, false},
        {"another birth time, even with an older change time", 1'000, 2'000, -1'000'000'000, false},
        {"no birth time, status unchanged", std::nullopt, std::nullopt, 0, true},
        {"no birth time, status changed after the scan", std::nullopt, std::nullopt, 1'000'000'000, false},
        {"birth time at the scan only, status changed after it", 1'000, std::nullopt, 1'000'000'000, false},
    };
    for (const auto& c : cases) {
        for (const auto& method : methods) {
            SCOPED_TRACE(std::string(c.what) + " " + methodName(method));
            TemporaryFolder folder;
            const auto planned = folder.write("home/cache/blob", "seen by the scan");
            auto entry = RemovalSafety::scanned({planned}, method);
            ASSERT_EQ(entry.scanIdentities.size(), 1u);
            entry.scanIdentities[0].birthTime = c.birthAtScan;
            RemovalSafety safety(folder.path(), std::make_shared<CallsWithBirthTime>(c.birthNow, c.changeShift));

            auto result = safety.run({entry});

            ASSERT_EQ(result.items.size(), 1u);
            ASSERT_EQ(result.items[0].attempts.size(), 1u);
            EXPECT_EQ(result.items[0].attempts[0].outcome.kind() == RemovalOutcome::Kind::removed, c.removed);
            EXPECT_EQ(fs::exists(planned), !c.removed);
        }
    }
}

// ---- Mounts, each made in a private mount namespace of a child process.

class RemovalMountTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = duruzivoza::test::whyMountsCannotBeMade()) {
            GTEST_SKIP() << *why;
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// "plan" holds its own file and a bind mount of "elsewhere"; "plan2" holds
// its own file and a tmpfs.
void buildMountedTree(const fs::path& root) {
    writeFile(root / "plan/own", std::string(1000, 'o'));
    writeFile(root / "elsewhere/big", std::string(200000, 'e'));
    fs::create_directories(root / "plan/sub/bound");
    duruzivoza::test::bindMount(root / "elsewhere", root / "plan/sub/bound");
    writeFile(root / "plan2/own", std::string(1000, 'p'));
    fs::create_directories(root / "plan2/sub/tmp");
    duruzivoza::test::mountTmpfs(root / "plan2/sub/tmp");
    writeFile(root / "plan2/sub/tmp/big", std::string(300000, 't'));
}

TEST_F(RemovalMountTest, AFolderWithAMountBelowNeverGoesToTheTrash) {
    EXPECT_EXIT(duruzivoza::test::inPrivateMounts([](const fs::path& root) {
                    RemovalSafety safety(root);
                    buildMountedTree(root);
                    auto entry = RemovalSafety::scanned({root / "plan", root / "plan2"}, PlannedAction::trash());
                    Snapshot before = snapshot(root);

                    auto result = safety.run({entry});

                    ASSERT_EQ(result.items[0].attempts.size(), 2u);
                    for (const char* name : {"plan", "plan2"}) {
                        const auto& attempt = result.items[0].attempts[name == std::string("plan") ? 0 : 1];
                        EXPECT_EQ(attempt.outcome,
                                  RemovalOutcome::skipped(L("error.trash.mount_below", (root / name).native())));
                    }
                    EXPECT_EQ(without(snapshot(root), {"data"}), without(before, {"data"}));
                    EXPECT_FALSE(entryExists(root / "share"));
                    EXPECT_TRUE(trashFoldersIn(root).empty());
                    EXPECT_TRUE(safety.records().empty());
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(RemovalMountTest, APermanentDeletionTakesTheFoldersOwnFilesAndLeavesTheMount) {
    EXPECT_EXIT(duruzivoza::test::inPrivateMounts([](const fs::path& root) {
                    RemovalSafety safety(root);
                    buildMountedTree(root);
                    auto entry = RemovalSafety::scanned({root / "plan", root / "plan2"}, PlannedAction::delete_());
                    Snapshot before = snapshot(root);

                    auto result = safety.run({entry});

                    // Each folder: removed in part (its own files), the mount left.
                    const auto& attempts = result.items[0].attempts;
                    ASSERT_EQ(attempts.size(), 4u);
                    EXPECT_TRUE(attempts[0].outcome.kind() == RemovalOutcome::Kind::removed);
                    EXPECT_TRUE(attempts[2].outcome.kind() == RemovalOutcome::Kind::removed);
                    EXPECT_FALSE(entryExists(root / "plan/own"));
                    EXPECT_FALSE(entryExists(root / "plan2/own"));
                    Snapshot after = snapshot(root);
                    EXPECT_EQ(without(after, {"plan", "plan2", "data"}), without(before, {"plan", "plan2", "data"}));
                    for (const char* kept : {"plan/sub/bound/big", "plan2/sub/tmp/big"}) {
                        ASSERT_TRUE(after.contains(kept)) << kept;
                        EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
                    }
                    auto records = safety.records();
                    ASSERT_EQ(records.size(), 2u);
                    for (const auto& record : records) {
                        // Only the folder's own kilobyte and its folders'
                        // blocks, never the mounted files.
                        EXPECT_GE(record.logicalBytes, 1000) << record.path;
                        EXPECT_LT(record.logicalBytes, 100000) << record.path;
                        EXPECT_LT(record.allocatedBytes, 100000) << record.path;
                    }
                    EXPECT_TRUE(trashFoldersIn(root).empty());
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(RemovalMountTest, AMountPointIsRefusedForEveryMethodAndNothingIsMadeInIt) {
    EXPECT_EXIT(
        duruzivoza::test::inPrivateMounts([](const fs::path& root) {
            RemovalSafety safety(root);
            fs::create_directories(root / "mnt");
            duruzivoza::test::mountTmpfs(root / "mnt");
            writeFile(root / "mnt/data", "mounted");
            fs::create_directories(root / "bound");
            writeFile(root / "source/data", "bound");
            duruzivoza::test::bindMount(root / "source", root / "bound");
            for (const auto& method : methods) {
                auto entry = RemovalSafety::scanned({root / "mnt", root / "bound"}, method);
                Snapshot before = snapshot(root);
                auto result = safety.run({entry});
                ASSERT_EQ(result.items[0].attempts.size(), 2u);
                for (std::size_t i = 0; i < 2; ++i) {
                    EXPECT_EQ(result.items[0].attempts[i].outcome,
                              RemovalOutcome::skipped(L("error.removal.refused.mount_point", entry.paths[i].native())))
                        << methodName(method);
                }
                EXPECT_EQ(without(snapshot(root), {"share", "data"}), without(before, {"share", "data"}));
            }
            EXPECT_TRUE(trashFoldersIn(root).empty());
            EXPECT_TRUE(safety.records().empty());
        }),
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RemovalMountTest, AnItemOnAnotherMountGoesToTheTrashOfTheMountHoldingItsFolder) {
    EXPECT_EXIT(
        duruzivoza::test::inPrivateMounts([](const fs::path& root) {
            RemovalSafety safety(root);
            fs::create_directories(root / "mnt");
            duruzivoza::test::mountTmpfs(root / "mnt");
            writeFile(root / "mnt/folder/item", "item");
            Snapshot before = snapshot(root);
            auto result = safety.run({RemovalSafety::scanned({root / "mnt/folder/item"}, PlannedAction::trash())});
            ASSERT_EQ(result.items[0].attempts.size(), 1u);
            ASSERT_TRUE(result.items[0].attempts[0].outcome.kind() == RemovalOutcome::Kind::removed);
            auto own = "mnt/.Trash-" + uidText();
            EXPECT_EQ(trashFoldersIn(root), std::vector<std::string>{own});
            Snapshot after = snapshot(root);
            EXPECT_EQ(after.at(own + "/files/item"), before.at("mnt/folder/item"));
            EXPECT_EQ(without(after, {own, "mnt/folder/item", "share", "data"}), without(before, {"mnt/folder/item"}));
        }),
        ::testing::ExitedWithCode(0), "");
}

// ---- What the record claims, duplicates and Trash records.

// Rewrites a file in place (same inode, same length, other bytes) and puts
// its modification time back, as "cp -p" or "rsync -t" onto it would.
void rewriteInPlace(const fs::path& file, char byte) {
    struct stat status {};
    ASSERT_EQ(::lstat(file.c_str(), &status), 0);
    int descriptor = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    const std::string bytes(static_cast<std::size_t>(status.st_size), byte);
    ASSERT_EQ(::pwrite(descriptor, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(descriptor);
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    struct stat after {};
    ASSERT_EQ(::lstat(file.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, status.st_ino);
    ASSERT_EQ(after.st_size, status.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, status.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, status.st_mtim.tv_nsec);
}

// The large-file module's scan of the harness's home; the plan applies the
// removal method.
ScanResult scanLargeFiles(const RemovalSafety& safety) {
    class NoClones final : public CloneProbe {
    public:
        CloneLookup read(const fs::path&) const override { return CloneLookup::unknown(); }
    };
    LargeAndDuplicateCleaner::Parts parts;
    parts.clones = std::make_shared<NoClones>();
    parts.mountsNotEntered = std::unordered_set<std::string>{};
    parts.managedFolders = std::vector<fs::path>{};
    LargeAndDuplicateCleaner cleaner(
        safety.home(), LargeFileThresholds{1000, 31536000, 20}, false, [] { return std::chrono::system_clock::now(); },
        parts);
    return cleaner.scan(std::stop_token{});
}

const CleanupItem& rowStartingWith(const ScanResult& result, std::string_view prefix) {
    for (const auto& item : result.items) {
        if (item.id.starts_with(prefix)) {
            return item;
        }
    }
    throw std::runtime_error("no row " + std::string(prefix));
}

RemovalPlan safetyPlanOf(const RemovalSafety& safety, const ScanResult& result, const std::string& id,
                         const PlannedAction& method) {
    return RemovalPlanner::plan(result.items, {id}, safety.home(),
                                method.kind() == PlannedAction::Kind::trash ? RemovalPreference::trash
                                                                            : RemovalPreference::permanent,
                                std::chrono::system_clock::now());
}

TEST(RemovalSafetyTest, ADuplicateGoesOnlyWhileItHoldsTheKeptCopysBytes) {
    struct Case {
        const char* name;
        // The file rewritten in place after the scan, if any.
        const char* rewritten;
        bool memberGoes;
    };
    const Case cases[] = {
        {"nothing rewritten", nullptr, true},
        {"the member rewritten", "home/x/copy.bin", false},
        {"the kept copy rewritten", "home/kept.bin", false},
    };
    for (const auto& c : cases) {
        for (const auto& method : methods) {
            SCOPED_TRACE(std::string(c.name) + " " + methodName(method));
            TemporaryFolder folder;
            RemovalSafety safety(folder.path());
            auto kept = folder.write("home/kept.bin", std::string(5000, 'd'));
            auto copy = folder.write("home/x/copy.bin", std::string(5000, 'd'));
            auto scanned = scanLargeFiles(safety);
            const auto& row = rowStartingWith(scanned, "large.duplicate.");
            ASSERT_EQ(row.removalPaths, std::vector<fs::path>{copy});
            auto plan = safetyPlanOf(safety, scanned, row.id, method);
            ASSERT_EQ(plan.executable().size(), 1u);
            if (c.rewritten != nullptr) {
                rewriteInPlace(folder / c.rewritten, 'e');
            }
            Snapshot before = snapshot(folder.path());

            auto result = safety.runPlan(plan);

            ASSERT_EQ(result.items.size(), 1u);
            ASSERT_EQ(result.items[0].attempts.size(), 1u);
            const auto& outcome = result.items[0].attempts[0].outcome;
            Snapshot after = snapshot(folder.path());
            if (c.memberGoes) {
                EXPECT_EQ(outcome.kind(), RemovalOutcome::Kind::removed) << outcome.reason();
                EXPECT_FALSE(entryExists(copy));
                EXPECT_EQ(without(after, {"share", "data"}), without(before, {"share", "data", "home/x/copy.bin"}));
                EXPECT_EQ(safety.records().size(), 1u);
                continue;
            }
            // Skipped as changed since the scan; nothing anywhere changed,
            // and the content the scan saw still exists.
            EXPECT_EQ(outcome.kind(), RemovalOutcome::Kind::skipped);
            EXPECT_TRUE(outcome.reason() == L("error.removal.content_changed", copy.native()) ||
                        outcome.reason() == L("error.removal.changed", copy.native()))
                << outcome.reason();
            EXPECT_EQ(without(after, engineFolders), without(before, engineFolders));
            EXPECT_TRUE(trashFoldersIn(folder.path()).empty() || !entryExists(folder / "share/Trash/files/copy.bin"));
            const std::string original = std::string(5000, 'd');
            const std::string survivor = c.rewritten == std::string("home/kept.bin") ? copy : kept;
            std::ifstream in(survivor, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            EXPECT_EQ(content.str(), original);
            EXPECT_TRUE(safety.records().empty());
        }
    }
}

// The large-file module's scan of the harness's home while `swap` swaps a
// member's folder for a link and puts it back (FolderSwap).
ScanResult scanLargeFilesSwapping(const RemovalSafety& safety, std::shared_ptr<test::FolderSwap> swap) {
    LargeAndDuplicateCleaner::Parts parts;
    parts.clones = std::make_shared<test::SwappingCloneProbe>(swap);
    parts.mountsNotEntered = std::unordered_set<std::string>{};
    parts.managedFolders = std::vector<fs::path>{};
    parts.digestThreads = 1;
    swap->arm();
    parts.volumeOf = [swap](const fs::path&) -> std::optional<fs::path> {
        swap->putBack();
        return std::nullopt;
    };
    LargeAndDuplicateCleaner cleaner(
        safety.home(), LargeFileThresholds{1000, 31536000, 20}, false, [] { return std::chrono::system_clock::now(); },
        parts);
    return cleaner.scan(std::stop_token{});
}

// The second wall behind the scan's check: a duplicate whose folder was a
// link out of the home while the module recorded it, put back since, is
// planned straight from the module's rows. The remover reaches the entry
// recorded outside the home, and the guard refuses it: nothing outside the
// home goes, the home's copy stays, and nothing is recorded.
TEST(RemovalSafetyTest, BelongsToItADuplicateRecordedOutsideTheHomeIsRefused) {
    for (const auto& method : methods) {
        SCOPED_TRACE(methodName(method));
        TemporaryFolder folder;
        RemovalSafety safety(folder.path());
        const std::string content(5000, 'd');
        folder.write("home/kept.bin", content);
        const auto copy = folder.write("home/dups/copy.bin", content);
        const auto outside = folder.write("outside/dups/copy.bin", content);
        fs::last_write_time(outside, fs::last_write_time(copy));
        auto swap = std::make_shared<test::FolderSwap>();
        swap->member = copy;
        swap->elsewhere = folder / "outside/dups";

        auto scanned = scanLargeFilesSwapping(safety, swap);
        ASSERT_EQ(swap->swaps, 1);
        ASSERT_FALSE(swap->swapped);
        const auto& row = rowStartingWith(scanned, "large.duplicate.");
        ASSERT_EQ(row.removalPaths, std::vector<fs::path>{copy});
        const auto recorded = ScanIdentity::find(row.scanIdentities, copy);
        ASSERT_TRUE(recorded);
        ASSERT_EQ(recorded->canonicalParent, fs::canonical(folder / "outside/dups")) << "recorded through the link";
        auto plan = safetyPlanOf(safety, scanned, row.id, method);
        ASSERT_EQ(plan.executable().size(), 1u);
        Snapshot before = snapshot(folder.path());

        auto result = safety.runPlan(plan);

        ASSERT_EQ(result.items.size(), 1u);
        ASSERT_EQ(result.items[0].attempts.size(), 1u);
        EXPECT_EQ(result.items[0].attempts[0].outcome,
                  RemovalOutcome::skipped(L("error.removal.refused.outside_home", copy.native())));
        EXPECT_EQ(without(snapshot(folder.path()), engineFolders), without(before, engineFolders));
        EXPECT_TRUE(safety.records().empty());
    }
}

TEST(RemovalSafetyTest, ASetWhoseKeptCopyIsGoneOrReplacedRemovesNothing) {
    // Three copies; the kept one is removed, or replaced by another file of
    // the same bytes (a new entry, not the one the scan saw).
    for (bool replaced : {false, true}) {
        for (const auto& method : methods) {
            SCOPED_TRACE(std::string(replaced ? "replaced " : "gone ") + methodName(method));
            TemporaryFolder folder;
            RemovalSafety safety(folder.path());
            auto kept = folder.write("home/kept.bin", std::string(5000, 'k'));
            folder.write("home/x/one.bin", std::string(5000, 'k'));
            folder.write("home/x/two.bin", std::string(5000, 'k'));
            auto scanned = scanLargeFiles(safety);
            const auto& row = rowStartingWith(scanned, "large.duplicate.");
            ASSERT_EQ(row.removalPaths.size(), 2u);
            auto plan = safetyPlanOf(safety, scanned, row.id, method);
            fs::remove(kept);
            if (replaced) {
                folder.write("elsewhere/kept.bin", std::string(5000, 'k'));
                fs::rename(folder / "elsewhere/kept.bin", kept);
            }
            Snapshot before = snapshot(folder.path());

            auto result = safety.runPlan(plan);

            ASSERT_EQ(result.items[0].attempts.size(), 2u);
            EXPECT_EQ(result.removedCount(), 0);
            EXPECT_EQ(without(snapshot(folder.path()), engineFolders), without(before, engineFolders));
            EXPECT_TRUE(safety.records().empty());
        }
    }
}

TEST(RemovalSafetyTest, AContentCheckWithoutTheKeptCopysIdentityRemovesNothing) {
    for (const auto& method : methods) {
        SCOPED_TRACE(methodName(method));
        TemporaryFolder folder;
        RemovalSafety safety(folder.path());
        auto kept = folder.write("home/kept.bin", std::string(3000, 'k'));
        auto copy = folder.write("home/copy.bin", std::string(3000, 'k'));
        auto entry = RemovalSafety::scanned({copy}, method);
        const Precondition same{"same bytes", true, PreconditionCheck::sameContentAs(kept, std::nullopt)};
        entry.preconditions = {same};
        Snapshot before = snapshot(folder.path());

        auto result = safety.run({entry});

        ASSERT_EQ(result.items[0].attempts.size(), 1u);
        EXPECT_EQ(result.items[0].attempts[0].outcome,
                  RemovalOutcome::skipped(L("result.skipped.precondition", same.statement)));
        EXPECT_EQ(without(snapshot(folder.path()), engineFolders), without(before, engineFolders));
    }
}

TEST(RemovalSafetyTest, TheRecordMeasuresTheEntryActedOnNotWhereALinkNowLeads) {
    for (const auto& method : methods) {
        SCOPED_TRACE(methodName(method));
        TemporaryFolder folder;
        RemovalSafety safety(folder.path());
        auto small = folder.write("home/a/file", std::string(4096, 'a'));
        folder.write("home/b/file", std::string(3'000'000, 'b'));
        fs::create_directory_symlink(folder / "home/a", folder / "home/link");
        auto planned = folder / "home/link/file";
        auto entry = RemovalSafety::scanned({planned}, method);
        // Before the run the link is pointed at the other folder.
        fs::remove(folder / "home/link");
        fs::create_directory_symlink(folder / "home/b", folder / "home/link");
        Snapshot before = snapshot(folder.path());

        auto result = safety.run({entry});

        ASSERT_EQ(result.items[0].attempts.size(), 1u);
        const auto* record = result.items[0].attempts[0].outcome.record();
        ASSERT_NE(record, nullptr) << result.items[0].attempts[0].outcome.reason();
        EXPECT_EQ(record->logicalBytes, 4096);
        EXPECT_LT(record->allocatedBytes, 100'000);
        EXPECT_EQ(record->path, planned.native());
        EXPECT_FALSE(entryExists(small));
        EXPECT_EQ(without(snapshot(folder.path()), {"share", "data", "home/a/file"}),
                  without(before, {"share", "data", "home/a/file"}));
        ASSERT_EQ(safety.records().size(), 1u);
        EXPECT_EQ(safety.records()[0].logicalBytes, 4096);
    }
}

TEST(RemovalSafetyTest, ASubfolderSwappedOutDuringADeletionIsNotRecordedAsFreed) {
    TemporaryFolder folder;
    auto calls = std::make_shared<duruzivoza::test::ScriptedFileSystemCalls>();
    RemovalSafety safety(folder.path(), calls);
    auto own = folder.write("home/p/own", std::string(10000, 'o'));
    folder.write("home/p/sub/data", std::string(200000, 's'));
    folder.write("home/p/sub/deeper/more", std::string(100000, 'm'));
    struct stat ownStatus {};
    ASSERT_EQ(::lstat(own.c_str(), &ownStatus), 0);
    const auto sub = folder / "home/p/sub";
    auto entry = RemovalSafety::scanned({folder / "home/p"}, PlannedAction::delete_());
    int swaps = 0;
    // Right when the deletion opens the subfolder, it is moved out of the
    // plan and another one, holding 3 MB, takes its name.
    calls->beforeOpen = [&](const fs::path& path) {
        if (path == sub && swaps++ == 0) {
            fs::create_directories(folder / "outside");
            fs::rename(sub, folder / "outside/sub");
            writeFile(sub / "new", std::string(3'000'000, 'n'));
        }
        return 0;
    };
    Snapshot planned = snapshot(folder / "home/p/sub");

    auto result = safety.run({entry});

    EXPECT_EQ(swaps, 1);
    const auto& attempts = result.items[0].attempts;
    ASSERT_EQ(attempts.size(), 2u);
    const auto* record = attempts[0].outcome.record();
    ASSERT_NE(record, nullptr) << attempts[0].outcome.reason();
    EXPECT_EQ(attempts[1].outcome.kind(), RemovalOutcome::Kind::skipped);
    // Only the folder's own file was unlinked: the record claims no more.
    EXPECT_FALSE(entryExists(own));
    EXPECT_LE(record->logicalBytes, 10000);
    EXPECT_LE(record->allocatedBytes, static_cast<std::int64_t>(ownStatus.st_blocks) * 512);
    // The folder moved away and the one put in its place are untouched.
    EXPECT_EQ(snapshot(folder / "outside/sub"), planned);
    EXPECT_TRUE(entryExists(sub / "new"));
    ASSERT_EQ(safety.records().size(), 1u);
    EXPECT_EQ(safety.records()[0], *record);
}

TEST(RemovalSafetyTest, ATrashItemWhoseFileIsSkippedKeepsItsRecord) {
    TemporaryFolder folder;
    RemovalSafety safety(folder.path());
    const auto trash = safety.home() / ".local/share/Trash";
    folder.write("home/.local/share/Trash/files/gone.txt", "gone");
    folder.write("home/.local/share/Trash/files/kept/inner", "kept inner");
    folder.write("home/.local/share/Trash/info/gone.txt.trashinfo", "[Trash Info]\nPath=/x/gone.txt\n");
    folder.write("home/.local/share/Trash/info/kept.trashinfo", "[Trash Info]\nPath=/x/kept\n");
    folder.write("home/.local/share/Trash/info/unrelated.trashinfo", "[Trash Info]\nPath=/x/unrelated\n");
    UserJunkSeams seams;
    seams.volumeOf = [home = safety.home()](const fs::path&) -> std::optional<fs::path> { return home; };
    UserJunkCleaner cleaner(
        safety.home(), UserJunkSections::trash(),
        TrashInventory(safety.home(), static_cast<std::uint32_t>(::getuid()), safety.home() / ".local/share",
                       [] { return std::vector<ListedVolume>{}; }),
        std::nullopt, [] { return std::optional<AttachedDiskImages::Paths>(AttachedDiskImages::Paths{}); }, nullptr,
        seams);
    auto scanned = cleaner.scan(std::stop_token{});
    const CleanupItem* row = nullptr;
    for (const auto& item : scanned.items) {
        if (item.path == trash) {
            row = &item;
        }
    }
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->removalPaths, (std::vector<fs::path>{trash / "files/gone.txt", trash / "info/gone.txt.trashinfo",
                                                        trash / "files/kept", trash / "info/kept.trashinfo"}));
    auto plan =
        RemovalPlanner::plan(scanned.items, {row->id}, safety.home(), std::nullopt, std::chrono::system_clock::now());
    ASSERT_EQ(plan.executable().size(), 1u);
    // After the scan the second item is replaced: its removal is skipped.
    fs::rename(trash / "files/kept", folder / "kept-old");
    folder.write("home/.local/share/Trash/files/kept/inner", "another kept");
    Snapshot before = snapshot(folder.path());

    auto result = safety.runPlan(plan);

    const auto& attempts = result.items[0].attempts;
    ASSERT_EQ(attempts.size(), 4u);
    EXPECT_EQ(attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_EQ(attempts[1].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_EQ(attempts[2].outcome.kind(), RemovalOutcome::Kind::skipped);
    EXPECT_EQ(attempts[3].outcome,
              RemovalOutcome::skipped(L("result.skipped.trash_record", (trash / "files/kept").native())));
    EXPECT_FALSE(entryExists(trash / "files/gone.txt"));
    EXPECT_FALSE(entryExists(trash / "info/gone.txt.trashinfo"));
    EXPECT_TRUE(entryExists(trash / "info/kept.trashinfo"));
    const std::string gone = "home/.local/share/Trash/files/gone.txt";
    const std::string goneRecord = "home/.local/share/Trash/info/gone.txt.trashinfo";
    EXPECT_EQ(without(snapshot(folder.path()), {"share", "data", gone, goneRecord}),
              without(before, {"share", "data", gone, goneRecord}));
}

// The run removes each path the way its plan entry says, and the plan
// entry says what the preference made of the row: a row that follows the
// preference is moved to the Trash or deleted as the preference says, a row
// with a fixed method keeps it, and a locked row never goes for good.
TEST(RemovalSafetyTest, TheRunRemovesWithTheMethodThePlanResolved) {
    struct Case {
        const char* name;
        RemovalMethod method;
        RiskTier risk;
        RemovalPreference preference;
        bool trashed;
    };
    const Case cases[] = {
        {"follows the Trash", RemovalMethod::byPreference(), RiskTier::on, RemovalPreference::trash, true},
        {"follows a deletion", RemovalMethod::byPreference(), RiskTier::on, RemovalPreference::permanent, false},
        {"locked, follows a deletion", RemovalMethod::byPreference(), RiskTier::locked, RemovalPreference::permanent,
         true},
        {"fixed Trash under a deletion", RemovalMethod::trash(), RiskTier::on, RemovalPreference::permanent, true},
        {"fixed deletion under the Trash", RemovalMethod::permanent(), RiskTier::on, RemovalPreference::trash, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        RemovalSafety safety(folder.path());
        const auto planned = folder.write("home/cache/item.bin", "bytes");
        CleanupItem row;
        row.id = "row";
        row.title = "Row";
        row.path = planned;
        row.evidence = EvidenceLevel::strong;
        row.risk = c.risk;
        row.method = c.method;
        row.reversibility = Reversibility::trash;
        row.scanIdentities = {*ScanIdentityProbe::examine(planned)};
        auto plan = RemovalPlanner::plan({row}, {"row"}, safety.home(), c.preference, std::chrono::system_clock::now());
        ASSERT_EQ(plan.executable().size(), 1u);

        auto result = safety.runPlan(plan);

        ASSERT_EQ(result.items[0].attempts.size(), 1u);
        EXPECT_EQ(result.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
        EXPECT_FALSE(entryExists(planned));
        EXPECT_EQ(entryExists(folder / "share/Trash/files/item.bin"), c.trashed);
        const auto records = safety.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].method, c.trashed ? RemovalRecord::trashMethod : RemovalRecord::permanentMethod);
    }
}

} // namespace

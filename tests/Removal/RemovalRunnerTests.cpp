#include "Modules/Docker/DockerCleaner.h"
#include "Removal/RemovalRunner.h"
#include "RemovalFakes.h"
#include "Services/Commands/CommandError.h"
#include "Services/ContainerEngine/DockerTransportError.h"
#include "Support/Localization.h"
#include "TestSupport/FileRemovalParts.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

using namespace duruzivoza;
using duruzivoza::test::entryExists;
using duruzivoza::test::ScriptedFileSystemCalls;
using duruzivoza::test::snapshot;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;
using TimePoint = std::chrono::system_clock::time_point;

// 2024-03-01 12:00:00 UTC.
const TimePoint runTime = std::chrono::system_clock::from_time_t(1709294400);

// A call runner that answers as told and remembers what it was asked.
class FakeCallRunner final : public RemovalCallRunning {
public:
    // Calls (by label) that fail, with the error they throw.
    std::map<std::string, CommandError> failures;
    std::map<std::string, bool> unattached;
    mutable std::vector<std::string> performed;
    mutable std::vector<std::string> askedVolumes;

    RemovalCallEffect perform(const RemovalCall& call) const override {
        performed.push_back(call.label());
        if (auto failure = failures.find(call.label()); failure != failures.end()) {
            throw failure->second;
        }
        if (call.label().starts_with("DELETE /images/")) {
            forgetName(call.label());
        }
        return untaggedOnly.contains(call.label()) ? RemovalCallEffect::untaggedOnly : RemovalCallEffect::done;
    }
    // Calls (by label) the engine answers by only untagging.
    std::set<std::string> untaggedOnly;
    bool isUnattached(const std::string& volume) const override {
        askedVolumes.push_back(volume);
        auto answer = unattached.find(volume);
        return answer != unattached.end() && answer->second;
    }

    // Images by id: the names they carry (a deleted name is dropped from
    // them) and whether a container is made from them. Unknown images
    // cannot be asked about.
    mutable std::map<std::string, std::vector<std::string>> imageNames;
    std::map<std::string, bool> imageUnused;
    bool isImageUnused(const std::string& image) const override {
        auto answer = imageUnused.find(image);
        return answer != imageUnused.end() && answer->second;
    }
    std::optional<std::vector<std::string>> imageReferences(const std::string& image) const override {
        auto names = imageNames.find(image);
        if (names == imageNames.end()) {
            return std::nullopt;
        }
        return names->second;
    }
    // Whether the engine reached now is the one a call was scanned on; the
    // error that keeps it from being reached. Counts the runs prepared.
    bool sameEngine = true;
    std::optional<DockerTransportError> engineUnreachable;
    mutable int runsPrepared = 0;
    mutable std::vector<std::string> engineChecks;
    std::shared_ptr<const RemovalCallRunning> forRun() const override {
        ++runsPrepared;
        return RemovalCallRunning::forRun();
    }
    bool isScannedEngine(const DockerCall& call) const override {
        engineChecks.push_back(call.label);
        if (engineUnreachable) {
            throw *engineUnreachable;
        }
        return !call.engine || sameEngine;
    }
    // What the engine holds under the name of a call's volume; the error
    // that keeps it from being asked.
    VolumeStanding volumeNow = VolumeStanding::scanned;
    std::optional<DockerTransportError> volumeUnanswered;
    mutable std::vector<std::string> volumeChecks;
    VolumeStanding volumeStanding(const DockerCall& call) const override {
        if (!call.volume) {
            return VolumeStanding::scanned;
        }
        volumeChecks.push_back(call.label);
        if (volumeUnanswered) {
            throw *volumeUnanswered;
        }
        return volumeNow;
    }

    // Drops the name a successful "/images/<name>" call removed.
    void forgetName(const std::string& label) const {
        const std::string prefix = "DELETE /images/";
        for (auto& [image, names] : imageNames) {
            std::erase(names, label.substr(prefix.size()));
        }
    }
};

RemovalCall dockerCall(std::string path, std::string label) {
    return RemovalCall(DockerCall{DockerCall::Verb::delete_, std::move(path), std::move(label)});
}

RemovalCall commandCall(std::vector<std::string> arguments) {
    return RemovalCall(RemovalCommand{"/usr/bin/simctl", std::move(arguments)});
}

Precondition holdsAtScan(std::string statement, PreconditionCheck check, bool satisfied = true) {
    return Precondition{std::move(statement), satisfied, std::move(check)};
}

PlannedRemoval pathEntry(std::string id, std::vector<fs::path> paths, PlannedAction action = PlannedAction::trash()) {
    PlannedRemoval entry;
    entry.itemID = id;
    entry.title = "Title " + id;
    entry.paths = std::move(paths);
    // The method the planner resolves for such an action.
    entry.method = action.kind() == PlannedAction::Kind::delete_ ? RemovalMethod::permanent() : RemovalMethod::trash();
    entry.action = std::move(action);
    entry.evidence = EvidenceLevel::strong;
    entry.risk = RiskTier::on;
    return entry;
}

PlannedRemoval callEntry(std::string id, std::vector<CallTarget> calls, std::vector<fs::path> paths = {}) {
    PlannedRemoval entry = pathEntry(std::move(id), std::move(paths), PlannedAction::run("Run"));
    entry.calls = std::move(calls);
    return entry;
}

class RemovalRunnerTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path logFolder = folder / "log";
    std::shared_ptr<RemovalLog> log = std::make_shared<RemovalLog>(logFolder, DayFormatter::shared(), systemClock());
    std::shared_ptr<ScriptedFileSystemCalls> calls = std::make_shared<ScriptedFileSystemCalls>();
    std::shared_ptr<FakeCallRunner> callRunner = std::make_shared<FakeCallRunner>();
    std::map<std::string, std::int64_t> freeBytes; // by volume
    std::vector<std::string> readVolumes;
    RunningStatus programs = RunningStatus::notRunning();
    RunningStatus applications = RunningStatus::notRunning();

    // Volumes are the top folders "volA", "volB" of the test folder; the rest
    // of it is the home volume.
    fs::path volumeOf(const fs::path& path) const {
        if (path == "/") {
            return "/";
        }
        for (const char* name : {"volA", "volB"}) {
            auto volume = folder / name;
            if (path == volume || path.native().starts_with(volume.native() + "/")) {
                return volume;
            }
        }
        return home;
    }

    VolumeProbe probe() {
        VolumeProbe probe;
        probe.volumeURL = [this](const fs::path& path) -> std::optional<fs::path> { return volumeOf(path); };
        probe.volumeName = [](const fs::path& volume) -> std::optional<std::string> {
            return volume.filename().native();
        };
        probe.availableBytes = [this](const fs::path& volume) {
            readVolumes.push_back(volume.native());
            return freeBytes[volume.native()];
        };
        return probe;
    }

    RemovalRunnerParts parts() {
        RemovalRunnerParts parts = test::fileRemovalRunnerParts();
        RemoverParts remover = test::fileRemoverParts();
        remover.guard = RemovalGuard(home, "/");
        remover.measure = RemovalReaders::measuring(home);
        auto trash = std::make_shared<const Trash>(
            folder / "share", ::getuid(),
            [this](const fs::path& path) -> std::optional<fs::path> {
                auto volume = volumeOf(path);
                if (volume == home) {
                    return std::nullopt;
                }
                return volume;
            },
            calls, [] { return runTime; });
        remover.moveToTrash = [trash](const VerifiedEntry& entry) -> std::optional<fs::path> {
            return trash->moveToTrash(entry);
        };
        remover.deletePermanently = [deletion = PermanentDeletion(calls)](const VerifiedEntry& entry) {
            return deletion.remove(entry);
        };
        remover.calls = calls;
        remover.now = [] { return runTime; };
        parts.remover = Remover(std::move(remover));
        parts.programsUnder = [this](const fs::path&) { return programs; };
        parts.applicationStatus = [this](std::string_view) { return applications; };
        return parts;
    }

    RemovalRunner runner() {
        return RemovalRunner(
            log, [] { return runTime; }, probe(), callRunner,
            TrashRoute::throughTrash(std::make_shared<const Trash>(
                folder / "share", ::getuid(), [](const fs::path&) { return std::nullopt; }, calls,
                [] { return runTime; })),
            parts());
    }

    RemovalPlan plan(std::vector<PlannedRemoval> entries) { return RemovalPlan{std::move(entries), home, runTime}; }

    std::vector<RemovalRecord> logged() { return log->records(runTime); }
};

TEST_F(RemovalRunnerTest, APlanWithoutExecutableEntriesStillReadsThePlansVolumeOnce) {
    freeBytes[home.native()] = 500;
    auto blocked = pathEntry("blocked", {home / "x"}, PlannedAction::blocked("no"));
    auto result = runner().run(plan({blocked}));
    EXPECT_TRUE(result.items.empty());
    ASSERT_EQ(result.gains.size(), 1u);
    EXPECT_EQ(result.gains[0].volumeURL, home);
    EXPECT_EQ(result.gains[0].volumeName, "home");
    EXPECT_EQ(result.gains[0].gainBytes, 0);
    EXPECT_EQ(readVolumes, (std::vector<std::string>{home.native(), home.native()}));
    ASSERT_TRUE(result.singleGain());
    EXPECT_EQ(result.finishedAt, runTime);
}

TEST_F(RemovalRunnerTest, RemovesPathsAndReportsTheGainPerVolume) {
    auto a = folder.write("home/cache/a", "aaaa");
    auto b = folder.write("home/cache/b", "bb");
    auto c = folder.write("volA/c", "c");
    freeBytes[home.native()] = 1000;
    freeBytes[(folder / "volA").native()] = 50;
    calls->adjustStatus = [this](const fs::path& path, EntryStatus& status) {
        // The volume's top folder is on it too, so its items are no mount points.
        if (path == folder / "volA" || path.native().starts_with((folder / "volA").native() + "/")) {
            status.device += 5;
        }
    };
    std::vector<RemovalProgress> progress;
    auto result = runner().run(plan({pathEntry("trash", {a}), pathEntry("delete", {b}, PlannedAction::delete_()),
                                     pathEntry("other-volume", {c})}),
                               [&](const RemovalProgress& p) {
                                   progress.push_back(p);
                                   freeBytes[home.native()] += 10;
                               });
    ASSERT_EQ(result.items.size(), 3u);
    EXPECT_EQ(result.removedCount(), 3);
    EXPECT_FALSE(entryExists(a));
    EXPECT_FALSE(entryExists(b));
    EXPECT_FALSE(entryExists(c));
    EXPECT_TRUE(result.movedAnythingToTheTrash());
    EXPECT_FALSE(result.removedAnythingThroughACall());
    ASSERT_EQ(result.trashURLs().size(), 2u);
    EXPECT_EQ(result.trashURLs()[0], folder / "share/Trash/files/a");
    EXPECT_EQ(result.trashURLs()[1], folder / "volA" / (".Trash-" + std::to_string(::getuid())) / "files/c");
    ASSERT_EQ(result.items[1].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_EQ(result.items[1].attempts[0].outcome.record()->method, "permanent");
    EXPECT_EQ(logged().size(), 3u);
    // Two volumes, each read before and after the run.
    ASSERT_EQ(result.gains.size(), 2u);
    EXPECT_EQ(result.gains[0].volumeURL, home);
    EXPECT_EQ(result.gains[0].gainBytes, 30);
    EXPECT_EQ(result.gains[1].volumeURL, folder / "volA");
    EXPECT_EQ(result.gains[1].gainBytes, 0);
    EXPECT_FALSE(result.singleGain());
}

TEST_F(RemovalRunnerTest, ProgressArrivesBeforeEachStepAndNotAfterTheLast) {
    auto p1 = folder.write("home/p1", "1");
    auto p2 = folder.write("home/p2", "2");
    auto p3 = folder.write("home/p3", "3");
    std::vector<RemovalProgress> progress;
    runner().run(plan({pathEntry("e", {p1, p2, p3})}), [&](const RemovalProgress& p) { progress.push_back(p); });
    EXPECT_EQ(progress, (std::vector<RemovalProgress>{{p1.native(), 0, 3}, {p2.native(), 1, 3}, {p3.native(), 2, 3}}));
}

TEST_F(RemovalRunnerTest, AVanishedPathIsSkippedWithoutARecord) {
    auto kept = folder.write("home/kept", "k");
    auto result = runner().run(plan({pathEntry("e", {home / "vanished", kept})}));
    ASSERT_EQ(result.items[0].attempts.size(), 2u);
    EXPECT_EQ(result.items[0].attempts[0].outcome, RemovalOutcome::skipped("It is no longer there."));
    EXPECT_EQ(result.items[0].attempts[0].subject, (home / "vanished").native());
    EXPECT_EQ(result.items[0].attempts[1].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_EQ(logged().size(), 1u);
}

TEST_F(RemovalRunnerTest, ALinkNamedWithATrailingSlashIsCheckedAsTheLinkItself) {
    // The link is there even though what it points to is not; its own date
    // is the one an age check reads.
    auto link = home / "dangling";
    fs::create_directory_symlink(folder / "missing", link);
    auto dayAgo = std::chrono::system_clock::to_time_t(runTime) - 2 * 86400;
    struct timespec times[2] = {{dayAgo, 0}, {dayAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    auto entry = pathEntry("e", {link.native() + "/"});
    entry.preconditions = {holdsAtScan("Untouched for a day", PreconditionCheck::untouchedFor(86400))};
    auto result = runner().run(plan({entry}));
    ASSERT_EQ(result.items[0].attempts.size(), 1u);
    EXPECT_EQ(result.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed)
        << result.items[0].attempts[0].outcome.reason();
    EXPECT_FALSE(entryExists(link));
}

TEST_F(RemovalRunnerTest, AnUntouchedForRecheckBlocksOneEntryWhileTheOthersRun) {
    auto recent = folder.write("home/recent/file", "r").parent_path();
    auto old = folder.write("home/old", "o");
    // Modified an hour before the run; the entry wants a day of quiet.
    auto hourAgo = std::chrono::system_clock::to_time_t(runTime) - 3600;
    struct timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, recent.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    auto dayAgo = std::chrono::system_clock::to_time_t(runTime) - 2 * 86400;
    struct timespec oldTimes[2] = {{dayAgo, 0}, {dayAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), oldTimes, AT_SYMLINK_NOFOLLOW), 0);

    auto quiet = holdsAtScan("Untouched for a day", PreconditionCheck::untouchedFor(86400));
    auto blocked = pathEntry("recent", {recent});
    blocked.preconditions = {quiet};
    auto allowed = pathEntry("old", {old});
    allowed.preconditions = {quiet};
    auto result = runner().run(plan({blocked, allowed}));
    EXPECT_EQ(result.items[0].attempts[0].outcome, RemovalOutcome::skipped("No longer true: Untouched for a day"));
    EXPECT_TRUE(entryExists(recent / "file"));
    EXPECT_EQ(result.items[1].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_FALSE(entryExists(old));
}

TEST_F(RemovalRunnerTest, ProcessChecksFailClosedWhenTheProcessTableIsNotKnown) {
    auto item = folder.write("home/tool/bin", "b").parent_path();
    auto entry = pathEntry("tool", {item});
    entry.preconditions = {holdsAtScan("Nothing runs from it", PreconditionCheck::nothingRunningUnder(item))};
    programs = RunningStatus::unknown();
    auto result = runner().run(plan({entry}));
    EXPECT_EQ(result.items[0].attempts[0].outcome, RemovalOutcome::skipped("No longer true: Nothing runs from it"));
    EXPECT_TRUE(entryExists(item));

    auto app = folder.folder("home/Tool.app");
    auto appEntry = pathEntry("app", {app});
    appEntry.preconditions = {holdsAtScan("Tool is closed", PreconditionCheck::applicationNotRunning(app.native()))};
    applications = RunningStatus::unknown();
    result = runner().run(plan({appEntry}));
    EXPECT_EQ(result.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::skipped);
    applications = RunningStatus::running("Tool");
    result = runner().run(plan({appEntry}));
    EXPECT_EQ(result.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::skipped);
    applications = RunningStatus::notRunning();
    programs = RunningStatus::notRunning();
    result = runner().run(plan({entry, appEntry}));
    EXPECT_EQ(result.removedCount(), 2);
}

TEST_F(RemovalRunnerTest, ASecondCallRunsAfterTheFirstFails) {
    callRunner->failures.emplace("simctl delete A", CommandError::failed("/usr/bin/simctl", 1, "device busy\n"));
    auto entry = callEntry("sim", {CallTarget{commandCall({"delete", "A"}), "Device A", 100, {}},
                                   CallTarget{commandCall({"delete", "B"}), "Device B", std::nullopt, {}}});
    auto result = runner().run(plan({entry}));
    ASSERT_EQ(result.items[0].attempts.size(), 2u);
    const auto& first = result.items[0].attempts[0];
    EXPECT_EQ(first.subject, "simctl delete A");
    EXPECT_FALSE(first.path);
    EXPECT_EQ(first.outcome.kind(), RemovalOutcome::Kind::failed);
    EXPECT_EQ(first.outcome.reason(), CommandError::failed("/usr/bin/simctl", 1, "device busy\n").description());
    const auto& second = result.items[0].attempts[1];
    ASSERT_EQ(second.outcome.kind(), RemovalOutcome::Kind::removed);
    // A call without an estimate is logged with no bytes.
    RemovalRecord expected("Device B", 0, 0, 0, 0, EvidenceLevel::strong, "call", std::nullopt, runTime);
    EXPECT_EQ(*second.outcome.record(), expected);
    EXPECT_EQ(logged(), std::vector<RemovalRecord>{expected});
    EXPECT_EQ(callRunner->performed, (std::vector<std::string>{"simctl delete A", "simctl delete B"}));
    EXPECT_TRUE(result.removedAnythingThroughACall());
}

TEST_F(RemovalRunnerTest, ACallsOwnStatedPreconditionSkipsOnlyThatCall) {
    auto entry = callEntry(
        "calls",
        {CallTarget{
             commandCall({"a"}), "A", 1, {holdsAtScan("A was in use", PreconditionCheck::statedAtScanTime(), false)}},
         CallTarget{commandCall({"b"}), "B", 2, {}}});
    auto result = runner().run(plan({entry}));
    EXPECT_EQ(result.items[0].attempts[0].outcome, RemovalOutcome::skipped("No longer true: A was in use"));
    EXPECT_EQ(result.items[0].attempts[1].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_EQ(callRunner->performed, std::vector<std::string>{"simctl b"});
}

TEST_F(RemovalRunnerTest, AnUnreachableEngineSkipsTheVolumeRatherThanFailingIt) {
    auto attached = holdsAtScan("No container uses data", PreconditionCheck::dockerVolumeUnattached("data"));
    auto entry = callEntry("volume", {CallTarget{dockerCall("/volumes/data", "Volume data"), "data", 10, {attached}}});
    auto result = runner().run(plan({entry}));
    EXPECT_EQ(result.items[0].attempts[0].outcome, RemovalOutcome::skipped("No longer true: No container uses data"));
    EXPECT_EQ(result.items[0].attempts[0].subject, "Volume data");
    EXPECT_TRUE(callRunner->performed.empty());
    EXPECT_EQ(callRunner->askedVolumes, std::vector<std::string>{"data"});

    callRunner->unattached["data"] = true;
    result = runner().run(plan({entry}));
    EXPECT_EQ(result.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
}

TEST_F(RemovalRunnerTest, ACallEntryWithoutPathsHasNoPlaceForAgeChecksAndStandsOnTheRootVolume) {
    auto quiet = holdsAtScan("Untouched for a day", PreconditionCheck::untouchedFor(86400));
    auto entry = callEntry("prune", {CallTarget{dockerCall("/build/prune", "Build cache"), "Build cache", 5, {}}});
    entry.preconditions = {quiet};
    freeBytes[home.native()] = 10;
    auto result = runner().run(plan({entry}));
    EXPECT_EQ(result.items[0].attempts[0].outcome, RemovalOutcome::skipped("No longer true: Untouched for a day"));
    EXPECT_TRUE(callRunner->performed.empty());
    ASSERT_EQ(result.gains.size(), 1u);
    EXPECT_EQ(result.gains[0].volumeURL, fs::path("/"));
}

TEST_F(RemovalRunnerTest, ContainerCallsRunContainersImagesVolumesThenBuildCache) {
    auto images = callEntry("images", {CallTarget{dockerCall("/images/sha256:1", "Image 1"), "Image 1", 1, {}}});
    auto mixed = callEntry("mixed", {CallTarget{dockerCall("/build/prune", "Build cache"), "Build cache", 1, {}},
                                     CallTarget{commandCall({"x"}), "Command", 1, {}},
                                     CallTarget{dockerCall("/volumes/v", "Volume v"), "Volume v", 1, {}}});
    auto containers =
        callEntry("containers", {CallTarget{dockerCall("/containers/c1", "Container 1"), "Container 1", 1, {}}});
    callRunner->unattached["v"] = true;
    std::vector<RemovalProgress> progress;
    auto result =
        runner().run(plan({images, mixed, containers}), [&](const RemovalProgress& p) { progress.push_back(p); });
    EXPECT_EQ(callRunner->performed,
              (std::vector<std::string>{"Container 1", "Image 1", "simctl x", "Volume v", "Build cache"}));
    ASSERT_EQ(progress.size(), 5u);
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].completedPaths, static_cast<std::int64_t>(i));
        EXPECT_EQ(progress[i].totalPaths, 5);
    }
    // Results stay in plan order, attempts in the order they ran.
    ASSERT_EQ(result.items.size(), 3u);
    EXPECT_EQ(result.items[0].itemID, "images");
    EXPECT_EQ(result.items[1].itemID, "mixed");
    ASSERT_EQ(result.items[1].attempts.size(), 3u);
    EXPECT_EQ(result.items[1].attempts[0].subject, "simctl x");
    EXPECT_EQ(result.items[1].attempts[1].subject, "Volume v");
    EXPECT_EQ(result.items[1].attempts[2].subject, "Build cache");
    EXPECT_EQ(result.items[2].itemID, "containers");
}

TEST_F(RemovalRunnerTest, VolumesAreTakenFromEachEntrysFirstPathOnce) {
    auto a1 = folder.write("volA/1", "1");
    auto b1 = folder.write("volB/1", "1");
    auto a2 = folder.write("volA/2", "2");
    auto h = folder.write("home/h", "h");
    auto result = runner().run(plan({pathEntry("two-volumes", {a1, b1}), pathEntry("again-a", {a2}),
                                     pathEntry("home", {h}, PlannedAction::delete_())}));
    ASSERT_EQ(result.gains.size(), 2u);
    EXPECT_EQ(result.gains[0].volumeURL, folder / "volA");
    EXPECT_EQ(result.gains[0].volumeName, "volA");
    EXPECT_EQ(result.gains[1].volumeURL, home);
}

TEST_F(RemovalRunnerTest, WithTheLogUnwritableEveryStepIsRemovedWithALogFailure) {
    folder.write("log", "not a folder");
    auto path = folder.write("home/p", "p");
    auto entry = callEntry("c", {CallTarget{commandCall({"c"}), "C", 3, {}}});
    auto result = runner().run(plan({pathEntry("p", {path}), entry}));
    EXPECT_EQ(result.removedCount(), 2);
    for (const auto& item : result.items) {
        ASSERT_EQ(item.attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
        EXPECT_NE(item.attempts[0].outcome.logFailure().value_or(""), "");
    }
    EXPECT_FALSE(entryExists(path));
    EXPECT_EQ(result.recordedBytes(), result.items[0].recordedBytes() + 3);
}

TEST_F(RemovalRunnerTest, FaultsMidwayEndOneStepAndTheRestStillRuns) {
    auto first = folder.write("home/first", "1");
    auto refusedByTrash = folder.write("home/second", "2");
    auto third = folder.write("home/third", "3");
    auto fourth = folder.write("home/fourth", "4");
    // The Trash refuses the second path; the log folder becomes a file after
    // the third step; a command exits unsuccessfully.
    calls->beforeRename = [](const fs::path& destination) { return destination.filename() == "second" ? -EIO : 0; };
    callRunner->failures.emplace("simctl broken", CommandError::failed("/usr/bin/simctl", 2, ""));
    auto calls_ = callEntry("calls", {CallTarget{commandCall({"broken"}), "Broken", 1, {}},
                                      CallTarget{commandCall({"fine"}), "Fine", 1, {}}});
    auto result =
        runner().run(plan({pathEntry("paths", {first, refusedByTrash, third}), calls_, pathEntry("last", {fourth})}),
                     [&](const RemovalProgress& progress) {
                         if (progress.completedPaths == 3) {
                             fs::remove_all(logFolder);
                             std::ofstream(logFolder) << "in the way";
                         }
                     });

    const auto& paths = result.items[0].attempts;
    EXPECT_EQ(paths[0].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_FALSE(paths[0].outcome.logFailure());
    EXPECT_EQ(paths[1].outcome.kind(), RemovalOutcome::Kind::failed);
    EXPECT_NE(paths[1].outcome.reason().find("could not be moved to the Trash"), std::string::npos);
    EXPECT_TRUE(entryExists(refusedByTrash));
    EXPECT_FALSE(entryExists(folder / "share/Trash/info/second.trashinfo"));
    EXPECT_EQ(paths[2].outcome.kind(), RemovalOutcome::Kind::removed);

    const auto& callAttempts = result.items[1].attempts;
    EXPECT_EQ(callAttempts[0].outcome.kind(), RemovalOutcome::Kind::failed);
    EXPECT_EQ(callAttempts[0].outcome.reason(), CommandError::failed("/usr/bin/simctl", 2, "").description());
    ASSERT_EQ(callAttempts[1].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_TRUE(callAttempts[1].outcome.logFailure());

    const auto& last = result.items[2].attempts[0];
    ASSERT_EQ(last.outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_TRUE(last.outcome.logFailure());
    EXPECT_FALSE(entryExists(fourth));
    EXPECT_EQ(result.removedCount(), 4);
    EXPECT_EQ(result.failedCount(), 2);
}

TEST_F(RemovalRunnerTest, RefusedPathsAndVolumesWithoutATrashAreSkippedWithTheirReason) {
    auto elsewhere = folder.folder("elsewhere");
    // volB's own Trash is a link: no usable Trash there.
    fs::create_directories(folder / "volB");
    fs::create_directory_symlink(elsewhere, folder / "volB" / (".Trash-" + std::to_string(::getuid())));
    calls->adjustStatus = [this](const fs::path& path, EntryStatus& status) {
        auto volume = folder / "volB";
        if (path == volume || path.native().starts_with(volume.native() + "/")) {
            status.device += 5;
        }
    };
    auto onB = folder.write("volB/data", "d");
    auto kept = folder.write("home/kept", "k");
    auto result = runner().run(plan({pathEntry("bad", {home, fs::path("/usr"), onB}), pathEntry("ok", {kept})}));
    const auto& attempts = result.items[0].attempts;
    EXPECT_EQ(attempts[0].outcome,
              RemovalOutcome::skipped(home.native() + " is your home folder and is never removed."));
    EXPECT_EQ(attempts[1].outcome, RemovalOutcome::skipped("/usr is a system folder and is never removed."));
    EXPECT_EQ(attempts[2].outcome.kind(), RemovalOutcome::Kind::skipped);
    EXPECT_NE(attempts[2].outcome.reason().find("never copied"), std::string::npos);
    EXPECT_TRUE(entryExists(onB));
    EXPECT_EQ(result.items[1].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_TRUE(fs::is_directory(home));
}

// A plan over a generated tree removes exactly its paths, whatever the paths
// hold: links to folders outside the plan, a FIFO, entries the process may
// not read, another file system below.
TEST_F(RemovalRunnerTest, APlanRemovesExactlyItsPaths) {
    folder.write("home/outside/keep/file", "keep");
    folder.write("home/plan/cache/a/b/deep", "deep");
    folder.write("home/plan/cache/closed/secret", "secret");
    folder.write("home/plan/trash-me/x", "x");
    folder.write("home/plan/build/mnt/volume-file", "volume");
    folder.write("home/plan/build/obj", "obj");
    folder.write("home/plan/untouched/stays", "stays");
    folder.write("home/plan/lone-file", "lone");
    fs::create_directory_symlink(home / "outside/keep", home / "plan/cache/a/to-outside");
    fs::create_symlink(home / "outside/keep/file", home / "plan/trash-me/to-file");
    ASSERT_EQ(::mkfifo((home / "plan/cache/fifo").c_str(), 0600), 0);
    ::chmod((home / "plan/cache/closed").c_str(), 0);
    auto mount = home / "plan/build/mnt";
    calls->adjustStatus = [mount](const fs::path& path, EntryStatus& status) {
        if (path == mount || path.native().starts_with(mount.native() + "/")) {
            status.device += 9;
        }
    };
    // A permission refusal deep inside the cache folder, as an ordinary user
    // would meet it.
    calls->beforeList = [](const fs::path& path) { return path.filename() == "closed" ? -EACCES : 0; };

    auto before = snapshot(home);
    auto result = runner().run(plan({pathEntry("cache", {home / "plan/cache"}, PlannedAction::delete_()),
                                     pathEntry("trash", {home / "plan/trash-me", home / "plan/lone-file"}),
                                     pathEntry("build", {home / "plan/build"}, PlannedAction::delete_())}));
    auto after = snapshot(home);

    // What is gone is exactly what was planned, except what could not go.
    std::map<std::string, std::string> expected;
    for (const auto& [path, description] : before) {
        bool planned = path.starts_with("plan/cache") || path.starts_with("plan/trash-me") ||
                       path == "plan/lone-file" || path.starts_with("plan/build");
        bool leftBehind = path == "plan/cache" || path.starts_with("plan/cache/closed") || path == "plan/build" ||
                          path.starts_with("plan/build/mnt");
        if (!planned || leftBehind) {
            expected[path] = description;
        }
    }
    EXPECT_EQ(after, expected);
    // The folders deleted in part: what went is removed, what was left is
    // skipped with its reason.
    ASSERT_EQ(result.items[0].attempts.size(), 2u);
    EXPECT_EQ(result.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_EQ(result.items[0].attempts[1].outcome.kind(), RemovalOutcome::Kind::skipped);
    EXPECT_NE(result.items[0].attempts[1].outcome.reason().find("Permission denied"), std::string::npos);
    EXPECT_EQ(result.items[1].removedCount(), 2);
    ASSERT_EQ(result.items[2].attempts.size(), 2u);
    EXPECT_EQ(result.items[2].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_EQ(result.items[2].attempts[1].outcome.kind(), RemovalOutcome::Kind::skipped);
    EXPECT_NE(result.items[2].attempts[1].outcome.reason().find("another file system"), std::string::npos);
    EXPECT_EQ(result.failedCount(), 0);
    // Every removal, whole or in part, is in the log.
    EXPECT_EQ(logged().size(), 4u);
    EXPECT_TRUE(entryExists(home / "outside/keep/file"));
}

TEST_F(RemovalRunnerTest, AFolderDeletedInPartIsRemovedAndWhatWasLeftSkipped) {
    auto planned = home / "build";
    auto gone = folder.write("home/build/obj/big.o", std::string(20000, 'o'));
    folder.write("home/build/mnt/volume-file", std::string(5000, 'v'));
    auto mount = planned / "mnt";
    calls->adjustStatus = [mount](const fs::path& path, EntryStatus& status) {
        if (path == mount || path.native().starts_with(mount.native() + "/")) {
            status.device += 9;
        }
    };
    // The file and the folder holding it go; "build" stays with the mount.
    std::int64_t freed = 0;
    for (const auto& place : {gone, planned / "obj"}) {
        struct stat status {};
        ASSERT_EQ(::lstat(place.c_str(), &status), 0);
        freed += status.st_blocks * 512;
    }

    auto result = runner().run(plan({pathEntry("build", {planned}, PlannedAction::delete_())}));

    EXPECT_FALSE(entryExists(gone));
    EXPECT_TRUE(entryExists(mount / "volume-file"));
    ASSERT_EQ(result.items.size(), 1u);
    const auto& attempts = result.items[0].attempts;
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].path, planned);
    EXPECT_EQ(attempts[1].path, planned);
    ASSERT_EQ(attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
    const RemovalRecord* record = attempts[0].outcome.record();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->method, "permanent");
    EXPECT_EQ(record->logicalBytes, 20000);
    EXPECT_EQ(record->allocatedBytes, freed);
    EXPECT_FALSE(attempts[0].outcome.logFailure());
    ASSERT_EQ(attempts[1].outcome.kind(), RemovalOutcome::Kind::skipped);
    EXPECT_EQ(attempts[1].outcome.reason(), planned.native() +
                                                " was deleted only in part. Left in place: 1, among them " +
                                                mount.native() + " (another file system is mounted there).");
    EXPECT_EQ(result.removedCount(), 1);
    EXPECT_EQ(result.skippedCount(), 1);
    EXPECT_EQ(result.failedCount(), 0);
    EXPECT_EQ(result.recordedBytes(), freed);
    EXPECT_EQ(logged(), std::vector<RemovalRecord>{*record});
}

TEST_F(RemovalRunnerTest, AMountPointIsRefusedWithoutARecord) {
    auto mount = home / "mnt";
    folder.write("home/mnt/volume-file", "volume");
    calls->adjustStatus = [mount](const fs::path& path, EntryStatus& status) {
        if (path == mount || path.native().starts_with(mount.native() + "/")) {
            status.device += 9;
        }
    };
    auto result = runner().run(plan({pathEntry("mnt", {mount}, PlannedAction::delete_())}));
    ASSERT_EQ(result.items[0].attempts.size(), 1u);
    EXPECT_EQ(
        result.items[0].attempts[0].outcome,
        RemovalOutcome::skipped(mount.native() + " is where another file system is mounted and is never removed."));
    EXPECT_EQ(result.recordedBytes(), 0);
    EXPECT_TRUE(entryExists(mount / "volume-file"));
    EXPECT_TRUE(logged().empty());
}

} // namespace

TEST_F(RemovalRunnerTest, AnImageWithSeveralNamesLosesThemOneByOneAndLeavesOneRecord) {
    const std::string image = "sha256:" + std::string(64, 'e');
    DockerImageEntry entry;
    entry.id = image;
    entry.tags = {"web:1", "web:2"};
    entry.reference = DockerReference::parse("web:1");
    entry.bytes = 500;
    entry.uniqueBytes = 400;
    auto method = DockerCleaner::imageMethod(entry);
    ASSERT_TRUE(method.get<RemovalMethod::Calls>() != nullptr);
    auto planned = callEntry("image", method.get<RemovalMethod::Calls>()->targets);

    // Every name goes; only the last step, which takes the image, is recorded.
    callRunner->imageNames[image] = {"web:2", "web:1"};
    callRunner->imageUnused[image] = true;
    auto result = runner().run(plan({planned}));
    ASSERT_EQ(result.items[0].attempts.size(), 2u);
    EXPECT_EQ(result.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_EQ(result.items[0].attempts[1].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_EQ(callRunner->performed, (std::vector<std::string>{"DELETE /images/web:1", "DELETE /images/web:2"}));
    auto records = logged();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, "web:1");
    EXPECT_EQ(records[0].allocatedBytes, 400);
    EXPECT_EQ(result.recordedBytes(), 400);

    // A name the engine refuses stops the row: the next name is not tried.
    callRunner->performed.clear();
    callRunner->imageNames[image] = {"web:1", "web:2"};
    callRunner->failures.emplace("DELETE /images/web:1", CommandError::failed("engine", 1, "refused"));
    result = runner().run(plan({planned}));
    EXPECT_EQ(result.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::failed);
    EXPECT_EQ(result.items[0].attempts[1].outcome, RemovalOutcome::skipped(L("result.skipped.previous_step")));
    EXPECT_EQ(callRunner->performed, std::vector<std::string>{"DELETE /images/web:1"});
    EXPECT_EQ(callRunner->imageNames[image], (std::vector<std::string>{"web:1", "web:2"}));
    EXPECT_EQ(logged().size(), 1u) << "nothing more was recorded";

    // A name moved to another image since the scan is not removed from it,
    // and the image's other name is not removed alone (it would take the
    // image with it); an engine that cannot say is not trusted either.
    callRunner->failures.clear();
    callRunner->performed.clear();
    callRunner->imageNames[image] = {"web:2"};
    result = runner().run(plan({planned}));
    EXPECT_EQ(result.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::skipped);
    EXPECT_EQ(result.items[0].attempts[1].outcome, RemovalOutcome::skipped(L("result.skipped.previous_step")));
    EXPECT_TRUE(callRunner->performed.empty());
    EXPECT_EQ(callRunner->imageNames[image], std::vector<std::string>{"web:2"});
    callRunner->performed.clear();
    callRunner->imageNames.clear();
    result = runner().run(plan({planned}));
    EXPECT_EQ(result.skippedCount(), 2);
    EXPECT_TRUE(callRunner->performed.empty());
}

TEST_F(RemovalRunnerTest, RemovalSafetyAnImageTheEngineOnlyUntaggedFreedNothing) {
    const std::string image = "sha256:" + std::string(64, 'c');
    DockerImageEntry entry;
    entry.id = image;
    entry.tags = {"base:1", "base:2"};
    entry.reference = DockerReference::parse("base:1");
    entry.bytes = 900;
    entry.uniqueBytes = 700;
    auto method = DockerCleaner::imageMethod(entry);
    ASSERT_TRUE(method.get<RemovalMethod::Calls>() != nullptr);
    auto planned = callEntry("image", method.get<RemovalMethod::Calls>()->targets);
    callRunner->imageNames[image] = {"base:1", "base:2"};
    callRunner->imageUnused[image] = true;
    // Child images are built on it: the last name goes, the image stays.
    callRunner->untaggedOnly = {"DELETE /images/base:1", "DELETE /images/base:2"};

    auto result = runner().run(plan({planned}));

    ASSERT_EQ(result.items[0].attempts.size(), 2u);
    // The first name's step left the image to the next by design: no note.
    const auto* first = result.items[0].attempts[0].outcome.get<RemovalOutcome::Removed>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->left, std::nullopt);
    // The last one was to take the image; its note names the name it removed.
    const auto& last = result.items[0].attempts[1].outcome;
    const auto* untagged = last.get<RemovalOutcome::Removed>();
    ASSERT_NE(untagged, nullptr);
    EXPECT_EQ(untagged->left, L("result.call.untagged", "base:2"));
    EXPECT_EQ(untagged->record.logicalBytes, 0);
    EXPECT_EQ(untagged->record.allocatedBytes, 0);
    EXPECT_EQ(result.recordedBytes(), 0);
    auto records = logged();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].allocatedBytes, 0);
}

TEST_F(RemovalRunnerTest, AnImageHeldByAContainerWaitsForItAndIsSkippedWithoutIt) {
    const std::string image = "sha256:" + std::string(64, 'f');
    DockerImageEntry entry;
    entry.id = image;
    entry.reference = DockerReference::parse(DockerReference::untagged);
    entry.bytes = 300;
    entry.uniqueBytes = 300;
    entry.use = DockerImageUse::heldByStoppedContainer("old");
    auto method = DockerCleaner::imageMethod(entry);
    ASSERT_TRUE(method.get<RemovalMethod::Calls>() != nullptr);
    auto planned = callEntry("image", method.get<RemovalMethod::Calls>()->targets);
    callRunner->imageNames[image] = {};

    auto result = runner().run(plan({planned}));
    ASSERT_EQ(result.items[0].attempts.size(), 1u);
    EXPECT_EQ(result.items[0].attempts[0].outcome,
              RemovalOutcome::skipped(L("result.skipped.precondition", L("docker.image.precondition.unused", "old"))));
    EXPECT_TRUE(callRunner->performed.empty());
    EXPECT_TRUE(logged().empty());

    callRunner->imageUnused[image] = true;
    result = runner().run(plan({planned}));
    EXPECT_EQ(result.items[0].attempts[0].outcome.kind(), RemovalOutcome::Kind::removed);
    EXPECT_EQ(callRunner->performed, std::vector<std::string>{"DELETE /images/ffffffffffff"});
}

// An entry whose places go with another entry's folder takes no step of its
// own: the folder goes once, and nothing is reported as no longer there.
TEST_F(RemovalRunnerTest, RemovalScopeACoveredEntryTakesNoStepOfItsOwn) {
    folder.write("home/cache/web/blob", "bbbb");
    folder.write("home/cache/other", "o");
    auto covered = pathEntry("web", {});
    covered.coveredPaths = {home / "cache/web"};
    covered.coveredBy = "caches";
    auto thePlan = plan({covered, pathEntry("caches", {home / "cache"})});
    ASSERT_EQ(thePlan.pathCount(), 1);
    std::vector<RemovalProgress> progress;
    auto result = runner().run(thePlan, [&](const RemovalProgress& p) { progress.push_back(p); });
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].itemID, "caches");
    EXPECT_EQ(result.removedCount(), 1);
    EXPECT_EQ(result.skippedCount(), 0);
    EXPECT_FALSE(entryExists(home / "cache"));
    EXPECT_EQ(progress, (std::vector<RemovalProgress>{{(home / "cache").native(), 0, 1}}));
    EXPECT_EQ(logged().size(), 1u);
}

// ---------------------------------------------------------------- scope of a removal

namespace {

DockerEngineIdentity scannedEngine() {
    return DockerEngineIdentity{"/run/docker.sock", 64, 1234, "ENGINE-ID", "/var/lib/docker", "host"};
}

CallTarget engineTarget(std::string path, std::string label, std::vector<Precondition> preconditions = {}) {
    DockerCall call{DockerCall::Verb::delete_, std::move(path), label};
    call.engine = scannedEngine();
    return CallTarget{RemovalCall(std::move(call)), label, 100, std::move(preconditions)};
}

} // namespace

TEST_F(RemovalRunnerTest, EngineIdentityAnotherEngineGetsNoCallAndNoRecord) {
    const auto unattached = holdsAtScan("No container uses it", PreconditionCheck::dockerVolumeUnattached("data"));
    auto volume = callEntry("volume", {engineTarget("/volumes/data", "DELETE /volumes/data", {unattached})});
    auto image = callEntry("image", {engineTarget("/images/sha256:1", "DELETE /images/sha256:1")});
    callRunner->unattached["data"] = true;
    callRunner->sameEngine = false;

    auto result = runner().run(plan({volume, image}));

    ASSERT_EQ(result.items.size(), 2u);
    for (const auto& item : result.items) {
        ASSERT_EQ(item.attempts.size(), 1u);
        EXPECT_EQ(item.attempts[0].outcome, RemovalOutcome::skipped(L("docker.error.not_the_scanned_engine")));
    }
    EXPECT_TRUE(callRunner->performed.empty());
    EXPECT_TRUE(callRunner->askedVolumes.empty()) << "another engine is not even asked";
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(result.recordedBytes(), 0);
    EXPECT_EQ(callRunner->runsPrepared, 1) << "one engine for the whole run";

    // The scanned engine: both go, each checked before its call.
    callRunner->sameEngine = true;
    callRunner->engineChecks.clear();
    result = runner().run(plan({volume, image}));
    EXPECT_EQ(result.removedCount(), 2);
    EXPECT_EQ(callRunner->engineChecks.size(), 2u);
    EXPECT_EQ(logged().size(), 2u);

    // A call that names no engine (a command, or a row of no scan) is not checked.
    callRunner->engineChecks.clear();
    auto plain = callEntry("plain", {CallTarget{dockerCall("/build/prune", "Build cache"), "Build cache", 5, {}}});
    callRunner->sameEngine = false;
    result = runner().run(plan({plain}));
    EXPECT_EQ(result.removedCount(), 1);
}

TEST_F(RemovalRunnerTest, BelongsToItAVolumeGoesOnlyWhileItIsTheOneScanned) {
    const auto unattached = holdsAtScan("No container uses it", PreconditionCheck::dockerVolumeUnattached("data"));
    auto target = engineTarget("/volumes/data", "DELETE /volumes/data", {unattached});
    auto call = *target.call.docker();
    call.volume = DockerVolumeIdentity{"data", "2024-05-01T10:00:00Z", "/var/lib/docker/volumes/data/_data", {}};
    target.call = RemovalCall(call);
    const auto volume = callEntry("volume", {target});
    callRunner->unattached["data"] = true;
    using Standing = RemovalCallRunning::VolumeStanding;
    const auto unreachable = DockerTransportError::connectionFailed("/run/docker.sock", ECONNREFUSED);
    struct Case {
        const char* what;
        Standing standing;
        std::optional<DockerTransportError> error;
        std::optional<RemovalOutcome> outcome; // none: removed
    };
    const std::vector<Case> cases{
        {"the volume scanned", Standing::scanned, std::nullopt, std::nullopt},
        {"a volume made again under its name", Standing::another, std::nullopt,
         RemovalOutcome::skipped(L("docker.error.not_the_scanned_volume"))},
        {"no volume of its name", Standing::gone, std::nullopt, RemovalOutcome::skipped(L("result.skipped.gone"))},
        {"an engine that stops answering", Standing::scanned, unreachable,
         RemovalOutcome::failed(unreachable.description())},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        callRunner->volumeNow = testCase.standing;
        callRunner->volumeUnanswered = testCase.error;
        callRunner->performed.clear();
        callRunner->askedVolumes.clear();
        callRunner->volumeChecks.clear();
        const auto recordsBefore = logged().size();

        auto result = runner().run(plan({volume}));

        ASSERT_EQ(result.items.size(), 1u);
        ASSERT_EQ(result.items[0].attempts.size(), 1u);
        const auto& outcome = result.items[0].attempts[0].outcome;
        EXPECT_EQ(callRunner->volumeChecks, std::vector<std::string>{"DELETE /volumes/data"});
        if (!testCase.outcome) {
            EXPECT_EQ(outcome.kind(), RemovalOutcome::Kind::removed) << outcome.reason();
            EXPECT_EQ(callRunner->performed, std::vector<std::string>{"DELETE /volumes/data"});
            EXPECT_EQ(logged().size(), recordsBefore + 1);
            continue;
        }
        EXPECT_EQ(outcome, *testCase.outcome);
        EXPECT_TRUE(callRunner->performed.empty()) << "the engine is not asked to remove it";
        EXPECT_TRUE(callRunner->askedVolumes.empty()) << "nor asked of its containers";
        EXPECT_EQ(logged().size(), recordsBefore);
    }

    // Another engine is not asked about its volumes at all.
    callRunner->volumeUnanswered.reset();
    callRunner->volumeChecks.clear();
    callRunner->sameEngine = false;
    auto result = runner().run(plan({volume}));
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].attempts[0].outcome, RemovalOutcome::skipped(L("docker.error.not_the_scanned_engine")));
    EXPECT_TRUE(callRunner->volumeChecks.empty());
}

TEST_F(RemovalRunnerTest, EngineIdentityAnUnreachableEngineFailsEachStepWithTheConnectionError) {
    const auto unattached = holdsAtScan("No container uses it", PreconditionCheck::dockerVolumeUnattached("data"));
    const auto unused = holdsAtScan("No container is made from it", PreconditionCheck::dockerImageUnused("sha256:1"));
    auto volume = callEntry("volume", {engineTarget("/volumes/data", "DELETE /volumes/data", {unattached})});
    auto image = callEntry("image", {engineTarget("/images/sha256:1", "DELETE /images/sha256:1", {unused})});
    const auto refused = DockerTransportError::connectionFailed("/run/docker.sock", ECONNREFUSED);
    callRunner->engineUnreachable = refused;

    auto result = runner().run(plan({volume, image}));

    ASSERT_EQ(result.items.size(), 2u);
    for (const auto& item : result.items) {
        ASSERT_EQ(item.attempts.size(), 1u);
        EXPECT_EQ(item.attempts[0].outcome, RemovalOutcome::failed(refused.description()))
            << "the connection's error, not a precondition's statement";
    }
    EXPECT_TRUE(callRunner->askedVolumes.empty());
    EXPECT_TRUE(callRunner->performed.empty());
    EXPECT_TRUE(logged().empty());
}

TEST_F(RemovalRunnerTest, RemovalScopeAPackageThatWouldTakeOthersAlongIsSkippedNamingThem) {
    const auto alone = holdsAtScan("Removing the package app takes no other package with it.",
                                   PreconditionCheck::packageRemovedAlone("app"));
    const RemovalCommand removal{"/usr/bin/dpkg", {"--remove", "--", "app"}};
    auto entry = callEntry("package", {CallTarget{RemovalCall(removal), "App", std::nullopt, {alone}}});
    std::optional<std::vector<std::string>> simulated;
    std::vector<std::string> asked;
    auto withSimulation = [&] {
        auto runnerParts = parts();
        runnerParts.packagesRemovedWith = [&](const std::string& package) {
            asked.push_back(package);
            return simulated;
        };
        return RemovalRunner(
            log, [] { return runTime; }, probe(), callRunner,
            TrashRoute::throughTrash(std::make_shared<const Trash>(
                folder / "share", ::getuid(), [](const fs::path&) { return std::nullopt; }, calls,
                [] { return runTime; })),
            runnerParts);
    };
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> simulation;
        std::optional<std::string> takenAlong; // the names in the reason; none: removed or plainly skipped
        bool removed;
    };
    const std::vector<Case> cases{
        {"two dependents since the scan", std::vector<std::string>{"app", "zeta-tool", "app-plugin"},
         "app-plugin, zeta-tool", false},
        {"the simulation cannot be run", std::nullopt, std::nullopt, false},
        {"the package is no longer installed", std::vector<std::string>{}, std::nullopt, false},
        {"the package alone", std::vector<std::string>{"app"}, std::nullopt, true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        simulated = testCase.simulation;
        callRunner->performed.clear();
        asked.clear();

        auto result = withSimulation().run(plan({entry}));

        ASSERT_EQ(result.items.size(), 1u);
        ASSERT_EQ(result.items[0].attempts.size(), 1u);
        EXPECT_EQ(asked, std::vector<std::string>{"app"}) << "asked again right before the act";
        const auto& outcome = result.items[0].attempts[0].outcome;
        if (testCase.removed) {
            EXPECT_EQ(outcome.kind(), RemovalOutcome::Kind::removed);
            EXPECT_EQ(callRunner->performed, std::vector<std::string>{removal.label()});
            continue;
        }
        EXPECT_TRUE(callRunner->performed.empty());
        auto reason = L("result.skipped.precondition", alone.statement);
        if (testCase.takenAlong) {
            reason += " " + L("result.skipped.package.taken_along", *testCase.takenAlong);
        }
        EXPECT_EQ(outcome, RemovalOutcome::skipped(reason));
    }
}

#pragma once

#include "Measurement/FileFacts.h"
#include "Measurement/VolumeProbe.h"
#include "Measurement/VolumeTarget.h"
#include "Model/PreconditionEvaluator.h"
#include "Model/RunningStatus.h"
#include "Removal/RemovalCallRunning.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalReaders.h"
#include "Removal/RemovalRunning.h"
#include "Removal/Remover.h"
#include "Removal/TrashRoute.h"
#include "Support/Clock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The readers a run checks preconditions with, and the remover it removes
// paths with. The dates' readers default to the files' own; the facts reader,
// the process readers and the remover's parts come from
// Live::removalRunnerParts() (or a test's own).
struct RemovalRunnerParts {
    using Date = PreconditionCheck::Date;

    Remover remover{};
    // Whether the path is still there (examined as itself); throws when it
    // cannot be examined.
    // Required.
    RemovalReaders::Facts facts;
    // What runs from inside a folder; unknown counts as in use.
    std::function<RunningStatus(const std::filesystem::path&)> programsUnder;
    // Whether an application bundle runs; unknown counts as running.
    std::function<RunningStatus(std::string_view)> applicationStatus;
    // Whether a process runs one of a Debian package's own files; unknown
    // counts as running.
    std::function<RunningStatus(const std::string& package)> packageStatus;
    std::function<std::optional<Date>(const std::filesystem::path&)> modificationDate =
        &PreconditionCheck::modificationDate;
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> allocatedBytes =
        &PreconditionCheck::allocatedBytes;
    // The work on a project folder as the project finder reads it.
    std::function<std::optional<Date>(const std::filesystem::path&)> projectActivity;
    // The newest modification date of an entry and everything below it, as
    // the cache module ages temporary entries.
    std::function<std::optional<Date>(const std::filesystem::path&, Date recentAfter)> newestModificationDate;
    // Whether an entry removes an application itself (an uninstalled
    // application's own row): its records say so, and count in the totals'
    // applications. Empty: no entry does.
    std::function<bool(const PlannedRemoval&)> removesApplication;
    // What removing a Debian package would remove now, by the package
    // manager's simulation; absent when that cannot be told (the removal
    // then does not go).
    std::function<std::optional<std::vector<std::string>>(const std::string& package)> packagesRemovedWith;
    // What the package database says of a Debian package now (on hold,
    // essential, protected, required, gone); absent when it cannot be read
    // (the removal then does not go).
    std::function<std::optional<PackageStanding>(const std::string& package)> packageStanding;

    // The live file readers; no process readers, a remover without acting parts.
};

// Carries out a reviewed plan: every path of a Trash or delete entry through
// the remover, every call of a call entry through the call runner, each just
// after its preconditions have been checked again, one after another. Each
// step ends removed, skipped or failed with its reason, and nothing stops the
// run early. The free space of every volume the plan touches is read before
// and after the whole run.
//
// One run at a time per user: a run holds an exclusive lock on a file in
// the removal log's folder for its whole length, and a second run (in this
// process or another) waits for it, reporting the wait as its progress.
// Two overlapping runs so never measure and claim the same bytes.
//
// A run finds the container engine once, at its first engine call, and
// sends every engine request of the run to the socket found then. Before
// each engine call it checks that this engine is the one the call's row was
// scanned on: another engine gets nothing, and the call is skipped with that
// reason. A volume's removal then checks that the engine's volume of that
// name is the one its row was scanned as: a volume made again under the name
// is skipped with that reason, one no longer there as gone. An engine that
// cannot be reached fails the call with the connection's error, before any
// check of its preconditions.
//
// Container-engine calls of one plan run in the order that lets them
// succeed: containers, then images, then volumes, then the build cache; every
// other step keeps its place in plan order, except that an entry acts after
// every entry that removes a place its unchanged-file checks watch (see
// RemovalEntryOrder), and an entry does not check again a place it has
// removed itself.
class RemovalRunner final : public RemovalRunning {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // The lock file a run holds, in the removal log's folder.
    static constexpr std::string_view runLockFileName = ".run.lock";

    RemovalRunner(std::shared_ptr<RemovalLog> log, Clock now, VolumeProbe volumes,
                  std::shared_ptr<const RemovalCallRunning> calls, TrashRoute trashRoute, RemovalRunnerParts parts);

    using RemovalRunning::run;
    RemovalRunResult run(const RemovalPlan& plan, const ProgressHandler& reporting) const override;

    // One volume per executable entry (its first path's, or the root
    // folder's for an entry without paths), each once, in order of first
    // appearance; the plan's own volume when there is no executable entry.
    std::vector<VolumeTarget> volumeTargets(const RemovalPlan& plan) const;

private:
    // One outcome, or two for a path deleted in part: removed (what went),
    // then skipped (what was left).
    std::vector<RemovalOutcome> pathOutcomes(const PlannedRemoval& entry, const std::filesystem::path& path,
                                             const std::vector<std::string>& removedByEntry,
                                             const std::shared_ptr<const RemovalCallRunning>& calls) const;
    RemovalOutcome callOutcome(const PlannedRemoval& entry, const CallTarget& target,
                               const std::shared_ptr<const RemovalCallRunning>& calls) const;
    // The readers of a check made at `at`, the engine's through the run's calls.
    PreconditionEvaluator evaluator(TimePoint at, const std::shared_ptr<const RemovalCallRunning>& calls) const;
    // What an entry's records say they removed beyond their places.
    std::string_view removes(const PlannedRemoval& entry) const;

    std::shared_ptr<RemovalLog> log_;
    Clock now_;
    VolumeProbe volumes_;
    std::shared_ptr<const RemovalCallRunning> calls_;
    TrashRoute trashRoute_;
    RemovalRunnerParts parts_;
};

} // namespace duruzivoza

#include "Removal/RemovalRunner.h"

#include "Measurement/FileMeasurementError.h"
#include "Measurement/PathSpellings.h"
#include "Measurement/VolumeCapacity.h"
#include "Platform/AdvisoryFileLock.h"
#include "Removal/ContainerCallOrder.h"
#include "Removal/RemovalEntryOrder.h"
#include "Removal/RemovalError.h"
#include "Removal/TrashError.h"
#include "Services/Commands/CommandError.h"
#include "Services/ContainerEngine/DockerPercentEncoding.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/Localization.h"
#include "Support/ValidUtf8.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

// The localized text of the error being handled.
std::string currentErrorText() { return describe(std::current_exception()); }

// One step of a run: a path or a call of one entry.
struct Step {
    std::size_t entry = 0;
    bool isCall = false;
    std::size_t index = 0;
};

// The name an image removal by name took away: the name its path carries;
// the target's title for a removal by the image's id.
std::string removedName(const CallTarget& target) {
    static constexpr std::string_view prefix = "/images/";
    if (const auto* docker = target.call.docker(); docker && docker->path.starts_with(prefix)) {
        auto name = DockerPercentEncoding::decoded(std::string_view(docker->path).substr(prefix.size()));
        if (!name.starts_with("sha256:")) {
            return validUtf8(name);
        }
    }
    return target.title;
}

// The item a Trash record stands for: "<trash>/files/<name>" for
// "<trash>/info/<name>.trashinfo", in the folder the scan resolved when it
// recorded one; none for any other path.
std::optional<fs::path> trashItemOf(const fs::path& subject, const std::optional<ScanIdentity>& identity) {
    static constexpr std::string_view suffix = ".trashinfo";
    const std::string name = subject.filename().native();
    const fs::path folder =
        identity && !identity->canonicalParent.empty() ? identity->canonicalParent : subject.parent_path();
    if (name.size() <= suffix.size() || !name.ends_with(suffix) || folder.filename() != "info") {
        return std::nullopt;
    }
    return folder.parent_path() / "files" / name.substr(0, name.size() - suffix.size());
}

// Why the package database keeps a package now, in a sentence naming it.
std::string packageStandingText(const std::string& package, PackageStanding standing) {
    const std::string name = validUtf8(package);
    switch (standing) {
    case PackageStanding::held:
        return L("result.skipped.package.held", name);
    case PackageStanding::essential:
        return L("result.skipped.package.essential", name);
    case PackageStanding::markedProtected:
        return L("result.skipped.package.protected", name);
    case PackageStanding::required:
        return L("result.skipped.package.priority", name, std::string("required"));
    case PackageStanding::important:
        return L("result.skipped.package.priority", name, std::string("important"));
    case PackageStanding::notInstalled:
    case PackageStanding::removable:
        break;
    }
    return L("result.skipped.package.gone", name);
}

} // namespace

RemovalRunner::RemovalRunner(std::shared_ptr<RemovalLog> log, Clock now, VolumeProbe volumes,
                             std::shared_ptr<const RemovalCallRunning> calls, TrashRoute trashRoute,
                             RemovalRunnerParts parts)
    : log_(std::move(log)), now_(std::move(now)), volumes_(std::move(volumes)), calls_(std::move(calls)),
      trashRoute_(std::move(trashRoute)), parts_(std::move(parts)) {
    if (!now_ || !parts_.facts) {
        throw std::invalid_argument("a removal run needs its clock and its facts reader");
    }
}

std::vector<VolumeTarget> RemovalRunner::volumeTargets(const RemovalPlan& plan) const {
    auto volumeOf = [this](const fs::path& url) -> std::optional<fs::path> {
        if (!volumes_.volumeURL) {
            return std::nullopt;
        }
        try {
            return volumes_.volumeURL(url);
        } catch (...) {
            return std::nullopt;
        }
    };
    auto nameOf = [this](const fs::path& volume) -> std::optional<std::string> {
        if (!volumes_.volumeName) {
            return std::nullopt;
        }
        try {
            return volumes_.volumeName(volume);
        } catch (...) {
            return std::nullopt;
        }
    };
    auto planVolume = [&] { return volumeOf(plan.volumeURL).value_or(plan.volumeURL); };

    std::vector<VolumeTarget> targets;
    for (const auto& entry : plan.entries) {
        if (!entry.isExecutable() || entry.isCovered()) {
            continue;
        }
        // An entry without a path of its own (a call) stands on the root
        // folder's volume.
        const fs::path location = entry.paths.empty() ? fs::path("/") : entry.paths.front();
        fs::path volume = volumeOf(location).value_or(planVolume());
        bool known = false;
        for (const auto& target : targets) {
            known = known || target.url.native() == volume.native();
        }
        if (!known) {
            targets.push_back(VolumeTarget{volume, nameOf(volume)});
        }
    }
    if (targets.empty()) {
        fs::path volume = planVolume();
        targets.push_back(VolumeTarget{volume, nameOf(volume)});
    }
    return targets;
}

std::string_view RemovalRunner::removes(const PlannedRemoval& entry) const {
    return parts_.removesApplication && parts_.removesApplication(entry) ? RemovalRecord::applicationRemoval
                                                                         : std::string_view();
}

PreconditionEvaluator RemovalRunner::evaluator(TimePoint at,
                                               const std::shared_ptr<const RemovalCallRunning>& calls) const {
    PreconditionReaders readers;
    readers.modificationDate = parts_.modificationDate;
    readers.allocatedBytes = parts_.allocatedBytes;
    readers.projectActivity = parts_.projectActivity;
    readers.newestModificationDate = parts_.newestModificationDate;
    if (parts_.programsUnder) {
        readers.runningProgramsUnder =
            [programs = parts_.programsUnder](const fs::path& folder) -> std::optional<std::size_t> {
            RunningStatus status = programs(folder);
            switch (status.kind()) {
            case RunningStatus::Kind::notRunning:
                return 0;
            case RunningStatus::Kind::running:
                return 1;
            case RunningStatus::Kind::unknown:
                break;
            }
            return std::nullopt; // not known: in use
        };
    }
    // Not known counts as running: the answer is absent.
    auto running = [](const RunningStatus& status) -> std::optional<bool> {
        if (status.kind() == RunningStatus::Kind::unknown) {
            return std::nullopt;
        }
        return status.kind() == RunningStatus::Kind::running;
    };
    if (parts_.applicationStatus) {
        readers.applicationRunning = [applications = parts_.applicationStatus, running](const std::string& bundlePath) {
            return running(applications(bundlePath));
        };
    }
    if (parts_.packageStatus) {
        readers.packageRunning = [packages = parts_.packageStatus, running](const std::string& package) {
            return running(packages(package));
        };
    }
    if (calls) {
        readers.dockerVolumeAttached = [calls](const std::string& name) { return !calls->isUnattached(name); };
        readers.dockerImageUsed = [calls](const std::string& image) { return !calls->isImageUnused(image); };
        readers.dockerImageReferences = [calls](const std::string& image) { return calls->imageReferences(image); };
    }
    readers.packagesRemovedWith = parts_.packagesRemovedWith;
    readers.packageStanding = parts_.packageStanding;
    readers.now = [at] { return at; };
    return PreconditionEvaluator(std::move(readers));
}

std::vector<RemovalOutcome> RemovalRunner::pathOutcomes(const PlannedRemoval& entry, const fs::path& path,
                                                        const std::vector<std::string>& removedByEntry,
                                                        const std::shared_ptr<const RemovalCallRunning>& calls) const {
    // The entry itself, never what a trailing slash would lead the status
    // calls to.
    const fs::path subject = RemovalGuard::plainPath(path).value_or(path);
    // 1. Still there? Only a path that does not exist is gone; one that
    //    cannot be examined (too long, a file where a folder was, no right to
    //    search a folder) is a failure with its reason, and is left.
    try {
        parts_.facts(subject);
    } catch (const FileMeasurementError& error) {
        if (error.errnoValue() == ENOENT) {
            return {RemovalOutcome::skipped(L("result.skipped.gone"))};
        }
        return {RemovalOutcome::failed(error.description())};
    } catch (...) {
        return {RemovalOutcome::failed(currentErrorText())};
    }
    const std::optional<ScanIdentity> identity = ScanIdentity::find(entry.scanIdentities, path);
    // A Trash item's record goes only once its item is gone: an item whose
    // removal was skipped or failed keeps what it needs to be put back.
    if (auto item = trashItemOf(subject, identity)) {
        EntryStatus status;
        const auto& fileCalls =
            parts_.remover.parts().calls ? *parts_.remover.parts().calls : *FileSystemCalls::shared();
        if (fileCalls.statAt(AT_FDCWD, item->c_str(), status) != -ENOENT) {
            return {RemovalOutcome::skipped(L("result.skipped.trash_record", validUtf8(item->native())))};
        }
    }
    // 2-3. Every precondition again, at this path and this moment; a check
    //      of a place this entry has itself removed already is not made
    //      again (it would stop the entry's own next paths). That a
    //      duplicate still holds the kept copy's bytes is checked by the
    //      remover, through the folders it verifies, right before it acts.
    const TimePoint at = now_();
    std::vector<Precondition> preconditions;
    std::optional<ScanIdentity> keptCopy;
    for (const auto& precondition : entry.preconditions) {
        const auto watched = RemovalEntryOrder::watchedPath(precondition);
        if (const auto* same = std::get_if<PreconditionCheck::SameContentAs>(&precondition.check.value());
            same && same->identity && !keptCopy) {
            keptCopy = same->identity;
            continue;
        }
        if (watched && std::find(removedByEntry.begin(), removedByEntry.end(), *watched) != removedByEntry.end()) {
            continue;
        }
        preconditions.push_back(precondition);
    }
    if (auto unheld = evaluator(at, calls).firstUnheld(preconditions, subject)) {
        return {RemovalOutcome::skipped(L("result.skipped.precondition", unheld->statement))};
    }
    // 4. The removal.
    try {
        RemovalOutcome outcome = parts_.remover.remove(path, identity, entry.method, entry.evidence, *log_, trashRoute_,
                                                       keptCopy, removes(entry));
        // Part of the tree went and is recorded; what was left stays, and
        // is a step skipped with its reason.
        const auto* removed = outcome.get<RemovalOutcome::Removed>();
        if (removed && removed->left) {
            return {RemovalOutcome::removed(removed->record, removed->logFailure),
                    RemovalOutcome::skipped(*removed->left)};
        }
        if (removed) {
            return {RemovalOutcome::removed(removed->record, removed->logFailure)};
        }
        return {std::move(outcome)};
    } catch (const RemovalError& error) {
        if (error.kind() == RemovalError::Kind::refused || error.kind() == RemovalError::Kind::changed ||
            error.kind() == RemovalError::Kind::contentChanged) {
            return {RemovalOutcome::skipped(error.description())};
        }
        return {RemovalOutcome::failed(error.description())};
    } catch (const TrashError& error) {
        // Nothing was moved: the volume has no Trash the item may go to, or
        // the item would carry another file system along.
        if (error.kind() == TrashError::Kind::noUsableTrash || error.kind() == TrashError::Kind::mountPoint ||
            error.kind() == TrashError::Kind::mountBelow) {
            return {RemovalOutcome::skipped(error.description())};
        }
        return {RemovalOutcome::failed(error.description())};
    } catch (const FileMeasurementError& error) {
        if (error.errnoValue() == ENOENT) {
            return {RemovalOutcome::skipped(L("result.skipped.gone"))};
        }
        return {RemovalOutcome::failed(error.description())};
    } catch (...) {
        return {RemovalOutcome::failed(currentErrorText())};
    }
}

RemovalOutcome RemovalRunner::callOutcome(const PlannedRemoval& entry, const CallTarget& target,
                                          const std::shared_ptr<const RemovalCallRunning>& calls) const {
    // 1. One moment for the checks and the record.
    const TimePoint at = now_();
    // 2. An engine call goes only to the engine its row was scanned on, and
    //    a volume's removal only to the volume it was scanned as. An engine
    //    that cannot be reached fails the step with the connection's error,
    //    not with whichever precondition could not be asked.
    if (const auto* docker = target.call.docker()) {
        try {
            if (!calls) {
                throw CommandError::launchFailed(target.call.label(), "no call runner");
            }
            if (!calls->isScannedEngine(*docker)) {
                return RemovalOutcome::skipped(L("docker.error.not_the_scanned_engine"));
            }
            // A volume goes only while the volume of its name is the one
            // scanned: one made again under the name since is another.
            switch (calls->volumeStanding(*docker)) {
            case RemovalCallRunning::VolumeStanding::scanned:
                break;
            case RemovalCallRunning::VolumeStanding::another:
                return RemovalOutcome::skipped(L("docker.error.not_the_scanned_volume"));
            case RemovalCallRunning::VolumeStanding::gone:
                return RemovalOutcome::skipped(L("result.skipped.gone"));
            }
        } catch (...) {
            return RemovalOutcome::failed(currentErrorText());
        }
    }
    // 3. The entry's preconditions, then the call's own. A check of a place
    //    looks at the entry's first path; an entry without one has no place,
    //    and such a check does not hold.
    std::vector<Precondition> preconditions = entry.preconditions;
    preconditions.insert(preconditions.end(), target.preconditions.begin(), target.preconditions.end());
    std::optional<fs::path> location;
    if (!entry.paths.empty()) {
        location = entry.paths.front();
    }
    std::vector<std::string> takenAlong;
    std::optional<PackageStanding> standing;
    if (auto unheld = evaluator(at, calls).firstUnheld(preconditions, location, &takenAlong, &standing)) {
        std::string reason = L("result.skipped.precondition", unheld->statement);
        if (!takenAlong.empty()) {
            std::string names;
            for (const auto& name : takenAlong) {
                names += (names.empty() ? "" : ", ") + validUtf8(name);
            }
            reason += " " + L("result.skipped.package.taken_along", names);
        }
        if (const auto* removable = std::get_if<PreconditionCheck::PackageRemovable>(&unheld->check.value());
            removable && standing) {
            reason += " " + packageStandingText(removable->package, *standing);
        }
        return RemovalOutcome::skipped(std::move(reason));
    }
    // 4. The call.
    RemovalCallEffect effect = RemovalCallEffect::done;
    try {
        if (!calls) {
            throw CommandError::launchFailed(target.call.label(), "no call runner");
        }
        effect = calls->perform(target.call);
    } catch (...) {
        return RemovalOutcome::failed(currentErrorText());
    }
    // 5-6. Its record. An image the engine only untagged (child images are
    //      built on it) freed nothing. Only the step that was to remove the
    //      image itself (the row's recorded one) says so: a step that removes
    //      one of several names leaves the image to the next by design. A
    //      prune counts what the engine says it reclaimed, never more than
    //      was promised; one that found nothing to remove did nothing.
    if (effect.kind == RemovalCallEffect::Kind::nothingReclaimed) {
        return RemovalOutcome::skipped(L("result.skipped.nothing_reclaimed"));
    }
    const bool untaggedOnly = effect.kind == RemovalCallEffect::Kind::untaggedOnly && target.isRecorded;
    std::int64_t bytes = untaggedOnly ? 0 : target.estimatedBytes.value_or(0);
    if (effect.kind == RemovalCallEffect::Kind::reclaimed) {
        bytes = target.estimatedBytes ? std::min(effect.reclaimedBytes, *target.estimatedBytes) : effect.reclaimedBytes;
    }
    std::optional<std::string> untagged;
    if (untaggedOnly) {
        untagged = L("result.call.untagged", removedName(target));
    }
    RemovalRecord record(target.title, bytes, bytes, 0, 0, entry.evidence, std::string(RemovalRecord::callMethod),
                         std::nullopt, at);
    record.removes = removes(entry);
    if (!target.isRecorded) {
        return RemovalOutcome::removed(std::move(record), std::nullopt, std::move(untagged));
    }
    try {
        log_->append(record);
    } catch (...) {
        std::string description = currentErrorText();
        CleanerLog::removal().error("removal record not written for %{private}s: %{private}s",
                                    {record.path, description});
        return RemovalOutcome::removed(std::move(record), std::move(description), std::move(untagged));
    }
    return RemovalOutcome::removed(std::move(record), std::nullopt, std::move(untagged));
}

RemovalRunResult RemovalRunner::run(const RemovalPlan& plan, const ProgressHandler& reporting) const {
    // An entry whose every path goes with another entry's takes no step of
    // its own: the other entry removes what it would have.
    std::vector<PlannedRemoval> entries = plan.executable();
    std::erase_if(entries, [](const PlannedRemoval& entry) { return entry.isCovered(); });

    // Every step of the plan, entries in the order their checks need, then
    // in the order they run.
    std::vector<Step> steps;
    std::vector<std::optional<int>> ranks;
    for (std::size_t e : RemovalEntryOrder::order(entries)) {
        const auto& entry = entries[e];
        if (!entry.calls.empty()) {
            for (std::size_t c = 0; c < entry.calls.size(); ++c) {
                steps.push_back(Step{e, true, c});
                ranks.push_back(ContainerCallOrder::rank(entry.calls[c].call));
            }
        } else {
            for (std::size_t p = 0; p < entry.paths.size(); ++p) {
                steps.push_back(Step{e, false, p});
                ranks.push_back(std::nullopt);
            }
        }
    }
    const std::vector<std::size_t> order = ContainerCallOrder::order(ranks);
    const std::int64_t total = plan.pathCount();

    std::vector<RemovalItemResult> items;
    items.reserve(entries.size());
    for (const auto& entry : entries) {
        items.push_back(RemovalItemResult{entry.itemID, entry.title, entry.action, {}});
    }

    // A progress handler that throws does not stop the run.
    auto report = [&](const RemovalProgress& progress) {
        if (!reporting) {
            return;
        }
        try {
            reporting(progress);
        } catch (...) {
            CleanerLog::removal().error("removal progress handler failed: %{public}s", {currentErrorText()});
        }
    };

    // The paths each entry has removed so far, standardized.
    std::vector<std::vector<std::string>> removedPaths(entries.size());
    // Whether each entry's last call went through.
    std::vector<bool> lastCallRemoved(entries.size(), true);

    // One container engine for the whole run, found at its first engine call.
    std::shared_ptr<const RemovalCallRunning> calls;
    if (calls_) {
        try {
            calls = calls_->forRun();
        } catch (...) {
            CleanerLog::removal().error("removal call runner not prepared: %{public}s", {currentErrorText()});
        }
    }

    auto perform = [&] {
        std::int64_t completed = 0;
        for (std::size_t position : order) {
            const Step& step = steps[position];
            const PlannedRemoval& entry = entries[step.entry];
            RemovalAttempt attempt = RemovalAttempt::forSubject({}, RemovalOutcome::skipped({}));
            if (step.isCall) {
                const CallTarget& target = entry.calls[step.index];
                const auto* docker = target.call.docker();
                std::string subject = docker != nullptr ? docker->label : target.call.command()->label();
                report(RemovalProgress{subject, completed, total});
                RemovalOutcome outcome = RemovalOutcome::failed({});
                if (target.needsPreviousStep && step.index > 0 && !lastCallRemoved[step.entry]) {
                    outcome = RemovalOutcome::skipped(L("result.skipped.previous_step"));
                } else {
                    try {
                        outcome = callOutcome(entry, target, calls);
                    } catch (...) {
                        outcome = RemovalOutcome::failed(currentErrorText());
                    }
                }
                lastCallRemoved[step.entry] = outcome.get<RemovalOutcome::Removed>() != nullptr;
                attempt = RemovalAttempt::forSubject(std::move(subject), std::move(outcome));
            } else {
                const fs::path& path = entry.paths[step.index];
                report(RemovalProgress{path.native(), completed, total});
                std::vector<RemovalOutcome> outcomes;
                try {
                    outcomes = pathOutcomes(entry, path, removedPaths[step.entry], calls);
                } catch (...) {
                    outcomes = {RemovalOutcome::failed(currentErrorText())};
                }
                if (outcomes.front().get<RemovalOutcome::Removed>() != nullptr) {
                    removedPaths[step.entry].push_back(PathText::standardized(path));
                }
                // A path deleted in part ends as two attempts: what was
                // removed, and what was left.
                for (std::size_t i = 0; i + 1 < outcomes.size(); ++i) {
                    items[step.entry].attempts.push_back(RemovalAttempt::forPath(path, std::move(outcomes[i])));
                }
                attempt = RemovalAttempt::forPath(path, std::move(outcomes.back()));
            }
            items[step.entry].attempts.push_back(std::move(attempt));
            ++completed;
        }
    };

    // One run at a time: a run started while another holds the lock waits
    // for it, and says so.
    std::optional<AdvisoryFileLock> runLock;
    if (log_) {
        const fs::path lockFile = log_->directory() / runLockFileName;
        try {
            std::error_code folderError;
            fs::create_directories(log_->directory(), folderError);
            runLock.emplace(lockFile, AdvisoryFileLock::Waiting::dontWait);
            if (!runLock->isHeld()) {
                report(RemovalProgress{L("progress.removal.waiting"), 0, total, true});
                runLock.reset();
                runLock.emplace(lockFile);
            }
        } catch (const std::exception&) {
            // The log's folder is unusable: the run goes on, and its records
            // will say that they could not be written.
            CleanerLog::removal().error("removal run lock not taken at %{private}s: %{public}s",
                                        {lockFile.native(), currentErrorText()});
            runLock.reset();
        }
    }

    RemovalRunResult result;
    result.gains = VolumeCapacity::measureGains(volumeTargets(plan), volumes_, perform);
    result.items = std::move(items);
    result.finishedAt = now_();
    return result;
}

} // namespace duruzivoza

#include "Store/DiskMap/DiskMapTrashMove.h"

#include "Model/EvidenceLevel.h"
#include "Model/RemovalMethod.h"
#include "Platform/AdvisoryFileLock.h"
#include "Removal/RemovalError.h"
#include "Removal/RemovalRunner.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"

#include <chrono>
#include <exception>
#include <system_error>

namespace deruzev {

namespace fs = std::filesystem;
using duruzivoza::RemovalOutcome;

DiskMapTrashMove::Outcome DiskMapTrashMove::move(const duruzivoza::DiskMapNode& node) const {
    Outcome outcome;
    if (!node.hasURL() || !parts_.log) {
        outcome.reason = duruzivoza::RemovalError::unsupportedMethod(duruzivoza::RemovalMethod::trash()).description();
        return outcome;
    }
    const fs::path url = *node.url();
    // Only the entry the walk measured is moved: a node the walk could not
    // identify is treated as changed.
    const auto identity = node.scanIdentity();
    if (!identity) {
        outcome.reason = duruzivoza::RemovalError::changed(url).description();
        return outcome;
    }

    // One removal at a time: a cleanup run and this move wait for each other.
    std::optional<duruzivoza::AdvisoryFileLock> runLock;
    const fs::path lockFile = parts_.log->directory() / duruzivoza::RemovalRunner::runLockFileName;
    try {
        std::error_code folderError;
        fs::create_directories(parts_.log->directory(), folderError);
        runLock.emplace(lockFile);
    } catch (const std::exception&) {
        // The log's folder is unusable: the move goes on, and its record
        // will say that it could not be written.
        duruzivoza::CleanerLog::removal().error("removal run lock not taken at %{private}s: %{public}s",
                                                {lockFile.native(), duruzivoza::describe(std::current_exception())});
    }

    try {
        auto removed = parts_.remover.remove(url, identity, duruzivoza::RemovalMethod::trash(),
                                             duruzivoza::EvidenceLevel::certain, *parts_.log, parts_.trashRoute);
        outcome.kind = Outcome::Kind::trashed;
        if (removed.logFailure()) {
            outcome.logFailure = removed.notLoggedDescription();
        }
        duruzivoza::RemovalItemResult item;
        item.itemID = node.id();
        item.title = node.name();
        item.action = duruzivoza::PlannedAction::trash();
        item.attempts.push_back(duruzivoza::RemovalAttempt::forPath(url, std::move(removed)));
        outcome.result.items.push_back(std::move(item));
        outcome.result.finishedAt = std::chrono::system_clock::now();
    } catch (...) {
        outcome.kind = Outcome::Kind::refused;
        outcome.reason = duruzivoza::describe(std::current_exception());
    }
    return outcome;
}

} // namespace deruzev

#include "Removal/Remover.h"

#include "Measurement/FileMeasurement.h"
#include "Removal/DeletionError.h"
#include "Removal/RemovalError.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"

#include <algorithm>
#include <exception>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

bool isPathMethod(const RemovalMethod& method) {
    return method.kind() == RemovalMethod::Kind::permanent || method.kind() == RemovalMethod::Kind::finderTrash ||
           method.kind() == RemovalMethod::Kind::trash;
}

} // namespace

RemoverParts::RemoverParts()
    : facts([](const fs::path& path) { return FileMeasurement::facts(path); }),
      measure([](const fs::path& path) { return RemovalMeasurement::of(path); }),
      now([] { return std::chrono::system_clock::now(); }) {}

RemovalMeasurement Remover::freedPart(const RemovalMeasurement& before, const fs::path& entry) const {
    // What is left at the path, measured as the whole was.
    std::optional<RemovalMeasurement> remaining;
    try {
        remaining = parts_.measure(entry);
    } catch (...) {
        CleanerLog::removal().error("what was left of %{private}s could not be measured", {entry.native()});
    }
    if (!remaining) {
        // Nothing known about what went: nothing is claimed, and the
        // figures are a lower bound.
        return RemovalMeasurement{0, 0, std::max<std::int64_t>(before.unreadableFiles, 1),
                                  before.cloneStatusUnknownFiles};
    }
    // A measurement that could not read everything, before or after, makes
    // the figures a lower bound.
    return RemovalMeasurement{std::max<std::int64_t>(before.logicalBytes - remaining->logicalBytes, 0),
                              std::max<std::int64_t>(before.allocatedBytes - remaining->allocatedBytes, 0),
                              std::max(before.unreadableFiles, remaining->unreadableFiles),
                              std::max(before.cloneStatusUnknownFiles, remaining->cloneStatusUnknownFiles)};
}

RemovalRecord Remover::remove(const fs::path& url, const RemovalMethod& method, EvidenceLevel evidence,
                              RemovalLog& log, const FinderTrash& finder) const {
    // 0. Whatever a plan says: never the root, the home folder, a folder
    //    holding it or a system folder.
    if (auto refusal = parts_.guard.refusal(url)) {
        CleanerLog::removal().error("refused to remove %{private}s", {url.native()});
        throw RemovalError::refused(std::move(*refusal));
    }

    // The entry itself: a trailing slash would make every status call
    // follow a link, so the link's target would be examined and measured
    // while only the link goes. The record keeps the path as it was given.
    const fs::path entry = RemovalGuard::plainPath(url).value_or(url);

    // 1. The path must still be there (examined as itself).
    const FileFacts examined = parts_.facts(entry);

    // 2. What the removal frees, measured whole beforehand.
    const RemovalMeasurement measured = parts_.measure(entry);

    // 3. A measurement that could not read everything is a lower bound.
    if (measured.unreadableFiles >= 1) {
        CleanerLog::removal().error("measured %ld unreadable entries under %{private}s; recorded size is a lower bound",
                                    {measured.unreadableFiles, url.native()});
    }

    // 4. The removal itself, of the entry examined above. The measurement
    //    can take long: the guard and the entry's identity are checked again
    //    right before acting, so a folder above the path that became a link
    //    meanwhile cannot lead the removal somewhere else.
    if (isPathMethod(method)) {
        if (auto refusal = parts_.guard.refusal(url)) {
            CleanerLog::removal().error("refused to remove %{private}s", {url.native()});
            throw RemovalError::refused(std::move(*refusal));
        }
        const FileFacts now = parts_.facts(entry);
        if (now.device != examined.device || now.inode != examined.inode ||
            now.isDirectory != examined.isDirectory || now.isSymbolicLink != examined.isSymbolicLink) {
            CleanerLog::removal().error("%{private}s changed while it was measured; left alone", {url.native()});
            throw RemovalError::changed(url);
        }
    }
    std::optional<fs::path> trashedURL;
    std::string recordedMethod;
    // What the record states as freed: the whole measurement, or for a
    // deletion that had to leave part of the tree, only what went.
    RemovalMeasurement freed = measured;
    // Set when a deletion removed part of the tree and left the rest.
    std::optional<DeletionError> partial;
    switch (method.kind()) {
    case RemovalMethod::Kind::permanent: {
        DeletionReport report = parts_.deletePermanently(entry);
        if (!report.removed) {
            CleanerLog::removal().error("deletion of %{private}s left %ld entries in place",
                                        {url.native(), report.leftCount});
            // The report names the entry as the deletion saw it (no trailing
            // slash), so the error does too.
            DeletionError error(entry, std::move(report));
            if (error.leftWhole()) {
                throw error;
            }
            freed = freedPart(measured, entry);
            partial = std::move(error);
        }
        recordedMethod = RemovalRecord::permanentMethod;
        break;
    }
    case RemovalMethod::Kind::finderTrash:
        trashedURL = finder.move(entry);
        break;
    case RemovalMethod::Kind::trash:
        trashedURL = parts_.moveToTrash(entry);
        break;
    default:
        throw RemovalError::unsupportedMethod(method);
    }
    if (method.kind() != RemovalMethod::Kind::permanent) {
        recordedMethod = trashedURL ? RemovalRecord::trashMethod : RemovalRecord::trashLocationUnknownMethod;
    }

    // 5. The record, stamped after the removal.
    RemovalRecord record(url.native(), freed.logicalBytes, freed.allocatedBytes, freed.unreadableFiles,
                         freed.cloneStatusUnknownFiles, evidence, recordedMethod, trashedURL, parts_.now());

    // 6. Into the log; a failed append does not bring the path back.
    try {
        log.append(record);
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        std::string description;
        try {
            throw;
        } catch (const EngineError& error) {
            description = error.description();
        } catch (const std::exception& error) {
            description = error.what();
        } catch (...) {
            description = "unknown error";
        }
        CleanerLog::removal().error("removal record not written for %{private}s: %{private}s",
                                    {record.path, description});
        if (partial) {
            throw RemovalError::partiallyRemoved(std::move(record), partial->description(), std::move(description),
                                                 std::move(failure));
        }
        throw RemovalError::recordNotWritten(std::move(record), std::move(description), std::move(failure));
    }
    if (partial) {
        throw RemovalError::partiallyRemoved(std::move(record), partial->description());
    }
    return record;
}

} // namespace duruzivoza

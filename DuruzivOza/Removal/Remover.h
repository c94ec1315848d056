#pragma once

#include "Measurement/FileFacts.h"
#include "Model/EvidenceLevel.h"
#include "Model/RemovalMethod.h"
#include "Removal/FinderTrash.h"
#include "Removal/PermanentDeletion.h"
#include "Removal/RemovalGuard.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalMeasurement.h"
#include "Removal/RemovalRecord.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace duruzivoza {

// The parts the remover works with. The readers and the clock default to the
// live ones; the two that act (the Trash and the deletion) have no default
// here: Live::removerParts() supplies the real ones, tests their own.
struct RemoverParts {
    using TimePoint = std::chrono::system_clock::time_point;

    // Paths that are never removed.
    RemovalGuard guard{};
    // The entry's own facts (never following a link); throws
    // FileMeasurementError when it cannot be examined.
    std::function<FileFacts(const std::filesystem::path&)> facts;
    // The measurement taken before the removal.
    std::function<RemovalMeasurement(const std::filesystem::path&)> measure;
    // Moves to the desktop Trash and answers the new place, if known; throws
    // TrashError.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> moveToTrash;
    // Deletes for good.
    std::function<DeletionReport(const std::filesystem::path&)> deletePermanently;
    std::function<TimePoint()> now;

    // The live readers and clock; no Trash, no deletion.
    RemoverParts();
};

// Takes one path out of the user's way (to the Trash, through Finder, or for
// good), measures beforehand what that frees, and writes one record of it to
// the removal log. Holds no state between calls; may be used from several
// threads at once (the log serializes its appends).
class Remover {
public:
    explicit Remover(RemoverParts parts = {}) : parts_(std::move(parts)) {}

    // Removes `url` with `method` (trash, permanent or finderTrash) and
    // answers the record appended to `log`. In this order:
    // - a path that is never removed (RemovalGuard) throws RemovalError
    //   refused; nothing is examined;
    // - a path that cannot be examined throws the FileMeasurementError;
    // - the path is measured whole (a lower bound, logged, when entries were
    //   unreadable);
    // - any other method throws RemovalError unsupportedMethod;
    // - right before acting, the guard is asked again and the entry examined
    //   again: one that no longer is the entry measured (it, or a folder
    //   above it, was replaced meanwhile) throws RemovalError changed, and
    //   nothing is touched;
    // - the removal's own error is thrown unchanged (TrashError,
    //   FinderTrashError, CommandError, DeletionError when a deletion left
    //   the path whole);
    // - a deletion that removed part of the tree and had to leave the rest
    //   still appends its record, with what remains at the path measured
    //   again and taken off the figures, then throws RemovalError
    //   partiallyRemoved carrying the record, what was left and, when the
    //   append failed, why;
    // - a record that cannot be appended throws RemovalError
    //   recordNotWritten carrying the record: the path is removed all the
    //   same.
    RemovalRecord remove(const std::filesystem::path& url, const RemovalMethod& method, EvidenceLevel evidence,
                         RemovalLog& log, const FinderTrash& finder) const;

    const RemoverParts& parts() const { return parts_; }

private:
    // The figures of `before` less what is still at `entry`, never below 0.
    RemovalMeasurement freedPart(const RemovalMeasurement& before, const std::filesystem::path& entry) const;

    RemoverParts parts_;
};

} // namespace duruzivoza

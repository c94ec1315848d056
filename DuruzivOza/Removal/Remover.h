#pragma once

#include "Measurement/FileFacts.h"
#include "Model/EvidenceLevel.h"
#include "Model/RemovalMethod.h"
#include "Model/ScanIdentity.h"
#include "Removal/PermanentDeletion.h"
#include "Removal/RemovalGuard.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalMeasurement.h"
#include "Removal/RemovalOutcome.h"
#include "Removal/RemovalReaders.h"
#include "Removal/RemovalRecord.h"
#include "Removal/TrashRoute.h"
#include "Removal/VerifiedEntry.h"
#include "Support/Clock.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace duruzivoza {

// The parts the remover works with. The facts reader, the clock, the
// measurement and the two that act (the Trash and the deletion) have no
// default here: Live::removerParts() supplies the real ones, tests their own.
struct RemoverParts {
    using TimePoint = std::chrono::system_clock::time_point;

    // Paths that are never removed.
    RemovalGuard guard{};
    // Required.
    RemovalReaders::Facts facts;
    // No default: the gate it measures behind is of the home removed from
    // (RemovalReaders::measuring).
    RemovalReaders::Measure measure;
    // The calls the entry's parent folder is opened and examined with (and
    // a path without an identity from the scan is identified with).
    std::shared_ptr<const FileSystemCalls> calls;
    // Moves a verified entry to the desktop Trash and answers the new place,
    // if known; throws TrashError.
    std::function<std::optional<std::filesystem::path>(const VerifiedEntry&)> moveToTrash;
    // Deletes a verified entry for good.
    std::function<DeletionReport(const VerifiedEntry&)> deletePermanently;
    // Called with the path after the entry has been verified, right before
    // the act (tests change the tree here).
    std::function<void(const std::filesystem::path&)> beforeAct;
    // Required: stamps the record.
    Clock now;

    // The file calls; no facts reader, clock, measurement, Trash or deletion.
    RemoverParts();
};

// Takes one path out of the user's way (to the Trash, through Finder, or for
// good), measures beforehand what that frees, and writes one record of it to
// the removal log. Holds no state between calls; may be used from several
// threads at once (the log serializes its appends).
class Remover {
public:
    explicit Remover(RemoverParts parts = {}) : parts_(std::move(parts)) {}

    // Removes `url` with `method` (trash, permanent, or finderTrash through
    // `trashRoute`) and
    // answers a removed outcome with the record appended to `log`. `identity` is the entry the scan
    // saw at the path; without one, the entry found now stands for it. In
    // this order:
    // - a path that is never removed (RemovalGuard, with the log's own folder
    //   among the application's data) throws RemovalError refused; nothing is
    //   examined;
    // - a path that cannot be examined throws the FileMeasurementError;
    // - an entry that is not the one identified throws RemovalError changed;
    // - the entry is measured whole through its verified parent folder (not
    //   through the path text), never entering another mount (a lower bound,
    //   logged, when entries were unreadable);
    // - any other method throws RemovalError unsupportedMethod;
    // - right before acting, the guard is asked again, the identity's parent
    //   folder is opened without following any link and the entry examined
    //   in it: a parent that no longer resolves to a folder without links,
    //   or an entry that is no longer the one identified, throws RemovalError
    //   changed, and nothing is touched; a mount point, and a place outside
    //   the home for a path inside it (RemovalGuard::placeRefusal), throw
    //   RemovalError refused; a folder with a mount below it is not moved to the Trash
    //   (TrashError mountBelow);
    // - the act is made relative to that open folder only;
    // - the removal's own error is thrown unchanged (TrashError,
    //   the route's own errors, CommandError, DeletionError when a deletion left
    //   the path whole);
    // - a deletion that removed part of the tree and had to leave the rest
    //   still appends its record, with what remains of the entry measured
    //   again through its parent folder and taken off the figures (never more
    //   than the deletion itself unlinked), and answers it with what was left
    //   (the outcome's `left`);
    // - a record that cannot be appended does not bring the path back: the
    //   outcome says why (`logFailure`, `logError`).
    //
    // With `sameContentAs` (the scan's identity of the copy a duplicate
    // leaves in its place), right before acting both files are reached
    // through their verified parent folders and read: unless both are still
    // the regular files identified and hold the same bytes, RemovalError
    // contentChanged is thrown and nothing is touched.
    //
    // `removes` goes into the record as what it removed beyond its place
    // (RemovalRecord::removes).
    RemovalOutcome remove(const std::filesystem::path& url, const std::optional<ScanIdentity>& identity,
                          const RemovalMethod& method, EvidenceLevel evidence, RemovalLog& log,
                          const TrashRoute& trashRoute, const std::optional<ScanIdentity>& sameContentAs = std::nullopt,
                          std::string_view removes = {}) const;
    // The same for a path whose entry as found now stands for its identity.
    RemovalOutcome remove(const std::filesystem::path& url, const RemovalMethod& method, EvidenceLevel evidence,
                          RemovalLog& log, const TrashRoute& trashRoute) const {
        return remove(url, std::nullopt, method, evidence, log, trashRoute);
    }

    const RemoverParts& parts() const { return parts_; }

private:
    // Opens the identity's parent and checks the entry in it; throws
    // RemovalError changed or the FileMeasurementError of a failure.
    void verify(const ScanIdentity& identity, const std::filesystem::path& url, VerifiedEntry& verified) const;

    // Throws RemovalError contentChanged unless the verified entry and the
    // kept copy are both still the regular files identified and hold the
    // same bytes.
    void checkSameContent(const VerifiedEntry& entry, const ScanIdentity& kept, const std::filesystem::path& url) const;

    // The figures of `before` less what is still at the verified entry
    // (measured through its parent folder), never below 0 and never above
    // what the deletion itself removed.
    RemovalMeasurement freedPart(const RemovalMeasurement& before, const VerifiedEntry& entry,
                                 const DeletionReport& report) const;

    RemoverParts parts_;
};

} // namespace duruzivoza

#include "Removal/Remover.h"

#include "Measurement/FileMeasurementError.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Platform/PlainPath.h"
#include "Removal/DeletionError.h"
#include "Removal/RemovalError.h"
#include "Removal/TrashError.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/ValidUtf8.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

bool isPathMethod(const RemovalMethod& method) {
    return method.kind() == RemovalMethod::Kind::permanent || method.kind() == RemovalMethod::Kind::finderTrash ||
           method.kind() == RemovalMethod::Kind::trash;
}

// The verified entry opened for reading (never through a link, never
// blocking), when it is still the regular file that was verified; a closed
// descriptor otherwise.
ScopedDescriptor openVerifiedFile(const FileSystemCalls& calls, const VerifiedEntry& entry) {
    ScopedDescriptor file(
        calls, calls.openAt(entry.parent.get(), entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    EntryStatus status;
    if (file.isOpen() &&
        (calls.statAt(file.get(), "", status) != 0 || !S_ISREG(status.mode) || !status.sameObject(entry.status))) {
        file.reset();
    }
    return file;
}

// Fills the buffer unless the file ends first; answers the bytes read, or
// minus the errno.
std::int64_t readFully(const FileSystemCalls& calls, int descriptor, std::vector<char>& buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        std::int64_t read = calls.readSome(descriptor, buffer.data() + filled, buffer.size() - filled);
        if (read < 0) {
            return read;
        }
        if (read == 0) {
            break;
        }
        filled += static_cast<std::size_t>(read);
    }
    return static_cast<std::int64_t>(filled);
}

// Whether two open files hold the same bytes, read to their ends.
bool sameBytes(const FileSystemCalls& calls, int first, int second) {
    constexpr std::size_t chunk = 1 << 16;
    std::vector<char> a(chunk);
    std::vector<char> b(chunk);
    while (true) {
        std::int64_t readA = readFully(calls, first, a);
        std::int64_t readB = readFully(calls, second, b);
        if (readA < 0 || readB < 0 || readA != readB) {
            return false;
        }
        if (readA == 0) {
            return true;
        }
        if (std::memcmp(a.data(), b.data(), static_cast<std::size_t>(readA)) != 0) {
            return false;
        }
    }
}

// What the entry at `entry` is now, as the calls see it, with its parent
// folder's links resolved.
ScanIdentity identityNow(const FileSystemCalls& calls, const fs::path& entry) {
    EntryStatus status;
    if (int result = calls.statAt(AT_FDCWD, entry.c_str(), status); result != 0) {
        throw FileMeasurementError::statFailed(entry.native(), -result);
    }
    std::error_code error;
    fs::path parent = fs::canonical(entry.parent_path(), error);
    if (error) {
        throw FileMeasurementError::statFailed(entry.native(), error.value());
    }
    return ScanIdentityProbe::identityOf(entry, parent, status);
}

// A place with every link above it resolved now; absent when its folder
// cannot be resolved.
std::optional<fs::path> realPlace(const fs::path& path) {
    const auto plain = PlainPath::of(path, PlainPath::Root::refused);
    if (!plain) {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path parent = fs::canonical(plain->parent_path(), error);
    if (error) {
        return std::nullopt;
    }
    return parent / plain->filename();
}

} // namespace

RemoverParts::RemoverParts() : calls(FileSystemCalls::shared()) {}

void Remover::verify(const ScanIdentity& identity, const fs::path& url, VerifiedEntry& verified) const {
    if (int result = VerifiedEntry::open(*parts_.calls, identity, verified); result != 0) {
        if (result == VerifiedEntry::changed) {
            CleanerLog::removal().error("%{private}s is not the entry the scan saw; left alone", {url.native()});
            throw RemovalError::changed(url);
        }
        throw FileMeasurementError::statFailed(identity.path.native(), -result);
    }
}

void Remover::checkSameContent(const VerifiedEntry& entry, const ScanIdentity& kept, const fs::path& url) const {
    const FileSystemCalls& calls = *parts_.calls;
    // The kept copy is reached as the entry was: through its own parent
    // folder opened without following any link, and checked against what
    // the scan saw there.
    VerifiedEntry copy(calls);
    bool same = false;
    if (VerifiedEntry::open(calls, kept, copy) == 0) {
        ScopedDescriptor file = openVerifiedFile(calls, entry);
        ScopedDescriptor keptFile = openVerifiedFile(calls, copy);
        same = file.isOpen() && keptFile.isOpen() && sameBytes(calls, file.get(), keptFile.get());
    }
    if (!same) {
        CleanerLog::removal().error("%{private}s no longer holds what the kept copy %{private}s holds; left alone",
                                    {url.native(), kept.path.native()});
        throw RemovalError::contentChanged(url);
    }
}

RemovalMeasurement Remover::freedPart(const RemovalMeasurement& before, const VerifiedEntry& entry,
                                      const DeletionReport& report) const {
    // What is left of the entry, measured as the whole was: through the
    // parent folder the deletion acted in, never through the path text.
    std::optional<RemovalMeasurement> remaining;
    try {
        remaining = parts_.measure(RemovalMeasurement::placeOf(entry));
    } catch (...) {
        CleanerLog::removal().error("what was left of %{private}s could not be measured", {entry.path.native()});
    }
    if (!remaining) {
        // Nothing known about what went: nothing is claimed, and the
        // figures are a lower bound.
        return RemovalMeasurement{0, 0, std::max<std::int64_t>(before.unreadableFiles, 1),
                                  before.cloneStatusUnknownFiles};
    }
    // A measurement that could not read everything, before or after, makes
    // the figures a lower bound. What vanished meanwhile without this
    // deletion (another program removed it) is not claimed: never more than
    // the deletion itself removed.
    return RemovalMeasurement{
        std::clamp<std::int64_t>(before.logicalBytes - remaining->logicalBytes, 0, report.removedLogicalBytes),
        std::clamp<std::int64_t>(before.allocatedBytes - remaining->allocatedBytes, 0, report.removedAllocatedBytes),
        std::max(before.unreadableFiles, remaining->unreadableFiles),
        std::max(before.cloneStatusUnknownFiles, remaining->cloneStatusUnknownFiles)};
}

RemovalOutcome Remover::remove(const fs::path& url, const std::optional<ScanIdentity>& identity,
                               const RemovalMethod& method, EvidenceLevel evidence, RemovalLog& log,
                               const TrashRoute& trashRoute, const std::optional<ScanIdentity>& sameContentAs,
                               std::string_view removes) const {
    if (!parts_.facts || !parts_.now) {
        throw std::invalid_argument("the remover needs its facts reader and its clock");
    }
    // The removal log's own folder is never removed, like the application's
    // other data.
    const std::vector<fs::path> logFolder{log.directory()};
    auto refuse = [&] {
        if (auto refusal = parts_.guard.refusal(url, logFolder)) {
            CleanerLog::removal().error("refused to remove %{private}s", {url.native()});
            throw RemovalError::refused(std::move(*refusal));
        }
    };
    // 0. Whatever a plan says: never the root, the home folder, a folder
    //    holding it, a system folder or the application's own data.
    refuse();

    // The entry itself: a trailing slash would make every status call
    // follow a link, so the link's target would be examined and measured
    // while only the link goes. The record keeps the path as it was given.
    const fs::path entry = RemovalGuard::plainPath(url).value_or(url);
    // The place acted on, as the scan resolved it, is held to the same
    // rules, and lies in the home when the plan names it there.
    auto refusePlace = [&](const VerifiedEntry& place) {
        if (auto refusal = parts_.guard.placeRefusal(entry, place.canonicalPath, logFolder)) {
            CleanerLog::removal().error("refused to remove %{private}s", {url.native()});
            refusal->path = url;
            throw RemovalError::refused(std::move(*refusal));
        }
    };

    // 1. The path must still be there (examined as itself), and be the entry
    //    the scan saw.
    parts_.facts(entry);
    std::optional<ScanIdentity> expected;
    VerifiedEntry before(*parts_.calls);
    if (isPathMethod(method)) {
        expected = identity ? *identity : identityNow(*parts_.calls, entry);
        expected->path = entry;
        verify(*expected, url, before);
        refusePlace(before);
        if (before.isMountPoint()) {
            CleanerLog::removal().error("refused to remove mount point %{private}s", {url.native()});
            throw RemovalError::refused(RemovalRefusal{url, RemovalRefusal::Reason::mountPoint});
        }
    }

    // 2. What the removal frees, measured whole beforehand: the entry just
    //    checked, reached through its open parent folder, so a link on the
    //    way that leads elsewhere now cannot put another entry's size in
    //    the record.
    const RemovalMeasurement measured =
        parts_.measure(isPathMethod(method) ? RemovalMeasurement::placeOf(before) : entry);

    // 3. A measurement that could not read everything is a lower bound.
    if (measured.unreadableFiles >= 1) {
        CleanerLog::removal().error("measured %ld unreadable entries under %{private}s; recorded size is a lower bound",
                                    {measured.unreadableFiles, url.native()});
    }
    if (!isPathMethod(method)) {
        throw RemovalError::unsupportedMethod(method);
    }

    // 4. The removal itself. The measurement can take long: the guard is
    //    asked again, and the entry is reached afresh through its parent
    //    folder opened without following any link and checked against the
    //    identity. From here on nothing is resolved by path: the act is made
    //    relative to that open folder, so a folder above the path that
    //    became a link meanwhile cannot lead it anywhere else.
    refuse();
    VerifiedEntry verified(*parts_.calls);
    verify(*expected, url, verified);
    refusePlace(verified);
    // Another file system is never removed with the entry: by mount ids
    // (a bind mount shares its device number) and by the mount table.
    const auto mounts = verified.mountsInTable(*parts_.calls);
    if (verified.isMountPoint() || (mounts && mounts->atEntry)) {
        CleanerLog::removal().error("refused to remove mount point %{private}s", {url.native()});
        throw RemovalError::refused(RemovalRefusal{url, RemovalRefusal::Reason::mountPoint});
    }
    if (method.kind() != RemovalMethod::Kind::permanent && verified.status.isDirectory()) {
        if (!mounts) {
            throw TrashError(TrashError::Kind::moveFailed, url, EIO);
        }
        if (mounts->below) {
            CleanerLog::removal().error("%{private}s has a mount below it; not moved to the trash", {url.native()});
            throw TrashError(TrashError::Kind::mountBelow, url);
        }
    }
    // A duplicate goes only while the copy kept in its place holds the same
    // bytes, read now through both verified folders.
    if (sameContentAs) {
        checkSameContent(verified, *sameContentAs, url);
    }
    if (parts_.beforeAct) {
        parts_.beforeAct(entry);
    }

    std::optional<fs::path> trashedURL;
    std::string recordedMethod;
    // What the record states as freed: the measurement; for a permanent
    // deletion never more than what it unlinked, and for one that had to
    // leave part of the tree only what went.
    RemovalMeasurement freed = measured;
    // What a deletion that removed part of the tree left, and why.
    std::optional<std::string> left;
    switch (method.kind()) {
    case RemovalMethod::Kind::permanent: {
        DeletionReport report = parts_.deletePermanently(verified);
        if (!report.removed) {
            CleanerLog::removal().error("deletion of %{private}s left %ld entries in place",
                                        {url.native(), report.leftCount});
            // The report names the entry as the deletion saw it (no trailing
            // slash), so the error does too.
            DeletionError error(entry, std::move(report));
            if (error.leftWhole()) {
                throw error;
            }
            freed = freedPart(measured, verified, report);
            left = error.description();
        } else {
            // A complete deletion claims no more than the files it unlinked:
            // a part moved out of the tree after the measurement went
            // elsewhere, not away.
            freed.logicalBytes = std::min(measured.logicalBytes, report.removedLogicalBytes);
            freed.allocatedBytes = std::min(measured.allocatedBytes, report.removedAllocatedBytes);
        }
        recordedMethod = RemovalRecord::permanentMethod;
        break;
    }
    case RemovalMethod::Kind::finderTrash:
        trashedURL = trashRoute.move(verified);
        break;
    case RemovalMethod::Kind::trash:
        trashedURL = parts_.moveToTrash(verified);
        break;
    default:
        throw RemovalError::unsupportedMethod(method);
    }
    if (method.kind() != RemovalMethod::Kind::permanent) {
        recordedMethod = trashedURL ? RemovalRecord::trashMethod : RemovalRecord::trashLocationUnknownMethod;
    }

    // 5. The record, stamped after the removal.
    // The path as the log writes it (a name that is not UTF-8 is kept with
    // replacement characters), so the record returned is the one logged.
    RemovalRecord record(validUtf8(url.native()), freed.logicalBytes, freed.allocatedBytes, freed.unreadableFiles,
                         freed.cloneStatusUnknownFiles, evidence, recordedMethod, trashedURL, parts_.now());
    record.removes = removes;
    // Where the entry and its Trash copy really lie, when the texts spell
    // them through a link: the totals match an emptying of the Trash to its
    // move by these places.
    if (verified.canonicalPath != entry) {
        record.realPath = validUtf8(verified.canonicalPath.native());
    }
    if (trashedURL) {
        if (auto real = realPlace(*trashedURL); real && *real != PlainPath::of(*trashedURL, PlainPath::Root::refused)) {
            record.trashedRealPath = validUtf8(real->native());
        }
    }

    // 6. Into the log; a failed append does not bring the path back.
    try {
        log.append(record);
    } catch (...) {
        std::exception_ptr failure = std::current_exception();
        std::string description = describe(failure);
        CleanerLog::removal().error("removal record not written for %{private}s: %{private}s",
                                    {record.path, description});
        return RemovalOutcome::removed(std::move(record), std::move(description), std::move(left), std::move(failure));
    }
    return RemovalOutcome::removed(std::move(record), std::nullopt, std::move(left));
}

} // namespace duruzivoza

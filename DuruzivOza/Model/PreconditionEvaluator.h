#pragma once

#include "Model/Precondition.h"
#include "Support/Clock.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// What the package database says, right before a removal, of a Debian
// package the row would remove: whether it may go, or what keeps it.
enum class PackageStanding {
    removable,
    notInstalled,
    held,            // the want part of its status is "hold"
    essential,       // "Essential: yes"
    markedProtected, // "Protected: yes"
    required,        // "Priority: required"
    important,       // "Priority: important"
};

// The readings the removal-time test needs, each injected. The file readings
// default to the live ones; the process-table and container-engine readings
// are wired by the removal engine. A reading that is not wired, that answers
// absent or that throws cannot be evaluated, and the check then does not
// hold: removal fails closed.
struct PreconditionReaders {
    using Date = PreconditionCheck::Date;

    // Content-modification date of the entry; absent when it cannot be read.
    std::function<std::optional<Date>(const std::filesystem::path&)> modificationDate =
        &PreconditionCheck::modificationDate;
    // Allocated bytes of the one entry; absent when they cannot be read.
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> allocatedBytes =
        &PreconditionCheck::allocatedBytes;
    // How many running programs have their executable at or under the folder;
    // absent when the process table cannot be read.
    std::function<std::optional<std::size_t>(const std::filesystem::path&)> runningProgramsUnder;
    // Whether a running process's executable path starts with the bundle path
    // followed by "/"; absent when the process table cannot be read.
    std::function<std::optional<bool>(const std::string& bundlePath)> applicationRunning;
    // Whether any container, in any state, mounts the named volume. Throws
    // (an EngineError, whose description is logged) when the engine cannot be
    // asked or answers with an error.
    std::function<bool(const std::string& volumeName)> dockerVolumeAttached;
    // The activity of a project folder as activityNotAfter compares it; absent
    // when it cannot be read. Wired by the removal engine.
    std::function<std::optional<Date>(const std::filesystem::path&)> projectActivity;
    // What untouchedFor compares: the newest modification date of the entry
    // and everything below it, read until a date later than the second
    // argument turns up; absent when it cannot be known. Wired by the removal
    // engine; without it untouchedFor reads the entry's own date.
    std::function<std::optional<Date>(const std::filesystem::path&, Date recentAfter)> newestModificationDate{};
    // Empty: no age can be told, and untouchedFor does not hold.
    Clock now{};
    // Whether any container, in any state, is made from the image (an id).
    // Throws, as dockerVolumeAttached does, when it cannot be answered.
    std::function<bool(const std::string& image)> dockerImageUsed{};
    // The repository tags that name the image (an id) now, empty for an
    // image without a name; absent when the image is gone. Throws when it
    // cannot be answered.
    std::function<std::optional<std::vector<std::string>>(const std::string& image)> dockerImageReferences{};
    // The packages removing a Debian package would remove now, by the
    // package manager's simulation; absent when that cannot be told.
    std::function<std::optional<std::vector<std::string>>(const std::string& package)> packagesRemovedWith{};
    // What the package database says of a Debian package now; absent when
    // it cannot be read.
    std::function<std::optional<PackageStanding>(const std::string& package)> packageStanding{};
    // Whether the file at the first path holds, byte for byte, what the file
    // at the second path holds; absent when it cannot be read. Not wired by
    // the removal runner: its remover compares the two through the folders
    // it verified, right before the act.
    std::function<std::optional<bool>(const std::filesystem::path&, const std::filesystem::path&)> sameContent{};
    // Whether a process of the user runs one of the Debian package's own
    // files; absent when that cannot be told.
    std::function<std::optional<bool>(const std::string& package)> packageRunning{};
};

// Tests preconditions again just before a removal step acts. Nothing is
// cached: every call reads afresh.
class PreconditionEvaluator {
public:
    explicit PreconditionEvaluator(PreconditionReaders readers = {});

    // Whether the precondition still holds. `subjectPath` is the path being
    // acted on (for a call, the entry's first path), used by untouchedFor
    // only; with no path untouchedFor does not hold.
    bool holds(const Precondition& precondition, const std::optional<std::filesystem::path>& subjectPath) const;

    // The first precondition, in order, that no longer holds; absent when all
    // hold. For a package removal that would now take other packages along,
    // `takenAlong` (when given) receives their names; for a package the
    // database now keeps (or that is gone), `standing` (when given) receives
    // what it says.
    std::optional<Precondition> firstUnheld(const std::vector<Precondition>& preconditions,
                                            const std::optional<std::filesystem::path>& subjectPath,
                                            std::vector<std::string>* takenAlong = nullptr,
                                            std::optional<PackageStanding>* standing = nullptr) const;

    // The rule of nothingRunningUnder for one executable: it lies at or under
    // the folder, compared path component by path component.
    static bool liesAtOrUnder(const std::filesystem::path& executable, const std::filesystem::path& folder);

    // The rule of applicationNotRunning for one executable: its path starts
    // with the bundle path followed by "/".
    static bool runsFromBundle(const std::string& executablePath, const std::string& bundlePath);

private:
    bool holds(const Precondition& precondition, const std::optional<std::filesystem::path>& subjectPath,
               std::vector<std::string>* takenAlong, std::optional<PackageStanding>* standing) const;
    bool checkHolds(const Precondition& precondition, const std::optional<std::filesystem::path>& subjectPath,
                    std::vector<std::string>* takenAlong, std::optional<PackageStanding>* standing) const;

    PreconditionReaders readers_;
};

} // namespace duruzivoza

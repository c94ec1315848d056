#pragma once

#include "Model/ScanIdentity.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace duruzivoza {

// How a precondition is tested again just before removal.
class PreconditionCheck {
public:
    using Date = std::chrono::system_clock::time_point;

    // The path being removed was last modified at least `seconds` ago.
    struct UntouchedFor {
        double seconds = 0;
        friend bool operator==(const UntouchedFor&, const UntouchedFor&) = default;
    };
    // The content-modification date of `url` is still `modifiedAt` (absent
    // equals only absent).
    struct FileUnchanged {
        std::filesystem::path url{};
        std::optional<Date> modifiedAt{};
        friend bool operator==(const FileUnchanged&, const FileUnchanged&) = default;
    };
    // As FileUnchanged, and the allocated bytes of `url` are still the same.
    struct ContentUnchanged {
        std::filesystem::path url{};
        std::optional<Date> modifiedAt{};
        std::optional<std::int64_t> allocatedBytes{};
        friend bool operator==(const ContentUnchanged&, const ContentUnchanged&) = default;
    };
    // No running program's executable lies at or under `url`.
    struct NothingRunningUnder {
        std::filesystem::path url{};
        friend bool operator==(const NothingRunningUnder&, const NothingRunningUnder&) = default;
    };
    // No running process's executable lies inside the bundle at `bundlePath`.
    struct ApplicationNotRunning {
        std::string bundlePath{};
        friend bool operator==(const ApplicationNotRunning&, const ApplicationNotRunning&) = default;
    };
    // No container, in any state, mounts the volume `name`.
    struct DockerVolumeUnattached {
        std::string name{};
        friend bool operator==(const DockerVolumeUnattached&, const DockerVolumeUnattached&) = default;
    };
    // The scan-time verdict stands; nothing is tested again.
    struct StatedAtScanTime {
        friend bool operator==(const StatedAtScanTime&, const StatedAtScanTime&) = default;
    };

    // The work on the project folder at `url` (its activity leaving out the
    // dates of the folder itself and of its artifact folders) is not later
    // than `date`, the reading taken at scan time.
    struct ActivityNotAfter {
        std::filesystem::path url{};
        Date date{};
        friend bool operator==(const ActivityNotAfter&, const ActivityNotAfter&) = default;
    };

    // No container, in any state, is made from the image `image` (an id).
    struct DockerImageUnused {
        std::string image{};
        friend bool operator==(const DockerImageUnused&, const DockerImageUnused&) = default;
    };
    // The image `image` (an id) is still there and named by exactly these
    // repository tags, in any order (none at all for an empty list): the
    // names removed before it are gone, each name still to be removed still
    // names this image, and no name was added since the scan.
    struct DockerImageReferences {
        std::string image{};
        std::vector<std::string> references{};
        friend bool operator==(const DockerImageReferences&, const DockerImageReferences&) = default;
    };

    // The file being removed still holds, byte for byte, what the copy kept
    // at `url` holds, and both are still the regular files the scan saw
    // (`identity` is the kept copy's). The remover makes this check itself,
    // right before it acts, through the folders it has verified: a duplicate
    // goes only while its content exists elsewhere.
    struct SameContentAs {
        std::filesystem::path url{};
        std::optional<ScanIdentity> identity{};
        friend bool operator==(const SameContentAs&, const SameContentAs&) = default;
    };

    // Removing the Debian package `package` removes that package and no
    // other: the package manager's simulation, made again, lists it alone.
    struct PackageRemovedAlone {
        std::string package{};
        friend bool operator==(const PackageRemovedAlone&, const PackageRemovedAlone&) = default;
    };

    // The Debian package `package` is still installed and the package
    // database, read again, does not keep it: it is not on hold, not
    // essential, not protected, not of priority required or important.
    struct PackageRemovable {
        std::string package{};
        friend bool operator==(const PackageRemovable&, const PackageRemovable&) = default;
    };

    // No process of the user runs one of the Debian package `package`'s own
    // files: its programs, whichever launcher started them.
    struct PackageNotRunning {
        std::string package{};
        friend bool operator==(const PackageNotRunning&, const PackageNotRunning&) = default;
    };

    using Value =
        std::variant<UntouchedFor, FileUnchanged, ContentUnchanged, NothingRunningUnder, ApplicationNotRunning,
                     DockerVolumeUnattached, StatedAtScanTime, ActivityNotAfter, DockerImageUnused,
                     DockerImageReferences, SameContentAs, PackageRemovedAlone, PackageRemovable, PackageNotRunning>;

    enum class Kind {
        untouchedFor,
        fileUnchanged,
        contentUnchanged,
        nothingRunningUnder,
        applicationNotRunning,
        dockerVolumeUnattached,
        statedAtScanTime,
        activityNotAfter,
        dockerImageUnused,
        dockerImageReferences,
        sameContentAs,
        packageRemovedAlone,
        packageRemovable,
        packageNotRunning,
    };

    PreconditionCheck() : value_(StatedAtScanTime{}) {}
    // Copied, moved and compared out of line: this record sits in every row,
    // and building the variant's operations inline in each file that copies a
    // row was a large share of the whole build.
    PreconditionCheck(const PreconditionCheck&);
    PreconditionCheck(PreconditionCheck&&) noexcept;
    PreconditionCheck& operator=(const PreconditionCheck&);
    PreconditionCheck& operator=(PreconditionCheck&&) noexcept;
    ~PreconditionCheck();

    PreconditionCheck(Value value) : value_(std::move(value)) {}

    static PreconditionCheck untouchedFor(double seconds) { return Value(UntouchedFor{seconds}); }
    static PreconditionCheck fileUnchanged(std::filesystem::path url, std::optional<Date> modifiedAt) {
        return Value(FileUnchanged{std::move(url), modifiedAt});
    }
    static PreconditionCheck contentUnchanged(std::filesystem::path url, std::optional<Date> modifiedAt,
                                              std::optional<std::int64_t> allocatedBytes) {
        return Value(ContentUnchanged{std::move(url), modifiedAt, allocatedBytes});
    }
    static PreconditionCheck nothingRunningUnder(std::filesystem::path url) {
        return Value(NothingRunningUnder{std::move(url)});
    }
    static PreconditionCheck applicationNotRunning(std::string bundlePath) {
        return Value(ApplicationNotRunning{std::move(bundlePath)});
    }
    static PreconditionCheck dockerVolumeUnattached(std::string name) {
        return Value(DockerVolumeUnattached{std::move(name)});
    }
    static PreconditionCheck statedAtScanTime() { return Value(StatedAtScanTime{}); }
    static PreconditionCheck activityNotAfter(std::filesystem::path url, Date date) {
        return Value(ActivityNotAfter{std::move(url), date});
    }
    static PreconditionCheck dockerImageUnused(std::string image) { return Value(DockerImageUnused{std::move(image)}); }
    static PreconditionCheck dockerImageReferences(std::string image, std::vector<std::string> references) {
        return Value(DockerImageReferences{std::move(image), std::move(references)});
    }

    static PreconditionCheck sameContentAs(std::filesystem::path url, std::optional<ScanIdentity> identity) {
        return Value(SameContentAs{std::move(url), std::move(identity)});
    }
    static PreconditionCheck packageRemovedAlone(std::string package) {
        return Value(PackageRemovedAlone{std::move(package)});
    }
    static PreconditionCheck packageRemovable(std::string package) {
        return Value(PackageRemovable{std::move(package)});
    }
    static PreconditionCheck packageNotRunning(std::string package) {
        return Value(PackageNotRunning{std::move(package)});
    }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    const Value& value() const { return value_; }

    // The content-modification date of the entry at `url` (not following a
    // final symbolic link), read afresh; absent on any error.
    static std::optional<Date> modificationDate(const std::filesystem::path& url);
    // The allocated bytes of the one entry at `url` (a single lstat, never a
    // walk); absent on any error.
    static std::optional<std::int64_t> allocatedBytes(const std::filesystem::path& url);

    friend bool operator==(const PreconditionCheck&, const PreconditionCheck&);

private:
    Value value_;
};

// A condition a row's removal depends on: the sentence the user reads
// (already localized), the verdict reached when the row was built, and how to
// test it again before removal.
struct Precondition {
    std::string statement{};
    bool isSatisfied = false;
    PreconditionCheck check{};

    friend bool operator==(const Precondition&, const Precondition&) = default;
};

} // namespace duruzivoza

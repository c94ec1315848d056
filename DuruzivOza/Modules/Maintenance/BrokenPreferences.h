#pragma once

#include "Measurement/PathContainment.h"
#include "Modules/Maintenance/PreferenceFiles.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Where a system keeps the user's property-list preferences: the folder below
// the home folder, and the name prefix of the system's own files there.
struct PreferenceFolder {
    std::filesystem::path relative;
    std::string_view systemPrefix;
    // The mount table the folder is checked against; empty: no mount is
    // known.
    PathContainment::MountTableReader mounts;
};

// Finds the user's preference files that are damaged: property lists that no
// longer read. The search is narrow: the top level of the preference folder
// it is given under the home folder (none: this system keeps no such folder,
// and nothing is found), only names ending in ".plist", never the system's
// own files, never a file changed in the last minute, and never a
// file that cannot be read at all. A preferences folder that is not inside the
// home (a link, or a place reached through one, PathContainment) yields
// nothing. Nothing is changed here.
//
// Damaged means a file that starts like a property-list format the reader
// understands (the binary "bplist00" header, or XML) and does not parse. A
// file in any other form (the old text format among them) cannot be told
// apart from a healthy one here, so it is never reported.
class BrokenPreferences {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // What the reader makes of a file's bytes.
    enum class Reading {
        readable, // empty, or parses
        damaged,  // starts like a known format and does not parse
        unknown,  // in a form the reader does not know: left alone
    };

    static constexpr std::chrono::seconds settledFor{60};

    explicit BrokenPreferences(
        const std::filesystem::path& homeDirectory, Clock now = [] { return std::chrono::system_clock::now(); },
        std::shared_ptr<const PreferenceFiles> files = PreferenceFiles::shared(),
        std::optional<PreferenceFolder> folder = std::nullopt);

    const std::filesystem::path& directory() const { return directory_; }

    // The damaged files, sorted by file name (byte order, case-sensitive).
    // Never throws.
    std::vector<std::filesystem::path> find() const;

    // The same files, each with the identity of the very entry that was read
    // and found damaged (taken before it was read; the read goes through a
    // descriptor found to be that entry). A removal acts on these identities
    // only, so a file replaced after the search is never taken for the one
    // that was judged.
    std::vector<ScanIdentity> findIdentified() const;

    // Whether a file counts as readable: true when it cannot be read, is
    // empty or too large to read, or is not damaged.
    bool parses(const std::filesystem::path& file) const;

    static Reading reading(std::string_view bytes);

private:
    std::filesystem::path home_;
    PathContainment::MountTableReader mounts_;
    std::filesystem::path directory_;
    std::string systemPrefix_;
    Clock now_;
    std::shared_ptr<const PreferenceFiles> files_;
};

} // namespace duruzivoza

#pragma once

#include "Measurement/EntryReader.h"
#include "Measurement/PrivacyGate.h"
#include "Model/UnreadablePath.h"
#include "Modules/LargeAndDuplicate/FileNameTable.h"
#include "Modules/LargeAndDuplicate/LargeFileCatalogue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace duruzivoza {

// One regular file with its path as plain text (a std::filesystem::path
// also holds each of its components, some 500 bytes more for a path of a
// home).
struct ScannedFile {
    std::string url{};
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0;
    friend bool operator==(const ScannedFile&, const ScannedFile&) = default;
};

// One regular file as the walk keeps it while it may have hundreds of
// thousands of them: its identity and sizes, and its path as an entry of the
// walk's name table.
struct FileRecord {
    FileNameTable::Index name = FileNameTable::none;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0;
};

// A file package and the regular files below it, nested packages included.
struct ScannedPackage {
    std::filesystem::path url{};
    std::int64_t fileCount = 0;
    std::int64_t logicalBytes = 0;
    std::int64_t allocatedBytes = 0;
    friend bool operator==(const ScannedPackage&, const ScannedPackage&) = default;
};

struct FileInventoryResult {
    // The paths of the candidates (and of the folders above them), shared
    // with the duplicate sets made from them.
    std::shared_ptr<FileNameTable> names = std::make_shared<FileNameTable>();
    // Non-sparse regular files outside packages at or above the minimum size, in walk order.
    std::vector<FileRecord> candidates{};
    // Sparse regular files outside packages at or above the minimum size, in walk order.
    std::vector<ScannedFile> sparse{};
    std::vector<ScannedPackage> packages{};
    std::int64_t filesInPackages = 0;
    std::int64_t bytesInPackages = 0;
    std::int64_t symbolicLinks = 0;
    std::int64_t datalessFiles = 0;
    // Further names of a multiply-linked file already counted.
    std::int64_t hardLinkedNames = 0;
    std::int64_t filesRead = 0;
    std::int64_t directoriesRead = 0;
    // The first 500 unreadable entries.
    std::vector<UnreadablePath> unreadable{};
    std::int64_t unreadableCount = 0;
    // The walk was stopped before it reached the end.
    bool wasStopped = false;

    std::string path(const FileRecord& file) const { return names->path(file.name); }
    ScannedFile scanned(const FileRecord& file) const;
    // Every candidate with its full path.
    std::vector<ScannedFile> candidateFiles() const;
};

// The one walk of the large-and-duplicate search: every entry below the roots
// examined once (lstat, through the shared directory walk), sorted into
// candidates, sparse files and packages, with counters for what was not
// kept. File contents are never opened. A file with several names counts
// once, under the first name met, across all roots.
//
// Below a root the walk leaves out the excluded folders, the privacy-guarded
// places the root is not itself inside, and the mount points it is told
// not to enter (pseudo, network and FUSE file systems, automount points).
class FileInventory {
public:
    static constexpr std::size_t recordedFailureLimit = 500;
    // Progress: a path and the number of candidates found so far.
    using Reporting = std::function<void(std::string_view path, std::int64_t candidates)>;

    struct Parts {
        std::shared_ptr<const EntryReader> reader;
        // The gate of the scanned home; required.
        std::shared_ptr<const PrivacyGate> gate;
        // Resolved paths of mount points the walk does not enter.
        std::unordered_set<std::string> mountsNotEntered;
        // How many folders a progress report waits for.
        std::int64_t folderReportInterval = 512;
    };

    // Throws std::invalid_argument without a gate.
    FileInventory(std::vector<FileRoot> roots, const std::vector<std::filesystem::path>& excluded,
                  LargeFileThresholds thresholds, Parts parts);

    FileInventoryResult scan(std::stop_token stop, const Reporting& reporting) const;

    const std::unordered_set<std::string>& excluded() const { return excluded_; }

    // The mount points of a mountinfo text that no walk below another root
    // enters: pseudo file systems hidden from the volume list, network and
    // FUSE file systems (a stalled server hangs a walk, a cloud drive
    // downloads on read) and automount points. The root file system is
    // never among them.
    static std::unordered_set<std::string> mountsNotEntered(std::string_view mountInfoText);

private:
    class Walker;

    std::vector<FileRoot> roots_;
    std::unordered_set<std::string> excluded_;
    LargeFileThresholds thresholds_;
    Parts parts_;
};

} // namespace duruzivoza

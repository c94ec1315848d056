#include "Modules/LargeAndDuplicate/FileInventory.h"

#include "Measurement/DirectoryWalk.h"
#include "Measurement/FileMeasurement.h"
#include "Measurement/IdentitySet.h"
#include "Measurement/PathSpellings.h"
#include "Platform/MountInfo.h"
#include "Services/FilePackages/FilePackage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <stdexcept>

namespace duruzivoza {
namespace fs = std::filesystem;

class FileInventory::Walker final : public DirectoryWalk::Visitor {
public:
    Walker(const FileInventory& inventory, FileInventoryResult& result, IdentitySet& identities,
           const PathSpellings& root, const Reporting& reporting)
        : inventory_(inventory), result_(result), identities_(identities), root_(root),
          rootIsGated_(inventory.parts_.gate->isGated(PathSpellingsView(root))), reporting_(reporting) {}

    bool admits(const DirectoryWalk::Entry&) const override { return true; }

    bool visit(const DirectoryWalk::Entry& entry) override {
        const std::string_view path = entry.spellings.standardized;
        if (package_ && !path.starts_with(packagePrefix_)) {
            package_.reset();
        }
        if (entry.examination == nullptr || entry.examination->error != 0) {
            ++result_.unreadableCount;
            if (result_.unreadable.size() < recordedFailureLimit) {
                result_.unreadable.push_back(UnreadablePath{fs::path(path), fs::path(root_.standardized), {}});
            }
            return false;
        }
        const struct stat& status = entry.examination->status;
        FileFacts facts = FileMeasurement::facts(status);
        if (facts.isSymbolicLink) {
            ++result_.symbolicLinks;
            return false;
        }
        if (facts.isDirectory) {
            return enter(entry, path, facts.allocatedBytes);
        }
        if (!facts.isRegularFile) {
            return false;
        }
        if (facts.isDataless) {
            ++result_.datalessFiles;
            return false;
        }
        if (facts.linkCount >= 2 && !identities_.insert(facts.device, facts.inode)) {
            ++result_.hardLinkedNames;
            return false;
        }
        ++result_.filesRead;
        if (package_) {
            auto& package = result_.packages[*package_];
            package.fileCount += 1;
            package.logicalBytes += facts.logicalBytes;
            package.allocatedBytes += facts.allocatedBytes;
            result_.filesInPackages += 1;
            result_.bytesInPackages += facts.allocatedBytes;
            return false;
        }
        if (facts.logicalBytes < inventory_.thresholds_.minimumBytes) {
            return false;
        }
        if (facts.isSparse) {
            // Only a file that looks sparse costs the question whether it
            // is compressed instead.
            try {
                facts.isSparse = FileMeasurement::facts(fs::path(path)).isSparse;
            } catch (...) {
            }
        }
        if (facts.isSparse) {
            result_.sparse.push_back(ScannedFile{fs::path(path), facts.logicalBytes, facts.allocatedBytes});
        } else {
            result_.candidates.push_back(
                FileRecord{name(path), facts.device, facts.inode, facts.logicalBytes, facts.allocatedBytes});
        }
        return false;
    }

    void folderEntered(std::string_view path) override {
        const bool below = !folders_.empty() && path.size() > folderPath_.size() && path.starts_with(folderPath_);
        folders_.push_back(Folder{path.size(), FileNameTable::none, !below});
        folderPath_.assign(path);
    }

    void folderFinished(std::string_view) override {
        if (folders_.empty()) {
            return;
        }
        folders_.pop_back();
        if (folders_.empty()) {
            folderPath_.clear();
        } else {
            folderPath_.resize(folders_.back().length);
        }
    }

    void listingFailed(std::string_view path, int errnoValue) override {
        ++failures_;
        if (kept_.size() >= recordedFailureLimit) {
            return;
        }
        std::optional<fs::path> root;
        if (path != root_.standardized) {
            root = fs::path(root_.standardized);
        }
        kept_.push_back(UnreadablePath{fs::path(path), root, errnoValue});
    }

    void handOver() {
        result_.unreadableCount += failures_;
        for (auto& entry : kept_) {
            // A root that could not be listed at all is always recorded.
            if (result_.unreadable.size() >= recordedFailureLimit && entry.root) {
                break;
            }
            result_.unreadable.push_back(std::move(entry));
        }
        kept_.clear();
        failures_ = 0;
    }

private:
    bool enter(const DirectoryWalk::Entry& entry, std::string_view path, std::int64_t ownBytes) {
        const auto& parts = inventory_.parts_;
        if (!parts.gate->mayDescend(entry.spellings, PathSpellingsView(root_), rootIsGated_)) {
            return false;
        }
        const std::string resolved(entry.spellings.resolved);
        if (inventory_.excluded_.contains(resolved) || parts.mountsNotEntered.contains(resolved)) {
            return false;
        }
        ++result_.directoriesRead;
        const bool startsPackage = !package_ && FilePackage::isPackageName(entry.name);
        if (startsPackage) {
            package_ = result_.packages.size();
            packagePrefix_ = std::string(path) + "/";
            result_.packages.push_back(ScannedPackage{fs::path(path), 0, 0, 0});
        }
        if (package_) {
            // A package's folders hold blocks of their own, freed with it.
            result_.packages[*package_].allocatedBytes += ownBytes;
            result_.bytesInPackages += ownBytes;
        }
        if (startsPackage ||
            (parts.folderReportInterval > 0 && result_.directoriesRead % parts.folderReportInterval == 0)) {
            report(path);
        }
        return true;
    }

    // The name-table entry of a file in the folder being listed; its
    // folders get theirs when the first file below them needs one.
    FileNameTable::Index name(std::string_view path) {
        if (folders_.empty() || path.size() <= folderPath_.size() || !path.starts_with(folderPath_)) {
            return result_.names->add(FileNameTable::none, path);
        }
        return result_.names->add(folderName(folders_.size() - 1), path.substr(folderPath_.size()));
    }

    FileNameTable::Index folderName(std::size_t level) {
        Folder& folder = folders_[level];
        if (folder.name == FileNameTable::none) {
            if (folder.isBase || level == 0) {
                folder.name =
                    result_.names->add(FileNameTable::none, std::string_view(folderPath_).substr(0, folder.length));
            } else {
                const std::size_t start = folders_[level - 1].length;
                const FileNameTable::Index parent = folderName(level - 1);
                folder.name =
                    result_.names->add(parent, std::string_view(folderPath_).substr(start, folder.length - start));
            }
        }
        return folder.name;
    }

    void report(std::string_view path) const {
        if (reporting_) {
            reporting_(path, static_cast<std::int64_t>(result_.candidates.size()));
        }
    }

    const FileInventory& inventory_;
    FileInventoryResult& result_;
    IdentitySet& identities_;
    const PathSpellings& root_;
    bool rootIsGated_;
    const Reporting& reporting_;
    std::optional<std::size_t> package_;
    std::string packagePrefix_;
    std::int64_t failures_ = 0;
    std::vector<UnreadablePath> kept_;

    // The folders being listed, outermost first; the path of the innermost
    // one, whose prefixes are the paths of the others.
    struct Folder {
        std::size_t length;
        FileNameTable::Index name;
        // Not below the folder before it (never met in a depth-first walk):
        // its name is its whole path.
        bool isBase;
    };
    std::vector<Folder> folders_;
    std::string folderPath_;
};

ScannedFile FileInventoryResult::scanned(const FileRecord& file) const {
    return ScannedFile{names->path(file.name), file.logicalBytes, file.allocatedBytes};
}

std::vector<ScannedFile> FileInventoryResult::candidateFiles() const {
    std::vector<ScannedFile> files;
    files.reserve(candidates.size());
    for (const auto& file : candidates) {
        files.push_back(scanned(file));
    }
    return files;
}

FileInventory::FileInventory(std::vector<FileRoot> roots, const std::vector<fs::path>& excluded,
                             LargeFileThresholds thresholds, Parts parts)
    : roots_(std::move(roots)), thresholds_(thresholds), parts_(std::move(parts)) {
    for (const auto& folder : excluded) {
        excluded_.insert(PathText::resolved(folder));
    }
    if (!parts_.reader) {
        parts_.reader = EntryReader::shared();
    }
    if (!parts_.gate) {
        throw std::invalid_argument("a file inventory needs the gate of the scanned home");
    }
}

FileInventoryResult FileInventory::scan(std::stop_token stop, const Reporting& reporting) const {
    FileInventoryResult result;
    IdentitySet identities;
    for (const auto& root : roots_) {
        if (stop.stop_requested()) {
            result.wasStopped = true;
            break;
        }
        struct stat status {};
        if (parts_.reader->statAt(AT_FDCWD, root.url.c_str(), status) != 0 || !S_ISDIR(status.st_mode)) {
            continue;
        }
        if (reporting) {
            reporting(root.url.native(), static_cast<std::int64_t>(result.candidates.size()));
        }
        auto spellings = PathSpellings::of(root.url);
        Walker walker(*this, result, identities, spellings, reporting);
        DirectoryWalk walk(*parts_.reader, stop);
        auto outcome =
            walk.walk(root.url.native(), spellings,
                      DirectoryWalk::Identity{static_cast<std::uint64_t>(status.st_dev), status.st_ino}, walker);
        walker.handOver();
        if (outcome == DirectoryWalk::Outcome::stopped) {
            result.wasStopped = true;
            break;
        }
    }
    return result;
}

std::unordered_set<std::string> FileInventory::mountsNotEntered(std::string_view mountInfoText) {
    std::unordered_set<std::string> points;
    for (const auto& entry : MountInfo::parse(mountInfoText)) {
        if (entry.mountPoint == "/") {
            continue;
        }
        if (MountInfo::isHidden(entry) || MountInfo::isNetworkOrUserSpace(entry) || entry.fileSystemType == "autofs") {
            points.insert(PathText::standardized(entry.mountPoint));
        }
    }
    return points;
}

} // namespace duruzivoza

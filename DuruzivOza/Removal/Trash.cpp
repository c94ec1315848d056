#include "Removal/Trash.h"

#include "Measurement/ScanIdentityProbe.h"
#include "Platform/PlainPath.h"
#include "Removal/TrashError.h"
#include "Support/CleanerLog.h"
#include "Support/PercentEncoding.h"

#include <fcntl.h>

#include <cerrno>
#include <ctime>
#include <string_view>
#include <utility>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view infoSuffix = ".trashinfo";

// The longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence.
std::string_view cutAt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    // Never inside a character: back over at most three continuation bytes
    // to the start of the character cut. Bytes that are no UTF-8 are cut
    // where the limit falls, so the name keeps its length.
    std::size_t end = limit;
    while (end > 0 && limit - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        end = limit;
    }
    return text.substr(0, end);
}

// The item's path as the information file records it: relative to the top
// folder of a volume's Trash when it lies below it, else absolute.
std::string recordedPath(const fs::path& path, const std::optional<fs::path>& topDirectory) {
    const std::string& text = path.native();
    if (!topDirectory) {
        return text;
    }
    std::string top = topDirectory->native();
    while (top.size() > 1 && top.back() == '/') {
        top.pop_back();
    }
    if (top == "/") {
        return text.substr(1);
    }
    if (text.size() > top.size() + 1 && text.compare(0, top.size(), top) == 0 && text[top.size()] == '/') {
        return text.substr(top.size() + 1);
    }
    return text;
}

} // namespace

Trash::Trash(fs::path dataHome, uid_t userID, TopDirectoryLookup topDirectory,
             std::shared_ptr<const FileSystemCalls> calls, Clock now)
    : homeTrash_(homeTrashFolder(dataHome)), userID_(userID), topDirectory_(std::move(topDirectory)),
      calls_(calls ? std::move(calls) : FileSystemCalls::shared()), now_(std::move(now)) {}

fs::path Trash::homeTrashFolder(const fs::path& dataHome) { return dataHome / "Trash"; }

bool Trash::isSharedTrashFolder(const EntryStatus& status) {
    return status.isDirectory() && (status.mode & S_ISVTX) != 0;
}

bool Trash::isUsableTrashFolder(const EntryStatus& status, uid_t userID) {
    return status.isDirectory() && status.owner == userID && (status.mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<fs::path> Trash::existingVolumeTrashes(const fs::path& topDirectory, uid_t userID,
                                                   const FileSystemCalls& calls) {
    const std::string uid = std::to_string(userID);
    std::vector<fs::path> folders;
    EntryStatus status;
    const fs::path shared = topDirectory / ".Trash";
    if (calls.statAt(AT_FDCWD, shared.c_str(), status) == 0 && isSharedTrashFolder(status)) {
        const fs::path own = shared / uid;
        if (calls.statAt(AT_FDCWD, own.c_str(), status) == 0 && isUsableTrashFolder(status, userID)) {
            folders.push_back(own);
        }
    }
    const fs::path own = topDirectory / (".Trash-" + uid);
    if (calls.statAt(AT_FDCWD, own.c_str(), status) == 0 && isUsableTrashFolder(status, userID)) {
        folders.push_back(own);
    }
    return folders;
}

std::string Trash::candidateName(const std::string& name, std::size_t attempt, bool isDirectory) {
    const std::size_t limit = nameLimit - infoSuffix.size();
    std::string_view stem = name;
    std::string_view extension;
    if (!isDirectory) {
        auto dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
            stem = std::string_view(name).substr(0, dot);
            extension = std::string_view(name).substr(dot);
        }
    }
    std::string suffix = attempt <= 1 ? std::string() : " " + std::to_string(attempt);
    if (attempt <= 1 && name.size() <= limit) {
        return name;
    }
    // Keep the extension when it fits; shorten the stem. An extension too
    // long to keep is shortened with the rest of the name, so a name such as
    // ".." followed by a long word never becomes ".".
    if (suffix.size() + extension.size() >= limit) {
        extension = {};
        stem = name;
    }
    std::size_t room = limit - suffix.size() - extension.size();
    std::string candidate(cutAt(stem, room));
    candidate += suffix;
    candidate += extension;
    return candidate;
}

std::string Trash::percentEncoded(const std::string& path) { return duruzivoza::percentEncoded(path, "/"); }

std::string Trash::infoText(const std::string& encodedPath, TimePoint deletedAt) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(deletedAt);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + encodedPath + "\nDeletionDate=" + date + "\n";
}

bool Trash::ensureFolder(const fs::path& folder) const {
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        if (part == "/" || part.empty()) {
            continue;
        }
        int result = calls_->makeDirectoryAt(AT_FDCWD, partial.c_str(), 0700);
        if (result != 0 && result != -EEXIST) {
            return false;
        }
    }
    EntryStatus status;
    return calls_->statFollowing(folder.c_str(), status) == 0 && status.isDirectory();
}

std::optional<Trash::Folder> Trash::volumeTrash(const fs::path& topDirectory) const {
    const std::string uid = std::to_string(userID_);
    ScopedDescriptor top(*calls_, calls_->openFolderWithoutLinks(topDirectory.c_str()));
    if (!top.isOpen()) {
        return std::nullopt;
    }
    // A real folder of the user's that no one else may write to (the
    // freedesktop rule); made when missing, never taken through a link.
    auto usable = [&](int folder, const std::string& name) -> std::optional<ScopedDescriptor> {
        int made = calls_->makeDirectoryAt(folder, name.c_str(), 0700);
        if (made != 0 && made != -EEXIST) {
            return std::nullopt;
        }
        ScopedDescriptor opened(*calls_,
                                calls_->openAt(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK));
        EntryStatus status;
        if (!opened.isOpen() || calls_->statAt(opened.get(), "", status) != 0 ||
            !isUsableTrashFolder(status, userID_)) {
            return std::nullopt;
        }
        return opened;
    };

    // The administrator's shared Trash, only when it is a real folder with the
    // sticky bit set; its per-user folder must then be ours.
    EntryStatus shared;
    if (calls_->statAt(top.get(), ".Trash", shared) == 0) {
        if (isSharedTrashFolder(shared)) {
            ScopedDescriptor sharedFolder(
                *calls_, calls_->openAt(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK));
            if (sharedFolder.isOpen()) {
                if (auto own = usable(sharedFolder.get(), uid)) {
                    return Folder{std::move(*own), topDirectory / ".Trash" / uid, topDirectory};
                }
            }
        } else {
            CleanerLog::removal().error("shared trash folder %{private}s is not a sticky folder; not used",
                                        {(topDirectory / ".Trash").native()});
        }
    }
    const std::string ownName = ".Trash-" + uid;
    if (auto own = usable(top.get(), ownName)) {
        return Folder{std::move(*own), topDirectory / ownName, topDirectory};
    }
    CleanerLog::removal().error("no usable trash folder on the volume at %{private}s", {topDirectory.native()});
    return std::nullopt;
}

fs::path Trash::moveToTrash(const fs::path& path) const {
    // The entry itself: trailing slashes would make the rename follow a link.
    const auto plain = PlainPath::of(path, PlainPath::Root::refused);
    if (!plain) {
        throw TrashError(TrashError::Kind::moveFailed, path, EINVAL);
    }
    const fs::path& item = *plain;
    EntryStatus status;
    if (int result = calls_->statAt(AT_FDCWD, item.c_str(), status); result != 0) {
        throw TrashError(TrashError::Kind::moveFailed, path, -result);
    }
    // The entry as it is now, reached through its parent with links resolved
    // once, here; from then on only through descriptors.
    std::error_code error;
    fs::path parent = fs::canonical(item.parent_path(), error);
    if (error) {
        throw TrashError(TrashError::Kind::moveFailed, path, error.value());
    }
    const ScanIdentity identity = ScanIdentityProbe::identityOf(item, parent, status);
    VerifiedEntry entry(*calls_);
    int opened = VerifiedEntry::open(*calls_, identity, entry);
    if (opened != 0) {
        throw TrashError(TrashError::Kind::moveFailed, path, opened == VerifiedEntry::changed ? ENOENT : -opened);
    }
    return moveToTrash(entry);
}

fs::path Trash::moveToTrash(const VerifiedEntry& entry) const {
    const fs::path& item = entry.path;
    // Another file system never goes along into the Trash.
    const auto mounts = entry.mountsInTable(*calls_);
    if (entry.isMountPoint() || (mounts && mounts->atEntry)) {
        throw TrashError(TrashError::Kind::mountPoint, item);
    }
    if (entry.status.isDirectory()) {
        if (!mounts) {
            throw TrashError(TrashError::Kind::moveFailed, item, EIO);
        }
        if (mounts->below) {
            throw TrashError(TrashError::Kind::mountBelow, item);
        }
    }

    // The home Trash first: it takes the items of its own mount.
    if (ensureFolder(homeTrash_)) {
        Folder home{ScopedDescriptor(*calls_,
                                     calls_->openAt(AT_FDCWD, homeTrash_.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK)),
                    homeTrash_, std::nullopt};
        if (home.descriptor.isOpen()) {
            if (auto location = moveInto(home, entry)) {
                return *location;
            }
        }
    }
    // Then the Trash of the volume holding the item's folder.
    if (auto top = topDirectory_ ? topDirectory_(entry.canonicalPath.parent_path()) : std::nullopt) {
        if (auto folder = volumeTrash(*top)) {
            if (auto location = moveInto(*folder, entry)) {
                return *location;
            }
        }
    }
    throw TrashError(TrashError::Kind::noUsableTrash, item);
}

std::optional<fs::path> Trash::moveInto(const Folder& folder, const VerifiedEntry& entry) const {
    const fs::path& item = entry.path;
    const EntryStatus& status = entry.status;
    const int root = folder.descriptor.get();
    auto subfolder = [&](const char* name) {
        int made = calls_->makeDirectoryAt(root, name, 0700);
        if (made != 0 && made != -EEXIST) {
            return ScopedDescriptor(*calls_, made);
        }
        return ScopedDescriptor(*calls_, calls_->openAt(root, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK));
    };
    ScopedDescriptor files = subfolder("files");
    ScopedDescriptor info = subfolder("info");
    if (!files.isOpen() || !info.isOpen()) {
        return std::nullopt;
    }
    // Only a Trash on the item's own mount: a rename never crosses mounts,
    // and nothing is copied instead.
    EntryStatus filesStatus;
    if (calls_->statAt(files.get(), "", filesStatus) != 0 || onAnotherMount(filesStatus, status)) {
        return std::nullopt;
    }

    const std::string& name = entry.name;
    const std::string encoded =
        percentEncoded(folder.topDirectory ? recordedPath(entry.canonicalPath, folder.topDirectory) : item.native());

    for (std::size_t attempt = 1; attempt <= maximumAttempts; ++attempt) {
        const std::string candidate = candidateName(name, attempt, status.isDirectory());
        const std::string infoName = candidate + std::string(infoSuffix);

        // Reserve the name: the information file is made first, exclusively.
        ScopedDescriptor infoFile(
            *calls_, calls_->openAt(info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
        if (!infoFile.isOpen()) {
            if (infoFile.get() == -EEXIST) {
                continue;
            }
            throw TrashError(TrashError::Kind::infoNotWritten, item, -infoFile.get());
        }
        auto takeBack = [&] {
            infoFile.reset();
            calls_->unlinkAt(info.get(), infoName.c_str(), 0);
        };
        EntryStatus existing;
        if (calls_->statAt(files.get(), candidate.c_str(), existing) == 0) {
            takeBack();
            continue;
        }
        int written = calls_->writeAll(infoFile.get(), infoText(encoded, now_()));
        if (written == 0) {
            written = calls_->synchronize(infoFile.get());
        }
        if (written == 0) {
            written = calls_->close(infoFile.release());
        }
        if (written != 0) {
            takeBack();
            throw TrashError(TrashError::Kind::infoNotWritten, item, -written);
        }

        // One rename from the verified folder: nothing is resolved by path.
        int moved = calls_->renameNoReplace(entry.parent.get(), name.c_str(), files.get(), candidate.c_str());
        if (moved == 0) {
            fs::path location = folder.root / "files" / candidate;
            return status.isDirectory() ? location / "" : location;
        }
        takeBack();
        if (moved == -EEXIST) {
            continue;
        }
        if (moved == -EXDEV) {
            return std::nullopt;
        }
        throw TrashError(TrashError::Kind::moveFailed, item, -moved);
    }
    throw TrashError(TrashError::Kind::moveFailed, item, EEXIST);
}

} // namespace duruzivoza

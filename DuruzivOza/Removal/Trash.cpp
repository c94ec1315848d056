#include "Removal/Trash.h"

#include "Measurement/VolumeCapacity.h"
#include "Platform/UserFolders.h"
#include "Removal/TrashError.h"
#include "Support/CleanerLog.h"

#include <fcntl.h>

#include <cerrno>
#include <ctime>
#include <string_view>
#include <utility>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view infoSuffix = ".trashinfo";

bool isUnreserved(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '_' || byte == '.' || byte == '~' || byte == '/';
}

// The longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence.
std::string_view cutAt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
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
             std::shared_ptr<const FileSystemCalls> calls, std::function<TimePoint()> now)
    : homeTrash_(std::move(dataHome) / "Trash"), userID_(userID), topDirectory_(std::move(topDirectory)),
      calls_(calls ? std::move(calls) : FileSystemCalls::shared()), now_(std::move(now)) {}

std::shared_ptr<const Trash> Trash::live() {
    return std::make_shared<const Trash>(UserFolders::dataHome(), CurrentUser::id(),
                                         [](const fs::path& path) { return VolumeCapacity::volumeURL(path); });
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
    // Keep the extension when it fits; shorten the stem.
    if (suffix.size() + extension.size() >= limit) {
        extension = {};
    }
    std::size_t room = limit - suffix.size() - extension.size();
    std::string candidate(cutAt(stem, room));
    candidate += suffix;
    candidate += extension;
    return candidate;
}

std::string Trash::percentEncoded(const std::string& path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char character : path) {
        auto byte = static_cast<unsigned char>(character);
        if (isUnreserved(byte)) {
            out += character;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
    }
    return out;
}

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
    auto usable = [&](const fs::path& folder) {
        EntryStatus status;
        return calls_->statAt(AT_FDCWD, folder.c_str(), status) == 0 && status.isDirectory() &&
               !status.isSymbolicLink() && status.owner == userID_;
    };
    auto made = [&](const fs::path& folder) {
        int result = calls_->makeDirectoryAt(AT_FDCWD, folder.c_str(), 0700);
        return (result == 0 || result == -EEXIST) && usable(folder);
    };

    // The administrator's shared Trash, only when it is a real folder with the
    // sticky bit set; its per-user folder must then be ours.
    EntryStatus shared;
    fs::path sharedTrash = topDirectory / ".Trash";
    if (calls_->statAt(AT_FDCWD, sharedTrash.c_str(), shared) == 0) {
        if (shared.isDirectory() && (shared.mode & S_ISVTX) != 0) {
            if (made(sharedTrash / uid)) {
                return Folder{sharedTrash / uid, topDirectory};
            }
        } else {
            CleanerLog::removal().error("shared trash folder %{private}s is not a sticky folder; not used",
                                        {sharedTrash.native()});
        }
    }
    fs::path ownTrash = topDirectory / (".Trash-" + uid);
    if (made(ownTrash)) {
        return Folder{ownTrash, topDirectory};
    }
    return std::nullopt;
}

fs::path Trash::moveToTrash(const fs::path& path) const {
    // The entry itself: trailing slashes would make the rename follow a link.
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    fs::path item(text);
    if (!item.is_absolute() || item.filename().empty() || item.filename() == "." || item.filename() == "..") {
        throw TrashError(TrashError::Kind::moveFailed, path, EINVAL);
    }
    EntryStatus status;
    if (int result = calls_->statAt(AT_FDCWD, item.c_str(), status); result != 0) {
        throw TrashError(TrashError::Kind::moveFailed, path, -result);
    }

    // The home Trash first: it takes the items of its own mount.
    if (ensureFolder(homeTrash_)) {
        if (auto location = moveInto(Folder{homeTrash_, std::nullopt}, item, status)) {
            return *location;
        }
    }
    // Then the Trash of the item's own volume.
    if (auto top = topDirectory_ ? topDirectory_(item) : std::nullopt) {
        if (auto folder = volumeTrash(*top)) {
            if (auto location = moveInto(*folder, item, status)) {
                return *location;
            }
        }
    }
    throw TrashError(TrashError::Kind::noUsableTrash, path);
}

std::optional<fs::path> Trash::moveInto(const Folder& folder, const fs::path& item, const EntryStatus& status) const {
    const int rootFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | (folder.topDirectory ? O_NOFOLLOW : 0);
    ScopedDescriptor root(*calls_, calls_->openAt(AT_FDCWD, folder.root.c_str(), rootFlags));
    if (!root.isOpen()) {
        return std::nullopt;
    }
    auto subfolder = [&](const char* name) {
        int made = calls_->makeDirectoryAt(root.get(), name, 0700);
        if (made != 0 && made != -EEXIST) {
            return ScopedDescriptor(*calls_, made);
        }
        return ScopedDescriptor(*calls_, calls_->openAt(root.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK));
    };
    ScopedDescriptor files = subfolder("files");
    ScopedDescriptor info = subfolder("info");
    if (!files.isOpen() || !info.isOpen()) {
        return std::nullopt;
    }
    // Only a Trash on the item's own mount: a rename never crosses mounts,
    // and nothing is copied instead.
    EntryStatus filesStatus;
    if (calls_->statAt(files.get(), "", filesStatus) != 0 || filesStatus.device != status.device ||
        (filesStatus.mountID && status.mountID && *filesStatus.mountID != *status.mountID)) {
        return std::nullopt;
    }

    ScopedDescriptor parent(*calls_, calls_->openAt(AT_FDCWD, item.parent_path().c_str(),
                                                    O_RDONLY | O_DIRECTORY | O_NONBLOCK));
    if (!parent.isOpen()) {
        throw TrashError(TrashError::Kind::moveFailed, item, -parent.get());
    }
    const std::string name = item.filename().native();
    const std::string encoded = percentEncoded(recordedPath(item, folder.topDirectory));

    for (std::size_t attempt = 1; attempt <= maximumAttempts; ++attempt) {
        const std::string candidate = candidateName(name, attempt, status.isDirectory());
        const std::string infoName = candidate + std::string(infoSuffix);

        // Reserve the name: the information file is made first, exclusively.
        ScopedDescriptor infoFile(*calls_, calls_->openAt(info.get(), infoName.c_str(),
                                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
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

        int moved = calls_->renameNoReplace(parent.get(), name.c_str(), files.get(), candidate.c_str());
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

#include "Measurement/DirectoryWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace duruzivoza {

struct DirectoryWalk::Frame {
    struct Pending {
        std::string name;
        unsigned char type;
    };

    DIR* listing = nullptr;   // while listing straight from the folder
    int descriptor = -1;      // the open folder (the listing's own while listing)
    bool drained = false;     // the rest of the listing sits in `pending`
    std::vector<Pending> pending;
    std::size_t nextPending = 0;
    Identity identity;
    std::string name;         // name in the parent folder; empty for the root
    std::size_t standardizedLength = 0;
    std::size_t resolvedLength = 0;
};

namespace {

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void appendComponent(std::string& path, std::string_view name) {
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    path.append(name);
}

} // namespace

DirectoryWalk::DirectoryWalk(const EntryReader& reader, std::stop_token stop, std::size_t openFolderLimit)
    : reader_(reader), stop_(std::move(stop)), openFolderLimit_(openFolderLimit < 2 ? 2 : openFolderLimit) {}

DirectoryWalk::~DirectoryWalk() { closeAll(); }

void DirectoryWalk::closeFrame(Frame& frame) {
    if (frame.listing != nullptr) {
        ::closedir(frame.listing); // closes the descriptor too
        frame.listing = nullptr;
        frame.descriptor = -1;
        --openFolders_;
    } else if (frame.descriptor >= 0) {
        ::close(frame.descriptor);
        frame.descriptor = -1;
        --openFolders_;
    }
}

void DirectoryWalk::closeAll() {
    for (auto& frame : frames_) {
        closeFrame(frame);
    }
    frames_.clear();
}

void DirectoryWalk::noteOpened() {
    ++openFolders_;
    if (openFolders_ > peakOpenFolders_) {
        peakOpenFolders_ = openFolders_;
    }
}

std::string_view DirectoryWalk::standardizedPathOf(std::size_t index) const {
    return std::string_view(standardized_).substr(0, frames_[index].standardizedLength);
}

void DirectoryWalk::releaseShallowestOpenFrame(Visitor& visitor) {
    for (std::size_t index = 0; index + 1 < frames_.size(); ++index) {
        auto& frame = frames_[index];
        if (frame.descriptor < 0) {
            continue;
        }
        if (frame.listing != nullptr) {
            // Keep what is left of the listing, then let the folder go.
            for (;;) {
                errno = 0;
                dirent* entry = ::readdir(frame.listing);
                if (entry == nullptr) {
                    if (errno != 0) {
                        visitor.listingFailed(standardizedPathOf(index), errno);
                    }
                    break;
                }
                if (!isDotOrDotDot(entry->d_name)) {
                    frame.pending.push_back(Frame::Pending{entry->d_name, entry->d_type});
                }
            }
            frame.drained = true;
        }
        closeFrame(frame);
        return;
    }
}

bool DirectoryWalk::reopen(std::size_t index, Visitor& visitor) {
    // Start from the nearest folder above that is still open, else from the root's path.
    std::size_t start = index;
    while (start > 0 && frames_[start - 1].descriptor < 0) {
        --start;
    }
    int current = start == 0 ? AT_FDCWD : frames_[start - 1].descriptor;
    bool currentIsOwned = false;
    for (std::size_t step = start; step <= index; ++step) {
        const char* name = step == 0 ? rootPath_.c_str() : frames_[step].name.c_str();
        int descriptor = reader_.openDirectoryAt(current, name);
        if (currentIsOwned) {
            ::close(current);
        }
        if (descriptor < 0) {
            visitor.listingFailed(standardizedPathOf(index), -descriptor);
            return false;
        }
        struct stat status {};
        if (::fstat(descriptor, &status) != 0 ||
            Identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)} !=
                frames_[step].identity) {
            // Something else now stands where the folder was.
            ::close(descriptor);
            visitor.listingFailed(standardizedPathOf(index), ENOENT);
            return false;
        }
        current = descriptor;
        currentIsOwned = true;
    }
    frames_[index].descriptor = current;
    noteOpened();
    return true;
}

DirectoryWalk::Outcome DirectoryWalk::walk(const std::string& rootPath, const PathSpellings& root,
                                           Identity rootIdentity, Visitor& visitor) {
    closeAll();
    openFolders_ = 0;
    peakOpenFolders_ = 0;
    rootPath_ = rootPath;
    standardized_ = root.standardized;
    resolved_ = root.resolved;

    frames_.emplace_back();
    frames_.back().identity = rootIdentity;
    frames_.back().standardizedLength = standardized_.size();
    frames_.back().resolvedLength = resolved_.size();
    if (!reopen(0, visitor)) {
        closeAll();
        return Outcome::finished;
    }
    frames_.back().listing = ::fdopendir(frames_.back().descriptor);
    if (frames_.back().listing == nullptr) {
        int error = errno;
        closeAll();
        visitor.listingFailed(root.standardized, error);
        return Outcome::finished;
    }

    Outcome outcome = Outcome::finished;
    while (!frames_.empty()) {
        if (stop_.stop_requested()) {
            outcome = Outcome::stopped;
            break;
        }
        std::size_t index = frames_.size() - 1;
        const char* name = nullptr;
        unsigned char type = DT_UNKNOWN;
        if (frames_[index].listing != nullptr) {
            errno = 0;
            dirent* entry = ::readdir(frames_[index].listing);
            if (entry == nullptr) {
                if (errno != 0) {
                    visitor.listingFailed(standardizedPathOf(index), errno);
                }
                closeFrame(frames_[index]);
                frames_.pop_back();
                continue;
            }
            if (isDotOrDotDot(entry->d_name)) {
                continue;
            }
            name = entry->d_name;
            type = entry->d_type;
        } else {
            auto& frame = frames_[index];
            if (!frame.drained || frame.nextPending >= frame.pending.size()) {
                closeFrame(frame);
                frames_.pop_back();
                continue;
            }
            if (frame.descriptor < 0 && !reopen(index, visitor)) {
                closeFrame(frames_[index]);
                frames_.pop_back();
                continue;
            }
            const auto& pending = frames_[index].pending[frames_[index].nextPending++];
            name = pending.name.c_str();
            type = pending.type;
        }

        const auto& frame = frames_[index];
        standardized_.resize(frame.standardizedLength);
        resolved_.resize(frame.resolvedLength);
        appendComponent(standardized_, name);
        appendComponent(resolved_, name);
        std::string_view resolvedSpelling = resolved_;
        if (type == DT_LNK) {
            linkResolved_ = PathText::resolved(resolved_);
            resolvedSpelling = linkResolved_;
        } else if (type == DT_UNKNOWN) {
            struct stat status {};
            if (reader_.statAt(frame.descriptor, name, status) == 0 && S_ISLNK(status.st_mode)) {
                type = DT_LNK;
                linkResolved_ = PathText::resolved(resolved_);
                resolvedSpelling = linkResolved_;
            }
        }

        Entry entry{frame.descriptor, name, type, PathSpellingsView(standardized_, resolvedSpelling)};
        if (!visitor.visit(entry) || type == DT_LNK) {
            continue;
        }

        int descriptor = reader_.openDirectoryAt(frame.descriptor, name);
        if (descriptor < 0) {
            visitor.listingFailed(standardized_, -descriptor);
            continue;
        }
        struct stat status {};
        if (::fstat(descriptor, &status) != 0) {
            int error = errno;
            ::close(descriptor);
            visitor.listingFailed(standardized_, error);
            continue;
        }
        Identity identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
        bool isCycle = false;
        for (const auto& ancestor : frames_) {
            if (ancestor.identity == identity) {
                isCycle = true;
                break;
            }
        }
        if (isCycle) {
            ::close(descriptor);
            visitor.listingFailed(standardized_, ELOOP);
            continue;
        }
        DIR* listing = ::fdopendir(descriptor);
        if (listing == nullptr) {
            int error = errno;
            ::close(descriptor);
            visitor.listingFailed(standardized_, error);
            continue;
        }
        std::string childName = name; // `name` may live in the listing buffer or in `pending`
        frames_.emplace_back();
        auto& child = frames_.back();
        child.listing = listing;
        child.descriptor = descriptor;
        child.identity = identity;
        child.name = std::move(childName);
        child.standardizedLength = standardized_.size();
        child.resolvedLength = resolved_.size();
        noteOpened();
        if (openFolders_ > openFolderLimit_) {
            releaseShallowestOpenFrame(visitor);
        }
    }
    closeAll();
    return outcome;
}

} // namespace duruzivoza

#include "Measurement/DirectoryWalk.h"

#include "Measurement/WalkerPool.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace duruzivoza {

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

unsigned char typeOf(const struct stat& status) {
    switch (status.st_mode & S_IFMT) {
    case S_IFDIR:
        return DT_DIR;
    case S_IFLNK:
        return DT_LNK;
    case S_IFREG:
        return DT_REG;
    case S_IFIFO:
        return DT_FIFO;
    case S_IFSOCK:
        return DT_SOCK;
    case S_IFCHR:
        return DT_CHR;
    case S_IFBLK:
        return DT_BLK;
    default:
        return DT_UNKNOWN;
    }
}

} // namespace

struct DirectoryWalk::Frame {
    struct Item {
        std::uint32_t nameOffset = 0;
        unsigned char type = DT_UNKNOWN;
        bool isAdmitted = false;
        bool isExamined = false;
        std::int32_t linkResolved = -1; // index into linkResolved when the entry is a link
        Examination examination;
    };
    struct Pending {
        std::string name;
        unsigned char type;
    };

    DIR* listing = nullptr; // while listing straight from the folder
    bool listingEnded = false;
    int descriptor = -1; // the open folder (the listing's own while listing)
    // Without a listing, the rest of the folder's entries, read before it was closed.
    std::vector<Pending> pending;
    std::size_t nextPending = 0;

    // The current batch.
    std::string names; // NUL-terminated names, back to back
    std::vector<Item> items;
    std::vector<std::string> linkResolved;
    std::size_t nextItem = 0;

    Identity identity;
    std::string name; // name in the parent folder; empty for the root
    std::size_t standardizedLength = 0;
    std::size_t resolvedLength = 0;

    const char* nameOf(const Item& item) const { return names.data() + item.nameOffset; }
};

// Examines the admitted entries of a batch: the calling thread together with
// a few threads of the shared walker pool, each taking a small slice at a
// time.
class DirectoryWalk::Examiner {
public:
    struct Work {
        const char* name;
        Examination* examination;
    };

    Examiner(const EntryReader& reader, std::size_t helpers)
        : reader_(reader), helpers_(helpers), pool_(WalkerPool::shared()) {}

    void examine(int directory, std::vector<Work>& work) {
        Work* items = work.data();
        pool_->run(work.size(), slice, helpers_, [this, directory, items](std::size_t begin, std::size_t end) {
            for (std::size_t index = begin; index < end; ++index) {
                auto& examination = *items[index].examination;
                examination.error = -reader_.statAt(directory, items[index].name, examination.status);
            }
        });
    }

private:
    static constexpr std::size_t slice = 8;

    const EntryReader& reader_;
    std::size_t helpers_;
    std::shared_ptr<WalkerPool> pool_;
};

std::size_t DirectoryWalk::defaultHelperThreads() {
    unsigned cores = std::thread::hardware_concurrency();
    if (cores <= 1) {
        return 0;
    }
    return std::min<std::size_t>(3, cores - 1);
}

DirectoryWalk::DirectoryWalk(const EntryReader& reader, std::stop_token stop)
    : DirectoryWalk(reader, std::move(stop), Options{}) {}

DirectoryWalk::DirectoryWalk(const EntryReader& reader, std::stop_token stop, Options options)
    : reader_(reader), stop_(std::move(stop)), options_(options) {
    options_.openFolderLimit = std::max<std::size_t>(options_.openFolderLimit, 2);
    options_.batchSize = std::max<std::size_t>(options_.batchSize, 1);
}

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
        closeFrame(*frame);
    }
    frames_.clear();
}

void DirectoryWalk::noteOpened() {
    ++openFolders_;
    peakOpenFolders_ = std::max(peakOpenFolders_, openFolders_);
}

std::string_view DirectoryWalk::standardizedPathOf(std::size_t index) const {
    return std::string_view(standardized_).substr(0, frames_[index]->standardizedLength);
}

void DirectoryWalk::releaseShallowestOpenFrame(Visitor& visitor) {
    for (std::size_t index = 0; index + 1 < frames_.size(); ++index) {
        auto& frame = *frames_[index];
        if (frame.descriptor < 0) {
            continue;
        }
        if (frame.listing != nullptr && !frame.listingEnded) {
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
        }
        closeFrame(frame);
        return;
    }
}

bool DirectoryWalk::reopen(std::size_t index, Visitor& visitor) {
    // Start from the nearest folder above that is still open, else from the root's path.
    std::size_t start = index;
    while (start > 0 && frames_[start - 1]->descriptor < 0) {
        --start;
    }
    int current = start == 0 ? AT_FDCWD : frames_[start - 1]->descriptor;
    bool currentIsOwned = false;
    for (std::size_t step = start; step <= index; ++step) {
        const char* name = step == 0 ? rootPath_.c_str() : frames_[step]->name.c_str();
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
                frames_[step]->identity) {
            // Something else now stands where the folder was.
            ::close(descriptor);
            visitor.listingFailed(standardizedPathOf(index), ENOENT);
            return false;
        }
        current = descriptor;
        currentIsOwned = true;
    }
    frames_[index]->descriptor = current;
    noteOpened();
    return true;
}

// Puts the item's spellings into the path buffers (resolvedSpelling_ points
// at the resolved one).
void DirectoryWalk::spell(const Frame& frame, std::size_t item) {
    const auto& entry = frame.items[item];
    standardized_.resize(frame.standardizedLength);
    resolved_.resize(frame.resolvedLength);
    std::string_view name = frame.nameOf(entry);
    appendComponent(standardized_, name);
    appendComponent(resolved_, name);
    resolvedSpelling_ = entry.linkResolved >= 0 ? std::string_view(frame.linkResolved[entry.linkResolved])
                                                : std::string_view(resolved_);
}

// Reads the next batch of the folder at `index`, asks the visitor which
// entries it admits and examines those. False when the folder has no more
// entries (or can no longer be read).
bool DirectoryWalk::refill(std::size_t index, Visitor& visitor) {
    auto& frame = *frames_[index];
    frame.names.clear();
    frame.items.clear();
    frame.linkResolved.clear();
    frame.nextItem = 0;
    bool hasMore = (frame.listing != nullptr && !frame.listingEnded) || frame.nextPending < frame.pending.size();
    if (!hasMore) {
        return false;
    }
    if (frame.descriptor < 0 && !reopen(index, visitor)) {
        return false;
    }

    auto addItem = [&frame](const char* name, unsigned char type) {
        Frame::Item item;
        item.nameOffset = static_cast<std::uint32_t>(frame.names.size());
        item.type = type;
        frame.names.append(name);
        frame.names.push_back('\0');
        frame.items.push_back(item);
    };
    while (frame.items.size() < options_.batchSize) {
        if (frame.listing != nullptr && !frame.listingEnded) {
            errno = 0;
            dirent* entry = ::readdir(frame.listing);
            if (entry == nullptr) {
                if (errno != 0) {
                    visitor.listingFailed(standardizedPathOf(index), errno);
                }
                frame.listingEnded = true;
                break;
            }
            if (!isDotOrDotDot(entry->d_name)) {
                addItem(entry->d_name, entry->d_type);
            }
        } else {
            if (frame.nextPending >= frame.pending.size()) {
                break;
            }
            const auto& pending = frame.pending[frame.nextPending++];
            addItem(pending.name.c_str(), pending.type);
        }
    }
    if (frame.nextPending > 0 && frame.nextPending >= frame.pending.size()) {
        frame.pending.clear();
        frame.pending.shrink_to_fit();
        frame.nextPending = 0;
    }
    if (frame.items.empty()) {
        return false;
    }

    // Spell each entry, learn the types the listing left open, and ask the visitor.
    std::vector<Examiner::Work> work;
    for (std::size_t item = 0; item < frame.items.size(); ++item) {
        auto& entry = frame.items[item];
        const char* name = frame.nameOf(entry);
        if (entry.type == DT_UNKNOWN && frame.descriptor >= 0) {
            entry.examination.error = -reader_.statAt(frame.descriptor, name, entry.examination.status);
            entry.isExamined = true;
            if (entry.examination.error == 0) {
                entry.type = typeOf(entry.examination.status);
            }
        }
        if (entry.type == DT_LNK) {
            standardized_.resize(frame.standardizedLength);
            resolved_.resize(frame.resolvedLength);
            appendComponent(resolved_, name);
            entry.linkResolved = static_cast<std::int32_t>(frame.linkResolved.size());
            frame.linkResolved.push_back(PathText::resolved(resolved_));
        }
        spell(frame, item);
        Entry candidate{name, entry.type, PathSpellingsView(standardized_, resolvedSpelling_)};
        entry.isAdmitted = visitor.admits(candidate);
        if (entry.isAdmitted && !entry.isExamined) {
            work.push_back(Examiner::Work{name, &entry.examination});
            entry.isExamined = true;
        }
    }
    if (work.size() >= options_.parallelThreshold && options_.helperThreads > 0 && frame.descriptor >= 0) {
        if (!examiner_) {
            examiner_ = std::make_unique<Examiner>(reader_, options_.helperThreads);
        }
        examiner_->examine(frame.descriptor, work);
    } else {
        for (auto& item : work) {
            item.examination->error =
                frame.descriptor >= 0 ? -reader_.statAt(frame.descriptor, item.name, item.examination->status) : EBADF;
        }
    }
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

    frames_.push_back(std::make_unique<Frame>());
    frames_.back()->identity = rootIdentity;
    frames_.back()->standardizedLength = standardized_.size();
    frames_.back()->resolvedLength = resolved_.size();
    if (!reopen(0, visitor)) {
        closeAll();
        return Outcome::finished;
    }
    frames_.back()->listing = ::fdopendir(frames_.back()->descriptor);
    if (frames_.back()->listing == nullptr) {
        int error = errno;
        closeAll();
        visitor.listingFailed(root.standardized, error);
        return Outcome::finished;
    }
    visitor.folderEntered(root.standardized);

    Outcome outcome = Outcome::finished;
    while (!frames_.empty()) {
        if (stop_.stop_requested()) {
            outcome = Outcome::stopped;
            break;
        }
        std::size_t index = frames_.size() - 1;
        Frame& frame = *frames_[index];
        if (frame.nextItem >= frame.items.size() && !refill(index, visitor)) {
            closeFrame(frame);
            standardized_.resize(frame.standardizedLength);
            visitor.folderFinished(standardized_);
            frames_.pop_back();
            continue;
        }
        std::size_t item = frame.nextItem++;
        const auto& current = frame.items[item];
        spell(frame, item);
        Entry entry{frame.nameOf(current), current.type, PathSpellingsView(standardized_, resolvedSpelling_),
                    current.isAdmitted && current.isExamined ? &current.examination : nullptr};
        if (!visitor.visit(entry) || current.type == DT_LNK) {
            continue;
        }

        if (frame.descriptor < 0 && !reopen(index, visitor)) {
            // The folder is gone: nothing more of it can be listed.
            frame.nextItem = frame.items.size();
            frame.pending.clear();
            frame.nextPending = 0;
            continue;
        }
        int descriptor = reader_.openDirectoryAt(frame.descriptor, frame.nameOf(current));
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
        bool isCycle = std::any_of(frames_.begin(), frames_.end(),
                                   [&](const auto& ancestor) { return ancestor->identity == identity; });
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
        auto child = std::make_unique<Frame>();
        child->listing = listing;
        child->descriptor = descriptor;
        child->identity = identity;
        child->name = frame.nameOf(current);
        child->standardizedLength = standardized_.size();
        child->resolvedLength = resolved_.size();
        frames_.push_back(std::move(child));
        noteOpened();
        if (openFolders_ > options_.openFolderLimit) {
            releaseShallowestOpenFrame(visitor);
        }
        visitor.folderEntered(standardized_);
    }
    closeAll();
    return outcome;
}

} // namespace duruzivoza

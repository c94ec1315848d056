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
        // Examined when the folder was read ahead.
        bool isExamined = false;
        Examination examination{};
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
    // The batch's subfolders read ahead, by item (empty when there are none).
    std::vector<std::unique_ptr<ReadAhead>> readAhead;

    Identity identity;
    std::string name; // name in the parent folder; empty for the root
    std::size_t standardizedLength = 0;
    std::size_t resolvedLength = 0;

    const char* nameOf(const Item& item) const { return names.data() + item.nameOffset; }
};

// A subfolder listed and examined ahead of its visit.
struct DirectoryWalk::ReadAhead {
    std::size_t item = 0;
    Identity identity;
    DIR* listing = nullptr;
    bool isUsable = false;
    std::vector<Frame::Pending> entries;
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

    // Lists the folders (each on one thread), then examines all their
    // entries in slices; a folder that fails anywhere is left unusable.
    void readAhead(int parent, std::vector<ReadAhead*>& folders, std::size_t entryLimit) {
        ReadAhead** list = folders.data();
        pool_->run(folders.size(), 1, helpers_, [this, parent, list, entryLimit](std::size_t begin, std::size_t end) {
            for (std::size_t index = begin; index < end; ++index) {
                list[index]->isUsable = listAhead(parent, *list[index], entryLimit);
            }
        });
        struct Listed {
            ReadAhead* folder;
            Frame::Pending* entry;
        };
        std::vector<Listed> work;
        for (auto* folder : folders) {
            if (folder->isUsable) {
                for (auto& entry : folder->entries) {
                    work.push_back(Listed{folder, &entry});
                }
            }
        }
        Listed* items = work.data();
        pool_->run(work.size(), slice, helpers_, [this, items](std::size_t begin, std::size_t end) {
            for (std::size_t index = begin; index < end; ++index) {
                auto& entry = *items[index].entry;
                entry.examination.error = -reader_.statAt(::dirfd(items[index].folder->listing), entry.name.c_str(),
                                                          entry.examination.status);
                entry.isExamined = true;
                if (entry.examination.error == 0) {
                    entry.type = typeOf(entry.examination.status);
                }
            }
        });
        for (auto* folder : folders) {
            if (folder->listing != nullptr) {
                ::closedir(folder->listing);
                folder->listing = nullptr;
            }
        }
    }

private:
    static constexpr std::size_t slice = 8;

    bool listAhead(int parent, ReadAhead& folder, std::size_t entryLimit) const {
        int descriptor = reader_.openDirectoryAt(parent, folder.entries.front().name.c_str());
        folder.entries.clear();
        if (descriptor < 0) {
            return false;
        }
        struct stat status {};
        if (::fstat(descriptor, &status) != 0 ||
            Identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)} !=
                folder.identity) {
            ::close(descriptor);
            return false;
        }
        folder.listing = ::fdopendir(descriptor);
        if (folder.listing == nullptr) {
            ::close(descriptor);
            return false;
        }
        for (;;) {
            errno = 0;
            dirent* entry = ::readdir(folder.listing);
            if (entry == nullptr) {
                return errno == 0;
            }
            if (isDotOrDotDot(entry->d_name)) {
                continue;
            }
            if (folder.entries.size() >= entryLimit) {
                return false;
            }
            folder.entries.push_back(Frame::Pending{entry->d_name, entry->d_type});
        }
    }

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
        dropReadAhead(*frame);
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
    dropReadAhead(frame);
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

    auto addItem = [&frame](const char* name, unsigned char type, const Frame::Pending* examined = nullptr) {
        Frame::Item item;
        item.nameOffset = static_cast<std::uint32_t>(frame.names.size());
        item.type = type;
        if (examined != nullptr && examined->isExamined) {
            item.isExamined = true;
            item.examination = examined->examination;
        }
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
            addItem(pending.name.c_str(), pending.type, &pending);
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
        if (entry.type == DT_UNKNOWN && !entry.isExamined && frame.descriptor >= 0) {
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
    if (options_.readAheadFolders > 0 && options_.helperThreads > 0 && frame.descriptor >= 0) {
        readAhead(frame, visitor);
    }
    return true;
}

void DirectoryWalk::dropReadAhead(Frame& frame) {
    for (const auto& ahead : frame.readAhead) {
        if (ahead) {
            --readAheadHeld_;
        }
    }
    frame.readAhead.clear();
}

// Lists and examines ahead the batch's subfolders that qualify, as far as the
// budget of held folders allows.
void DirectoryWalk::readAhead(Frame& frame, Visitor& visitor) {
    std::vector<std::unique_ptr<ReadAhead>> candidates;
    for (std::size_t item = 0; item < frame.items.size(); ++item) {
        if (readAheadHeld_ + candidates.size() >= options_.readAheadFolders) {
            break;
        }
        const auto& entry = frame.items[item];
        if (!entry.isAdmitted || !entry.isExamined || entry.examination.error != 0 ||
            !S_ISDIR(entry.examination.status.st_mode) ||
            static_cast<std::uint64_t>(entry.examination.status.st_dev) != frame.identity.device) {
            continue;
        }
        spell(frame, item);
        Entry folder{frame.nameOf(entry), entry.type, PathSpellingsView(standardized_, resolvedSpelling_),
                     &entry.examination};
        if (!visitor.readsAhead(folder)) {
            continue;
        }
        auto ahead = std::make_unique<ReadAhead>();
        ahead->item = item;
        ahead->identity = Identity{static_cast<std::uint64_t>(entry.examination.status.st_dev),
                                   static_cast<std::uint64_t>(entry.examination.status.st_ino)};
        // The name travels in the first entry until the folder is listed.
        ahead->entries.push_back(Frame::Pending{frame.nameOf(entry), DT_DIR});
        candidates.push_back(std::move(ahead));
    }
    if (candidates.empty()) {
        return;
    }
    if (!examiner_) {
        examiner_ = std::make_unique<Examiner>(reader_, options_.helperThreads);
    }
    std::vector<ReadAhead*> folders;
    for (auto& candidate : candidates) {
        folders.push_back(candidate.get());
    }
    examiner_->readAhead(frame.descriptor, folders, options_.readAheadEntryLimit);
    frame.readAhead.resize(frame.items.size());
    for (auto& candidate : candidates) {
        if (candidate->isUsable) {
            ++readAheadHeld_;
            frame.readAhead[candidate->item] = std::move(candidate);
        }
    }
}

DirectoryWalk::Outcome DirectoryWalk::walk(const std::string& rootPath, const PathSpellings& root,
                                           Identity rootIdentity, Visitor& visitor) {
    closeAll();
    openFolders_ = 0;
    peakOpenFolders_ = 0;
    readAheadHeld_ = 0;
    foldersReadAhead_ = 0;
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
            dropReadAhead(frame);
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
        std::unique_ptr<ReadAhead> ahead;
        if (item < frame.readAhead.size() && frame.readAhead[item]) {
            ahead = std::move(frame.readAhead[item]);
            --readAheadHeld_;
        }
        auto child = std::make_unique<Frame>();
        if (ahead && ahead->identity == identity) {
            // Listed already: only the descriptor is kept, for the folders below.
            child->listingEnded = true;
            child->pending = std::move(ahead->entries);
            ++foldersReadAhead_;
        } else {
            DIR* listing = ::fdopendir(descriptor);
            if (listing == nullptr) {
                int error = errno;
                ::close(descriptor);
                visitor.listingFailed(standardized_, error);
                continue;
            }
            child->listing = listing;
        }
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

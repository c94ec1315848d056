#include "Measurement/DirectoryWalk.h"

#include "Measurement/WalkerPool.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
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
        bool isAdmissionKnown = false;
        bool isExamined = false;
        std::int32_t linkResolved = -1; // index into linkResolved when the entry is a link
        Examination examination;
    };
    struct Pending {
        std::string name;
        unsigned char type;
        // Examined when the folder was read ahead.
        bool isExamined = false;
        // Whether the visitor admits the entry, when already asked (read ahead).
        bool isAdmissionKnown = false;
        bool isAdmitted = false;
        Examination examination{};
    };

    DIR* listing = nullptr; // while listing straight from the folder
    bool listingEnded = false;
    // Listed by a read-ahead, which offered its subfolders.
    bool isReadAhead = false;
    int descriptor = -1; // the open folder (the listing's own while listing)
    // Without a listing, the rest of the folder's entries, read before it was closed.
    std::vector<Pending> pending;
    std::size_t nextPending = 0;

    // The current batch.
    std::string names; // NUL-terminated names, back to back
    std::vector<Item> items;
    std::vector<std::string> linkResolved;
    std::size_t nextItem = 0;
    // The position of the batch's first item in the folder's listing.
    std::uint32_t batchStart = 0;

    Identity identity;
    std::string name; // name in the parent folder; empty for the root
    // The positions in their folders' listings of the folders from the root
    // down to this one: the walk meets folders in the order of these keys.
    std::vector<std::uint32_t> key;
    // The path to open the folder by from the working folder (kept only
    // while reading ahead).
    std::string openPath;
    std::size_t standardizedLength = 0;
    std::size_t resolvedLength = 0;
    // Its subfolders offered to be read ahead, in listing order, and the
    // first the walk has neither entered nor passed.
    std::vector<std::shared_ptr<AheadFolder>> ahead;
    std::size_t nextAhead = 0;

    const char* nameOf(const Item& item) const { return names.data() + item.nameOffset; }
};

// Examines the admitted entries of a batch: the calling thread together with
// a few threads of the shared walker pool, each taking a small slice at a
// time.
class DirectoryWalk::Examiner {
public:
    using Work = ExaminerWork;

    Examiner(const EntryReader& reader, std::size_t helpers)
        : reader_(reader), helpers_(helpers), pool_(WalkerPool::shared()) {}

    void examine(int directory, std::vector<Work>& work) {
        Work* items = work.data();
        pool_->run(work.size(), slice, helpers_, [this, directory, items](std::size_t begin, std::size_t end) {
            for (std::size_t index = begin; index < end; ++index) {
                auto& examination = *items[index].examination;
                examination.error =
                    -reader_.examineAt(directory, items[index].name, examination.status, examination.birthTime);
            }
        });
    }

private:
    static constexpr std::size_t slice = 8;

    const EntryReader& reader_;
    std::size_t helpers_;
    std::shared_ptr<WalkerPool> pool_;
};

// Lists subfolders and examines their entries ahead of the walk, on the
// shared pool's helpers, while the walk goes on: always the folder the walk
// will enter first of those waiting. A helper that has listed a folder offers
// its subfolders in turn. Helpers list nothing more while what is held passes
// a budget of folders and entries; the walk taking or passing folders makes
// room again.
//
// Each folder offered is a record that its parent holds (the parent's frame,
// or the parent's own record while it waits for the walk), together with its
// siblings in listing order. So the walk finds the folder it enters in the
// frame it is listing, and takes it through the record's state alone: the lock
// that orders the helpers' work is not the walk's to wait for. A record moves
// from waiting to listing (claimed by whoever lists it: a helper, or the walk
// when it gets there first), then to listed, and ends taken (by the walk) or
// dropped (the walk passed it, or something else stands in its place).
// Whoever lists a folder holds a reference of its own to it until it is done;
// a folder dropped while it is being listed has its listing thrown away by its
// lister. A folder is thus never freed while it is being listed, and the
// walk's end waits for the helpers still listing (the pool's detach).
struct DirectoryWalk::AheadFolder {
    enum class State { waiting, listing, listed, taken, dropped };

    // The positions in their folders' listings from the root down to this one.
    std::vector<std::uint32_t> key;
    std::string name;
    std::string openPath;
    std::string standardized;
    std::string resolved;
    Identity identity;
    std::atomic<State> state = State::waiting;
    // Set by its lister before it is marked listed, and left alone after.
    bool isUsable = false;
    std::vector<Frame::Pending> entries;
    std::vector<std::shared_ptr<AheadFolder>> subfolders;

    std::uint32_t position() const { return key.back(); }
};

class DirectoryWalk::Prefetcher final : public WalkerPool::Source {
public:
    using Folder = AheadFolder;
    using State = Folder::State;
    using Folders = std::vector<std::shared_ptr<Folder>>;

    Prefetcher(const EntryReader& reader, const Visitor& visitor, const Options& options)
        : reader_(reader), visitor_(visitor), helpers_(options.helperThreads), folderLimit_(options.readAheadFolders),
          entryBudget_(options.readAheadEntries), entryLimit_(options.readAheadEntryLimit),
          pool_(WalkerPool::shared()) {
        pool_->attach(*this);
    }

    ~Prefetcher() override { pool_->detach(*this); }

    Prefetcher(const Prefetcher&) = delete;
    Prefetcher& operator=(const Prefetcher&) = delete;

    // The walk's: folders it listed itself, to be read ahead.
    void offer(const Folders& folders) {
        std::size_t added = 0;
        {
            std::lock_guard lock(mutex_);
            added = queue(folders);
        }
        pool_->offer(added);
    }

    // The walk's: the listing of the folder at `position` of the frame's
    // folders read ahead, when it was read ahead as that very folder (by name
    // and identity). A helper still listing it is waited for, and one not yet
    // begun is listed here. Folders of the frame before it are dropped: the
    // walk has passed them.
    std::shared_ptr<Folder> take(Folders& folders, std::size_t& next, std::uint32_t position, std::string_view name,
                                 Identity identity) {
        while (next < folders.size() && folders[next]->position() < position) {
            drop(*folders[next++]);
        }
        if (next >= folders.size() || folders[next]->position() != position) {
            return nullptr;
        }
        std::shared_ptr<Folder> folder = folders[next++];
        if (folder->identity != identity || folder->name != name) {
            drop(*folder);
            return nullptr;
        }
        auto state = State::waiting;
        if (folder->state.compare_exchange_strong(state, State::listing)) {
            listClaimed(folder);
        } else if (state == State::listing) {
            awaitListed(*folder);
        }
        state = State::listed;
        if (!folder->state.compare_exchange_strong(state, State::taken)) {
            return nullptr;
        }
        release(*folder);
        if (!folder->isUsable) {
            return nullptr;
        }
        return folder;
    }

    // The walk's: whether the frame offered the folder at `position` to be
    // read ahead (and has not passed it).
    static bool isOffered(const Folders& folders, std::size_t next, std::uint32_t position) {
        while (next < folders.size() && folders[next]->position() < position) {
            ++next;
        }
        return next < folders.size() && folders[next]->position() == position;
    }

    // The walk's: drops the folders it did not enter (its frame is done).
    void dropRest(const Folders& folders, std::size_t next) {
        for (; next < folders.size(); ++next) {
            drop(*folders[next]);
        }
    }

    bool serveOne() override {
        std::shared_ptr<Folder> folder;
        {
            std::lock_guard lock(mutex_);
            if (serving_ >= helpers_) {
                return false;
            }
            folder = claimNext();
            if (!folder) {
                return false;
            }
            ++serving_;
        }
        listClaimed(folder);
        std::lock_guard lock(mutex_);
        --serving_;
        return true;
    }

private:
    // Lists a folder claimed by the calling thread and marks it listed, unless
    // it was dropped meanwhile; queues its subfolders in turn.
    void listClaimed(const std::shared_ptr<Folder>& folder) {
        auto subfolders = list(*folder);
        folder->subfolders = subfolders;
        held_.fetch_add(folder->entries.size());
        heldFolders_.fetch_add(1);
        std::size_t added = 0;
        bool isListed = false;
        {
            // Queued before the folder shows as listed: once it does, the
            // walk may take its subfolders and no helper touches them.
            std::lock_guard lock(mutex_);
            added = queue(subfolders);
            auto state = State::listing;
            isListed = folder->state.compare_exchange_strong(state, State::listed);
        }
        if (!isListed) {
            // Dropped while it was listed: its listing goes.
            for (const auto& subfolder : subfolders) {
                drop(*subfolder);
            }
            release(*folder);
            folder->subfolders.clear();
            folder->entries.clear();
        } else if (awaited_.load() == folder.get()) {
            std::lock_guard lock(awaitMutex_);
            listed_.notify_all();
        }
        pool_->offer(added);
    }

    // The walk's: sleeps until the helper listing the folder is done with it.
    void awaitListed(const Folder& folder) {
        std::unique_lock lock(awaitMutex_);
        awaited_.store(&folder);
        listed_.wait(lock, [&folder] { return folder.state.load() != State::listing; });
        awaited_.store(nullptr);
    }

    // Marks a folder dropped, with everything read ahead below it, and frees
    // its room in the budget.
    void drop(Folder& folder) {
        auto state = folder.state.load();
        while (state == State::waiting || state == State::listing || state == State::listed) {
            if (folder.state.compare_exchange_weak(state, State::dropped)) {
                break;
            }
        }
        if (state == State::listed) {
            release(folder);
            for (const auto& subfolder : folder.subfolders) {
                drop(*subfolder);
            }
        }
    }

    // A listed folder no longer held (taken or dropped): helpers that stopped
    // for want of room are offered work again.
    void release(const Folder& folder) {
        held_.fetch_sub(folder.entries.size());
        heldFolders_.fetch_sub(1);
        if (isStalled_.load() && hasRoomToResume()) {
            isStalled_.store(false);
            pool_->offer(helpers_);
        }
    }

    bool hasRoom() const { return heldFolders_.load() < folderLimit_ && held_.load() < entryBudget_; }
    // Stopped helpers are offered work once a quarter of the budget is free
    // again, not for every folder taken: waking them costs the walk.
    bool hasRoomToResume() const {
        return heldFolders_.load() <= folderLimit_ - folderLimit_ / 4 &&
               held_.load() <= entryBudget_ - entryBudget_ / 4;
    }

    // With the lock held: queues folders to be listed; answers how many.
    std::size_t queue(const Folders& folders) {
        for (const auto& folder : folders) {
            waiting_.emplace(folder->key, folder);
        }
        return folders.size();
    }

    // With the lock held: claims the waiting folder the walk will enter first,
    // unless the budget is spent.
    std::shared_ptr<Folder> claimNext() {
        while (!waiting_.empty()) {
            if (!hasRoom()) {
                // Whoever frees room next offers work again (it sees the mark,
                // or this helper sees the room).
                isStalled_.store(true);
                if (!hasRoom()) {
                    return nullptr;
                }
                isStalled_.store(false);
            }
            auto first = waiting_.begin();
            std::shared_ptr<Folder> folder = std::move(first->second);
            waiting_.erase(first);
            auto state = State::waiting;
            if (folder->state.compare_exchange_strong(state, State::listing)) {
                return folder;
            }
        }
        return nullptr;
    }

    // Without the lock: opens, lists and examines the folder; answers its
    // subfolders to be read ahead in turn.
    std::vector<std::shared_ptr<Folder>> list(Folder& folder) const {
        folder.isUsable = false;
        folder.entries.clear();
        int descriptor = reader_.openDirectoryAt(AT_FDCWD, folder.openPath.c_str());
        if (descriptor < 0) {
            return {};
        }
        struct stat status {};
        if (::fstat(descriptor, &status) != 0 ||
            Identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)} !=
                folder.identity) {
            ::close(descriptor);
            return {};
        }
        DIR* listing = ::fdopendir(descriptor);
        if (listing == nullptr) {
            ::close(descriptor);
            return {};
        }
        bool isComplete = false;
        for (;;) {
            errno = 0;
            dirent* entry = ::readdir(listing);
            if (entry == nullptr) {
                isComplete = errno == 0;
                break;
            }
            if (isDotOrDotDot(entry->d_name)) {
                continue;
            }
            if (folder.entries.size() >= entryLimit_) {
                break;
            }
            folder.entries.push_back(Frame::Pending{entry->d_name, entry->d_type});
        }
        if (!isComplete) {
            ::closedir(listing);
            folder.entries.clear();
            return {};
        }
        int directory = ::dirfd(listing);
        std::string standardized;
        std::string resolved;
        for (auto& entry : folder.entries) {
            entry.examination.error = -reader_.examineAt(directory, entry.name.c_str(), entry.examination.status,
                                                         entry.examination.birthTime);
            entry.isExamined = true;
            if (entry.examination.error == 0) {
                entry.type = typeOf(entry.examination.status);
            }
            // The walk asks the same when it visits the folder, with the same
            // spellings; a link's resolved one is left for the walk to work out.
            if (entry.type != DT_LNK) {
                standardized = folder.standardized;
                appendComponent(standardized, entry.name);
                resolved = folder.resolved;
                appendComponent(resolved, entry.name);
                entry.isAdmitted =
                    visitor_.admits(Entry{entry.name.c_str(), entry.type, PathSpellingsView(standardized, resolved)});
                entry.isAdmissionKnown = true;
            }
        }
        ::closedir(listing);
        folder.isUsable = true;

        std::vector<std::shared_ptr<Folder>> subfolders;
        for (std::size_t index = 0; index < folder.entries.size(); ++index) {
            const auto& entry = folder.entries[index];
            if (entry.examination.error != 0 || !S_ISDIR(entry.examination.status.st_mode) ||
                static_cast<std::uint64_t>(entry.examination.status.st_dev) != folder.identity.device) {
                continue;
            }
            standardized = folder.standardized;
            appendComponent(standardized, entry.name);
            resolved = folder.resolved;
            appendComponent(resolved, entry.name);
            Entry candidate{entry.name.c_str(), DT_DIR, PathSpellingsView(standardized, resolved), &entry.examination};
            if (!entry.isAdmitted || !visitor_.readsAhead(candidate)) {
                continue;
            }
            auto subfolder = std::make_shared<Folder>();
            subfolder->key = folder.key;
            subfolder->key.push_back(static_cast<std::uint32_t>(index));
            subfolder->name = entry.name;
            subfolder->openPath = folder.openPath;
            appendComponent(subfolder->openPath, entry.name);
            subfolder->standardized = standardized;
            subfolder->resolved = resolved;
            subfolder->identity = Identity{static_cast<std::uint64_t>(entry.examination.status.st_dev),
                                           static_cast<std::uint64_t>(entry.examination.status.st_ino)};
            subfolders.push_back(std::move(subfolder));
        }
        return subfolders;
    }

    const EntryReader& reader_;
    const Visitor& visitor_;
    std::size_t helpers_;
    std::size_t folderLimit_;
    std::size_t entryBudget_;
    std::size_t entryLimit_;
    std::shared_ptr<WalkerPool> pool_;

    // Orders the helpers' work.
    std::mutex mutex_;
    // Folders offered and not yet claimed, in the walk's order.
    std::multimap<std::vector<std::uint32_t>, std::shared_ptr<Folder>> waiting_;
    std::size_t serving_ = 0;

    // Entries and folders listed and not yet taken or dropped.
    std::atomic<std::size_t> held_ = 0;
    std::atomic<std::size_t> heldFolders_ = 0;
    // Set by a helper that found no room.
    std::atomic<bool> isStalled_ = false;

    // The walk sleeps on it while a helper lists the folder it enters.
    std::mutex awaitMutex_;
    std::condition_variable listed_;
    std::atomic<const Folder*> awaited_ = nullptr;
};

std::size_t DirectoryWalk::defaultHelperThreads() { return WalkerPool::defaultThreads(); }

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
    // Helpers still listing ahead are waited for first.
    prefetcher_.reset();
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
    frame.batchStart += static_cast<std::uint32_t>(frame.items.size());
    frame.names.clear();
    frame.items.clear();
    frame.linkResolved.clear();
    frame.nextItem = 0;
    bool hasMore = (frame.listing != nullptr && !frame.listingEnded) || frame.nextPending < frame.pending.size();
    if (!hasMore) {
        return false;
    }
    // A folder read ahead has every entry examined already: it is opened
    // only for a folder below it that was not.
    if (frame.descriptor < 0 && !frame.isReadAhead && !reopen(index, visitor)) {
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
        if (examined != nullptr && examined->isAdmissionKnown) {
            item.isAdmissionKnown = true;
            item.isAdmitted = examined->isAdmitted;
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

    // Spell each entry, learn the types the listing left open, and ask the
    // visitor (unless a read-ahead has asked it already).
    auto& work = work_;
    work.clear();
    for (std::size_t item = 0; item < frame.items.size(); ++item) {
        auto& entry = frame.items[item];
        const char* name = frame.nameOf(entry);
        if (entry.type == DT_UNKNOWN && !entry.isExamined && frame.descriptor >= 0) {
            entry.examination.error =
                -reader_.examineAt(frame.descriptor, name, entry.examination.status, entry.examination.birthTime);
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
        if (!entry.isAdmissionKnown) {
            spell(frame, item);
            Entry candidate{name, entry.type, PathSpellingsView(standardized_, resolvedSpelling_)};
            entry.isAdmitted = visitor.admits(candidate);
        }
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
            item.examination->error = frame.descriptor >= 0
                                          ? -reader_.examineAt(frame.descriptor, item.name, item.examination->status,
                                                               item.examination->birthTime)
                                          : EBADF;
        }
    }
    if (prefetcher_ && !frame.isReadAhead) {
        readAhead(frame, visitor);
    }
    return true;
}

// Offers the batch's subfolders that qualify to be read ahead (of a folder
// the walk lists itself: a helper that lists a folder offers its subfolders).
void DirectoryWalk::readAhead(Frame& frame, Visitor& visitor) {
    Prefetcher::Folders folders;
    for (std::size_t item = 0; item < frame.items.size(); ++item) {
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
        auto ahead = std::make_shared<AheadFolder>();
        ahead->key = frame.key;
        ahead->key.push_back(frame.batchStart + static_cast<std::uint32_t>(item));
        ahead->name = frame.nameOf(entry);
        ahead->openPath = frame.openPath;
        appendComponent(ahead->openPath, ahead->name);
        ahead->standardized = standardized_;
        ahead->resolved = resolvedSpelling_;
        ahead->identity = Identity{static_cast<std::uint64_t>(entry.examination.status.st_dev),
                                   static_cast<std::uint64_t>(entry.examination.status.st_ino)};
        frame.ahead.push_back(ahead);
        folders.push_back(std::move(ahead));
    }
    if (!folders.empty()) {
        prefetcher_->offer(folders);
    }
}

// The frame of the folder at `position` of `frame` when its listing is taken
// from the read-ahead (spelled in the path buffers already). The place is
// looked at once, without following a link, to be sure it is still the folder
// that was read ahead; the folder itself is not opened: only a folder below it
// that was not read ahead needs it open, and reopen() opens it then. Nothing
// when the folder was not read ahead as that very folder, or would close a
// cycle: the walk then opens it as any other.
std::unique_ptr<DirectoryWalk::Frame> DirectoryWalk::enterReadAhead(Frame& frame, std::uint32_t position) {
    if (!prefetcher_->isOffered(frame.ahead, frame.nextAhead, position)) {
        return nullptr;
    }
    const Frame::Item& current = frame.items[position - frame.batchStart];
    auto child = std::make_unique<Frame>();
    child->name = frame.nameOf(current);
    child->openPath = frame.openPath;
    appendComponent(child->openPath, child->name);
    struct stat status {};
    if (reader_.statAt(AT_FDCWD, child->openPath.c_str(), status) != 0 || !S_ISDIR(status.st_mode)) {
        return nullptr;
    }
    Identity identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    bool isCycle = std::any_of(frames_.begin(), frames_.end(),
                               [&](const auto& ancestor) { return ancestor->identity == identity; });
    if (isCycle) {
        return nullptr;
    }
    auto ahead = prefetcher_->take(frame.ahead, frame.nextAhead, position, child->name, identity);
    if (!ahead) {
        return nullptr;
    }
    child->identity = identity;
    child->key = frame.key;
    child->key.push_back(position);
    child->listingEnded = true;
    child->isReadAhead = true;
    child->pending = std::move(ahead->entries);
    child->ahead = std::move(ahead->subfolders);
    child->standardizedLength = standardized_.size();
    child->resolvedLength = resolved_.size();
    ++foldersReadAhead_;
    return child;
}

DirectoryWalk::Outcome DirectoryWalk::walk(const std::string& rootPath, const PathSpellings& root,
                                           Identity rootIdentity, Visitor& visitor) {
    closeAll();
    // Helpers reading ahead ask the visitor too: however the walk ends (a
    // visitor that throws included), none goes on once it has returned.
    struct Ending {
        DirectoryWalk& walk;
        ~Ending() { walk.closeAll(); }
    } ending{*this};
    openFolders_ = 0;
    peakOpenFolders_ = 0;
    foldersReadAhead_ = 0;
    rootPath_ = rootPath;
    standardized_ = root.standardized;
    resolved_ = root.resolved;

    frames_.push_back(std::make_unique<Frame>());
    frames_.back()->identity = rootIdentity;
    frames_.back()->standardizedLength = standardized_.size();
    frames_.back()->resolvedLength = resolved_.size();
    if (options_.readAheadFolders > 0 && options_.helperThreads > 0) {
        frames_.back()->openPath = rootPath_;
        prefetcher_ = std::make_unique<Prefetcher>(reader_, visitor, options_);
    }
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
            if (prefetcher_) {
                prefetcher_->dropRest(frame.ahead, frame.nextAhead);
            }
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

        auto position = frame.batchStart + static_cast<std::uint32_t>(item);
        if (prefetcher_) {
            if (auto child = enterReadAhead(frame, position)) {
                frames_.push_back(std::move(child));
                visitor.folderEntered(standardized_);
                continue;
            }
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
        auto child = std::make_unique<Frame>();
        child->key = frame.key;
        child->key.push_back(position);
        DIR* listing = ::fdopendir(descriptor);
        if (listing == nullptr) {
            int error = errno;
            ::close(descriptor);
            visitor.listingFailed(standardized_, error);
            continue;
        }
        child->listing = listing;
        child->descriptor = descriptor;
        child->identity = identity;
        child->name = frame.nameOf(current);
        if (prefetcher_) {
            child->openPath = frame.openPath;
            appendComponent(child->openPath, child->name);
        }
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

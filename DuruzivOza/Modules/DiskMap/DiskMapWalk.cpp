#include "Modules/DiskMap/DiskMapWalk.h"

#include "Measurement/DeduplicatingSizer.h"
#include "Measurement/DirectoryWalk.h"
#include "Measurement/FileMeasurement.h"
#include "Measurement/PathSpellings.h"
#include "Measurement/PrivacyGate.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Platform/LiveCloneProbe.h"
#include "Platform/MountInfo.h"
#include "Services/FilePackages/FilePackage.h"
#include "Support/CleanerLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace duruzivoza {

namespace {

using Kind = DiskMapNode::Kind;
using Clock = std::chrono::steady_clock;

constexpr std::size_t omissionLimitPerNode = 64;
constexpr std::size_t treeOmissionLimit = 500;
constexpr std::int64_t publishCheckSteps = 512;

std::string rootName(const std::string& standardized) {
    if (standardized == "/") {
        return "/";
    }
    auto slash = standardized.rfind('/');
    return slash == std::string::npos ? standardized : standardized.substr(slash + 1);
}

std::string errorText(int errnoValue) { return std::generic_category().message(errnoValue); }

struct ClosedMounts {
    // Mount points below which nothing is entered: hidden, network and
    // user-space mounts, as the last mount on each point shows them.
    std::set<std::string, std::less<>> points;
    // Devices of automount file systems: their folders may be automount points.
    std::set<std::uint64_t> automountDevices;
};

ClosedMounts closedMounts(const std::optional<std::string>& table) {
    ClosedMounts result;
    if (!table) {
        return result;
    }
    std::map<std::string, MountInfoEntry> lastOnPoint;
    for (auto& entry : MountInfo::parse(*table)) {
        if (entry.fileSystemType == "autofs") {
            result.automountDevices.insert(makedev(entry.major, entry.minor));
        }
        lastOnPoint[entry.mountPoint.string()] = std::move(entry);
    }
    for (const auto& [point, entry] : lastOnPoint) {
        if (MountInfo::isHidden(entry) || MountInfo::isNetworkOrUserSpace(entry)) {
            result.points.insert(point);
        }
    }
    return result;
}

// What the directory walk reported, in its order, for the walk's own thread
// to take in: entries with their spellings and examinations, and the folders
// entered, finished and refused. Texts are kept back to back in one buffer
// per batch.
struct WalkEvents {
    enum class Type : unsigned char { entry, folderEntered, folderFinished, listingFailed };

    struct Event {
        Type type = Type::entry;
        unsigned char entryType = 0;
        bool isExamined = false;
        // For an entry: whether the walk lists it (a folder it enters).
        bool entersFolder = false;
        int errnoValue = 0;
        std::uint32_t nameOffset = 0;
        std::uint32_t pathOffset = 0;
        std::uint32_t pathLength = 0;
        std::uint32_t resolvedOffset = 0;
        std::uint32_t resolvedLength = 0;
        DirectoryWalk::Examination examination;
    };

    std::vector<Event> events;
    std::string text;

    std::uint32_t keep(std::string_view part) {
        auto offset = static_cast<std::uint32_t>(text.size());
        text.append(part);
        text.push_back('\0');
        return offset;
    }
    std::string_view path(const Event& event) const {
        return std::string_view(text).substr(event.pathOffset, event.pathLength);
    }
    std::string_view resolved(const Event& event) const {
        return std::string_view(text).substr(event.resolvedOffset, event.resolvedLength);
    }
    const char* name(const Event& event) const { return text.data() + event.nameOffset; }
    void clear() {
        events.clear();
        text.clear();
    }
};

// Batches of events handed from the thread that reads the tree to the thread
// that builds the map. The reader fills a batch of its own and hands it over
// once it is full, or once the builder has waited a moment for one and asks
// for whatever there is. Each side sleeps on a condition variable while it
// has to wait: the reader while the batches not yet taken fill the queue, the
// builder while nothing has come.
class WalkEventQueue {
public:
    static constexpr std::size_t batchEvents = 256;
    static constexpr std::size_t queuedBatches = 64;
    static constexpr std::chrono::milliseconds gatheringTime{1};

    // The reader's: hands over a batch and answers an empty one to fill next,
    // after waiting for room; nothing once the builder takes no more.
    std::unique_ptr<WalkEvents> handOver(std::unique_ptr<WalkEvents> batch) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return closed_ || full_.size() < queuedBatches; });
        if (closed_) {
            return nullptr;
        }
        added_ += batch->events.size();
        full_.push_back(std::move(batch));
        isHungry_.store(false, std::memory_order_relaxed);
        if (isWaiting_) {
            ready_.notify_one();
        }
        return spare();
    }

    // The reader's: whether the builder waits for whatever there is.
    bool isHungry() const { return isHungry_.load(std::memory_order_relaxed); }

    // The reader's: no more batches follow.
    void end() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        ready_.notify_one();
    }

    // The reader's: waits until the builder has taken in every event handed
    // over so far (or takes no more).
    void awaitTakenIn() {
        std::unique_lock lock(mutex_);
        takenIn_.wait(lock, [this] { return closed_ || done_ == added_; });
    }

    // The builder's: the next batch, waiting for one; nothing once the reader
    // has ended and every batch was taken.
    std::unique_ptr<WalkEvents> next() {
        std::unique_lock lock(mutex_);
        auto hasCome = [this] { return ended_ || !full_.empty(); };
        for (;;) {
            if (!full_.empty()) {
                auto batch = std::move(full_.front());
                full_.pop_front();
                room_.notify_one();
                return batch;
            }
            if (ended_) {
                return nullptr;
            }
            isWaiting_ = true;
            if (isHungry_.load(std::memory_order_relaxed)) {
                ready_.wait(lock, hasCome);
            } else if (!ready_.wait_for(lock, gatheringTime, hasCome)) {
                // No full batch for a while: the reader hands over what it has.
                isHungry_.store(true, std::memory_order_relaxed);
            }
            isWaiting_ = false;
        }
    }

    // The builder's: a batch taken in, to be filled again.
    void giveBack(std::unique_ptr<WalkEvents> batch) {
        auto count = batch->events.size();
        batch->clear();
        std::lock_guard lock(mutex_);
        spares_.push_back(std::move(batch));
        done_ += count;
        if (done_ == added_) {
            takenIn_.notify_one();
        }
    }

    // The builder's: it takes no more events.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        room_.notify_one();
        takenIn_.notify_one();
    }

    // An empty batch (the reader's first, with the lock not held).
    std::unique_ptr<WalkEvents> spare() {
        if (spares_.empty()) {
            auto batch = std::make_unique<WalkEvents>();
            batch->events.reserve(batchEvents);
            return batch;
        }
        auto batch = std::move(spares_.back());
        spares_.pop_back();
        return batch;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::condition_variable takenIn_;
    std::deque<std::unique_ptr<WalkEvents>> full_;
    std::vector<std::unique_ptr<WalkEvents>> spares_;
    std::atomic<bool> isHungry_ = false;
    // Events handed over by the reader, and taken in by the builder.
    std::size_t added_ = 0;
    std::size_t done_ = 0;
    bool isWaiting_ = false;
    bool ended_ = false;
    bool closed_ = false;
};

// The state of one run.
class DiskMapWalker final {
public:
    // A child of an open folder. Most files of a large folder end up in its
    // rest node, so a file is kept as its figures alone and becomes a node
    // only once it is known to stay in the tree; folders come with their node.
    struct Child {
        std::int64_t bytes = 0;
        std::optional<DiskMapNode> node;
        // A file without its node yet: its name, and the entry as examined
        // (birth time included, from the same status call) when it could be.
        std::string name;
        bool hasIdentity = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        ScanIdentity::Kind identityKind = ScanIdentity::Kind::other;
        std::int64_t changeTime = 0;
        std::optional<std::int64_t> birthTime;
    };

    struct Frame {
        // As the node shows it, and as the directory walk spells it.
        std::string url;
        std::string key;
        std::string name;
        std::int64_t depth = 0;
        std::uint64_t device = 0;
        std::int64_t startAllocated = 0;
        Kind kind = Kind::directory();
        bool keepsChildren = true;
        std::vector<Child> children;
        std::int64_t restBytes = 0;
        std::int64_t restCount = 0;
        std::vector<DiskMapOmission> omissions;
        // The entry as examined, for the node.
        std::optional<DiskMapNode::Identity> identity;
        // The folder with its links resolved: its children's canonical parent.
        std::shared_ptr<const std::string> resolved;
    };

    DiskMapWalker(const DiskMapWalk& walk, const DiskMapWalk::Publisher& publish, PathSpellings rootSpellings)
        : walk_(walk), publish_(publish), gate_(walk.home),
          sizer_(gate_, walk.parts.clones ? walk.parts.clones : LiveCloneProbe::shared(),
                 walk.parts.reader ? walk.parts.reader : EntryReader::shared()),
          rootSpellings_(std::move(rootSpellings)), rootIsGated_(gate_.isGated(PathSpellingsView(rootSpellings_))),
          closedMounts_(closedMounts(walk.parts.mountTable ? walk.parts.mountTable() : std::nullopt)),
          lastPublication_(Clock::now()) {
        sizer_.beginSection();
    }

    DeduplicatingSizer& sizer() { return sizer_; }

    DiskMapTree run(std::stop_token stop) {
        const auto& reader = walk_.parts.reader ? *walk_.parts.reader : *EntryReader::shared();
        struct stat status {};
        if (int error = -reader.examineAt(AT_FDCWD, walk_.root.c_str(), status, rootBirthTime_); error != 0) {
            return refusedTree(error);
        }
        FileFacts facts = FileMeasurement::facts(status);
        if (!facts.isDirectory) {
            sizer_.add(facts, walk_.root);
            DiskMapNode node(walk_.root, rootName(rootSpellings_.standardized), sizer_.totalAllocatedBytes(),
                             Kind::file(), {}, {}, true);
            return assemble(node, true, std::nullopt);
        }
        rootFacts_ = facts;
        rootChangeTime_ = changeTimeOf(status);
        bool isFinished = readAndBuild(reader, stop);
        if (rootRefusal_) {
            return refusedTree(*rootRefusal_);
        }
        if (!isFinished || !finishedRoot_) {
            return assemble(provisionalRoot(), false, std::nullopt);
        }
        return assemble(*finishedRoot_, true, std::nullopt);
    }

    bool admits(const DirectoryWalk::Entry& entry) const {
        if (gate_.mayDescend(entry.spellings, PathSpellingsView(rootSpellings_), rootIsGated_)) {
            return true;
        }
        return walk_.entersProtectedFolders && gate_.protectedFolders().contains(entry.spellings);
    }

    // A mount the walk does not enter is not opened ahead either. Asked on the
    // walk's helpers too, only for folders on their parent's device: it reads
    // nothing that the walk changes.
    bool readsAhead(const DirectoryWalk::Entry& folder) const {
        if (!closedMounts_.points.empty() && closedMounts_.points.contains(folder.spellings.resolved)) {
            return false;
        }
        auto device = static_cast<std::uint64_t>(folder.examination->status.st_dev);
        return !(closedMounts_.automountDevices.contains(device) && walk_.parts.isAutomountPoint &&
                 walk_.parts.isAutomountPoint(std::filesystem::path(std::string(folder.spellings.standardized))));
    }

    void visit(const DirectoryWalk::Entry& entry, bool entersFolder) {
        pending_.reset();
        step(entry, entersFolder);
        ++steps_;
        if (steps_ % publishCheckSteps == 0) {
            auto now = Clock::now();
            if (walk_.limits.publishInterval <= std::chrono::duration<double>(now - lastPublication_).count()) {
                publishPartial();
                lastPublication_ = now;
            }
        }
    }

    void folderEntered(std::string_view path) {
        if (frames_.empty()) {
            // The root.
            std::int64_t start = sizer_.totalAllocatedBytes();
            sizer_.add(rootFacts_, walk_.root);
            Frame frame;
            frame.url = walk_.root.native();
            frame.key = std::string(path);
            frame.name = rootName(rootSpellings_.standardized);
            frame.depth = 0;
            frame.device = rootFacts_.device;
            frame.startAllocated = start;
            frame.kind = Kind::directory();
            frame.keepsChildren = walk_.limits.maximumDepth > 0;
            frame.resolved = std::make_shared<const std::string>(rootSpellings_.resolved);
            frame.identity = rootIdentity(rootFacts_.device, rootFacts_.inode, ScanIdentity::Kind::folder);
            if (frame.identity) {
                frame.identity->changeTime = rootChangeTime_;
                frame.identity->birthTime = rootBirthTime_;
            }
            frames_.push_back(std::move(frame));
            return;
        }
        if (!pending_ || pending_->frame.key != path) {
            return;
        }
        sizer_.add(pending_->facts, PathSpellingsView(pending_->frame.key, {}));
        frames_.push_back(std::move(pending_->frame));
        pending_.reset();
    }

    void folderFinished(std::string_view path) {
        pending_.reset();
        if (frames_.empty() || frames_.back().key != path) {
            return;
        }
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        DiskMapNode node = close(frame, true);
        if (frames_.empty()) {
            finishedRoot_ = std::move(node);
        } else {
            append(std::move(node), frames_.back());
        }
    }

    void listingFailed(std::string_view path, int errnoValue) {
        CleanerLog::measurement().error("map listing failed at %{private}s: %{private}s",
                                        {path, errorText(errnoValue)});
        if (frames_.empty()) {
            rootRefusal_ = errnoValue;
            return;
        }
        ++refusedDirectories_;
        DiskMapOmission omission{std::filesystem::path(std::string(path)), DiskMapOmission::Reason::denied(errnoValue)};
        if (pending_ && pending_->frame.key == path) {
            // The folder could not be opened: no node, and of its bytes only
            // its own blocks, which the walk saw, in its parent's rest.
            Frame& parent = frames_.back();
            std::int64_t before = sizer_.totalAllocatedBytes();
            sizer_.add(pending_->facts, PathSpellingsView(pending_->frame.key, {}));
            if (parent.keepsChildren) {
                parent.restBytes += sizer_.totalAllocatedBytes() - before;
                parent.restCount += 1;
            }
            pending_.reset();
            hoist({omission}, parent);
            return;
        }
        // A folder's listing broke off midway: what was read stays.
        for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
            if (frame->key == path) {
                hoist({omission}, *frame);
                return;
            }
        }
        hoist({omission}, frames_.back());
    }

    DiskMapTree refusedTree(int errnoValue) {
        DiskMapOmission omission{walk_.root, DiskMapOmission::Reason::denied(errnoValue)};
        refusedDirectories_ += 1;
        DiskMapTree tree;
        tree.root =
            DiskMapNode(walk_.root, rootName(rootSpellings_.standardized), 0, Kind::folded(), {}, {omission}, true);
        tree.rootURL = walk_.root;
        tree.isComplete = true;
        tree.unreadableCount = refusedDirectories_;
        tree.omissions = {omission};
        tree.measuredAt = std::chrono::system_clock::now();
        return tree;
    }

private:
    static std::int64_t changeTimeOf(const struct stat& status) {
        return static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 +
               static_cast<std::int64_t>(status.st_ctim.tv_nsec);
    }

    static DiskMapNode::Identity identityOf(const DirectoryWalk::Examination& examination, const Frame& parent) {
        const auto& status = examination.status;
        return DiskMapNode::Identity{static_cast<std::uint64_t>(status.st_dev),
                                     static_cast<std::uint64_t>(status.st_ino),
                                     ScanIdentityProbe::kindOf(status.st_mode),
                                     parent.resolved,
                                     examination.birthTime,
                                     changeTimeOf(status)};
    }

    // The root's identity: its parent folder is that of its resolved spelling.
    std::optional<DiskMapNode::Identity> rootIdentity(std::uint64_t device, std::uint64_t inode,
                                                      ScanIdentity::Kind kind) const {
        auto parent = std::filesystem::path(rootSpellings_.resolved).parent_path();
        if (parent.empty() || rootSpellings_.resolved == "/") {
            return std::nullopt;
        }
        return DiskMapNode::Identity{
            device, inode, kind, std::make_shared<const std::string>(parent.string()), std::nullopt, std::nullopt};
    }

    struct Pending {
        Frame frame;
        FileFacts facts;
    };

    // Measures one entry of the innermost open folder, which the walk enters
    // when `entersFolder` (see entersFolder()).
    void step(const DirectoryWalk::Entry& entry, bool entersFolder) {
        Frame& parent = frames_.back();
        if (entry.examination == nullptr) {
            hoist(
                {DiskMapOmission{std::string(entry.spellings.standardized), DiskMapOmission::Reason::privacyChoice()}},
                parent);
            return;
        }
        std::int64_t before = sizer_.totalAllocatedBytes();
        const auto& examination = *entry.examination;
        if (entersFolder) {
            std::int64_t depth = parent.depth + 1;
            bool isPackage = DiskMapWalk::isPackageName(entry.name);
            bool keeps = !isPackage && depth < walk_.limits.maximumDepth;
            Pending pending;
            pending.frame.url = entry.spellings.standardized;
            pending.frame.key = entry.spellings.standardized;
            pending.frame.name = entry.name;
            pending.frame.depth = depth;
            pending.frame.device = static_cast<std::uint64_t>(examination.status.st_dev);
            pending.frame.startAllocated = before;
            pending.frame.kind = isPackage ? Kind::package() : keeps ? Kind::directory() : Kind::folded();
            pending.frame.keepsChildren = keeps;
            pending.frame.identity = identityOf(examination, parent);
            pending.frame.resolved = std::make_shared<const std::string>(entry.spellings.resolved);
            pending.facts = FileMeasurement::facts(examination.status);
            pending_ = std::move(pending);
            return;
        }
        if (examination.error != 0) {
            // Measured again by the sizer, which records the failure.
            sizer_.add(std::filesystem::path(std::string(entry.spellings.standardized)));
        } else if (S_ISDIR(examination.status.st_mode)) {
            // A mount the walk does not enter: even its folder is the mounted
            // file system's, and nothing of it is counted.
            if (parent.keepsChildren) {
                parent.restCount += 1;
            }
            return;
        } else {
            sizer_.add(FileMeasurement::facts(examination.status), entry.spellings);
        }
        std::int64_t growth = sizer_.totalAllocatedBytes() - before;
        if (growth == 0) {
            if (parent.keepsChildren) {
                parent.restCount += 1;
            }
            return;
        }
        if (!parent.keepsChildren) {
            // A file has nothing to hoist: only its bytes count, in the folder's total.
            return;
        }
        Child file;
        file.bytes = growth;
        file.name = entry.name;
        if (examination.error == 0) {
            file.hasIdentity = true;
            file.device = static_cast<std::uint64_t>(examination.status.st_dev);
            file.inode = static_cast<std::uint64_t>(examination.status.st_ino);
            file.identityKind = ScanIdentityProbe::kindOf(examination.status.st_mode);
            file.changeTime = changeTimeOf(examination.status);
            file.birthTime = examination.birthTime;
        }
        add(std::move(file), parent);
    }

public:
    // Whether the walk enters an entry that its folder, on `folderDevice`,
    // lists: a folder examined as such, unless it is a closed mount. Asked on
    // the reading thread: reads nothing that building the map changes.
    bool entersFolder(const DirectoryWalk::Entry& entry, std::uint64_t folderDevice) const {
        if (entry.examination == nullptr || entry.examination->error != 0 ||
            !S_ISDIR(entry.examination->status.st_mode)) {
            return false;
        }
        return !isClosedMount(entry, folderDevice);
    }

private:
    bool isClosedMount(const DirectoryWalk::Entry& entry, std::uint64_t folderDevice) const {
        if (!closedMounts_.points.empty() && closedMounts_.points.contains(entry.spellings.resolved)) {
            return true;
        }
        // An automount point not yet mounted lies on an automount file system,
        // or on another device than its folder: only then is it asked about.
        auto device = entry.examination != nullptr ? static_cast<std::uint64_t>(entry.examination->status.st_dev) : 0;
        bool mayBeAutomount = device != folderDevice || closedMounts_.automountDevices.contains(device);
        return mayBeAutomount && walk_.parts.isAutomountPoint &&
               walk_.parts.isAutomountPoint(std::filesystem::path(std::string(entry.spellings.standardized)));
    }

    void append(DiskMapNode node, Frame& frame) {
        if (!frame.keepsChildren) {
            hoist(node.omissions(), frame);
            return;
        }
        Child child;
        child.bytes = node.allocatedBytes();
        child.node = std::move(node);
        add(std::move(child), frame);
    }

    void add(Child child, Frame& frame) const {
        frame.children.push_back(std::move(child));
        if (static_cast<std::int64_t>(frame.children.size()) > walk_.limits.compactionThreshold) {
            compact(frame);
        }
    }

    // The node of a child, made now for a file.
    static DiskMapNode nodeOf(Child& child, const Frame& frame) {
        if (child.node) {
            return std::move(*child.node);
        }
        // The path as the directory walk spells it: the folder's, then the name.
        std::string path;
        path.reserve(frame.key.size() + 1 + child.name.size());
        path = frame.key;
        if (path.empty() || path.back() != '/') {
            path.push_back('/');
        }
        path.append(child.name);
        std::optional<DiskMapNode::Identity> identity;
        if (child.hasIdentity) {
            identity = DiskMapNode::Identity{child.device,   child.inode,     child.identityKind,
                                             frame.resolved, child.birthTime, child.changeTime};
        }
        return DiskMapNode::atPath(std::move(path), std::move(child.name), child.bytes, Kind::file(), {}, {}, true,
                                   std::move(identity));
    }

    static void hoist(const std::vector<DiskMapOmission>& omissions, Frame& frame) {
        if (omissions.empty() || frame.omissions.size() >= omissionLimitPerNode) {
            return;
        }
        std::size_t room = omissionLimitPerNode - frame.omissions.size();
        auto end = omissions.begin() + static_cast<std::ptrdiff_t>(std::min(room, omissions.size()));
        frame.omissions.insert(frame.omissions.end(), omissions.begin(), end);
    }

    static void sortBySize(std::vector<Child>& children) {
        std::stable_sort(children.begin(), children.end(),
                         [](const Child& left, const Child& right) { return left.bytes > right.bytes; });
    }

    void compact(Frame& frame) const {
        auto limit = static_cast<std::size_t>(std::max<std::int64_t>(walk_.limits.maximumChildren, 0));
        if (frame.children.size() <= limit) {
            return;
        }
        sortBySize(frame.children);
        for (std::size_t index = limit; index < frame.children.size(); ++index) {
            const auto& child = frame.children[index];
            frame.restBytes += child.bytes;
            if (child.node) {
                frame.restCount += child.node->kind().kindCase == Kind::Case::rest ? child.node->kind().items : 1;
                hoist(child.node->omissions(), frame);
            } else {
                frame.restCount += 1;
            }
        }
        frame.children.resize(limit);
    }

    DiskMapNode close(Frame& frame, bool isComplete) const {
        compact(frame);
        if (frame.restCount > 0) {
            Child rest;
            rest.bytes = frame.restBytes;
            rest.node = DiskMapNode(std::nullopt, frame.url, frame.restBytes, Kind::rest(frame.restCount),
                                    std::vector<DiskMapNode>{}, std::vector<DiskMapOmission>{}, true);
            frame.children.push_back(std::move(rest));
        }
        sortBySize(frame.children);
        std::vector<DiskMapNode> children;
        children.reserve(frame.children.size());
        for (auto& child : frame.children) {
            children.push_back(nodeOf(child, frame));
        }
        return DiskMapNode::atPath(frame.url, frame.name, sizer_.totalAllocatedBytes() - frame.startAllocated,
                                   frame.kind, std::move(children), std::move(frame.omissions), isComplete,
                                   frame.identity);
    }

    // A node for the whole tree while folders are still open; the walk's own
    // state stays as it is.
    DiskMapNode provisionalRoot() const {
        if (frames_.empty()) {
            return DiskMapNode(walk_.root, rootName(rootSpellings_.standardized), 0, Kind::directory(), {}, {}, false);
        }
        std::optional<DiskMapNode> deeper;
        for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
            Frame copy = *frame;
            if (deeper && copy.keepsChildren) {
                Child child;
                child.bytes = deeper->allocatedBytes();
                child.node = std::move(*deeper);
                copy.children.push_back(std::move(child));
            }
            deeper = close(copy, false);
        }
        return std::move(*deeper);
    }

    std::vector<DiskMapOmission> omissions(const DiskMapNode& root) const {
        std::vector<DiskMapOmission> result;
        std::vector<const DiskMapNode*> pending{&root};
        while (!pending.empty()) {
            const DiskMapNode* node = pending.back();
            pending.pop_back();
            if (result.size() >= treeOmissionLimit) {
                break;
            }
            result.insert(result.end(), node->omissions().begin(), node->omissions().end());
            for (const auto& child : node->children()) {
                pending.push_back(&child);
            }
        }
        for (const auto& entry : sizer_.unreadableEntries()) {
            if (result.size() >= treeOmissionLimit) {
                break;
            }
            result.push_back(DiskMapOmission{entry.url, DiskMapOmission::Reason::denied(entry.errnoValue)});
        }
        return result;
    }

    DiskMapTree assemble(DiskMapNode root, bool isComplete, std::optional<std::filesystem::path> currentURL) const {
        DiskMapTree tree;
        tree.omissions = omissions(root);
        tree.root = std::move(root);
        tree.rootURL = walk_.root;
        tree.isComplete = isComplete;
        tree.currentURL = std::move(currentURL);
        tree.filesCounted = sizer_.countedFiles();
        tree.countedOnceFiles = sizer_.duplicateIdentityFiles() + sizer_.duplicateCloneFiles();
        tree.datalessFiles = sizer_.datalessFiles();
        tree.unreadableCount = sizer_.unreadableFiles() + refusedDirectories_;
        tree.measuredAt = std::chrono::system_clock::now();
        return tree;
    }

    // Reports what the directory walk meets, on the reading thread, to the
    // walk's own thread; answers the walk's questions there.
    class Relay final : public DirectoryWalk::Visitor {
    public:
        Relay(const DiskMapWalker& walker, WalkEventQueue& queue, std::uint64_t rootDevice)
            : walker_(walker), queue_(queue), batch_(queue.spare()), devices_{rootDevice} {}

        bool admits(const DirectoryWalk::Entry& entry) const override { return walker_.admits(entry); }
        bool readsAhead(const DirectoryWalk::Entry& folder) const override { return walker_.readsAhead(folder); }

        bool visit(const DirectoryWalk::Entry& entry) override {
            if (!isHeard_) {
                return false;
            }
            bool entersFolder = walker_.entersFolder(entry, devices_.back());
            auto& event = add(WalkEvents::Type::entry, entry.spellings.standardized);
            event.nameOffset = batch_->keep(entry.name);
            event.resolvedLength = static_cast<std::uint32_t>(entry.spellings.resolved.size());
            event.resolvedOffset = batch_->keep(entry.spellings.resolved);
            event.entryType = entry.type;
            event.entersFolder = entersFolder;
            if (entry.examination != nullptr) {
                event.isExamined = true;
                event.examination = *entry.examination;
            }
            handOverWhenDue();
            enteredDevice_.reset();
            if (entersFolder) {
                enteredDevice_ = static_cast<std::uint64_t>(entry.examination->status.st_dev);
            }
            awaitPublicationWhenDue();
            return entersFolder && isHeard_;
        }

        void folderEntered(std::string_view path) override {
            if (isRootPending_) {
                isRootPending_ = false;
            } else {
                devices_.push_back(enteredDevice_.value_or(devices_.back()));
            }
            enteredDevice_.reset();
            report(WalkEvents::Type::folderEntered, path);
        }

        void folderFinished(std::string_view path) override {
            if (devices_.size() > 1) {
                devices_.pop_back();
            }
            enteredDevice_.reset();
            report(WalkEvents::Type::folderFinished, path);
        }

        void listingFailed(std::string_view path, int errnoValue) override {
            enteredDevice_.reset();
            report(WalkEvents::Type::listingFailed, path, errnoValue);
        }

        // Hands over what the batch holds.
        void handOver() {
            if (isHeard_ && !batch_->events.empty()) {
                batch_ = queue_.handOver(std::move(batch_));
                isHeard_ = batch_ != nullptr;
            }
        }

    private:
        // With a batch to fill (none once the map is no longer built).
        WalkEvents::Event& add(WalkEvents::Type type, std::string_view path) {
            auto& event = batch_->events.emplace_back();
            event.type = type;
            event.pathLength = static_cast<std::uint32_t>(path.size());
            event.pathOffset = batch_->keep(path);
            return event;
        }

        void report(WalkEvents::Type type, std::string_view path, int errnoValue = 0) {
            if (isHeard_) {
                add(type, path).errnoValue = errnoValue;
                handOverWhenDue();
            }
        }

        void handOverWhenDue() {
            if (batch_->events.size() >= WalkEventQueue::batchEvents || queue_.isHungry()) {
                handOver();
            }
        }

        // Where the builder may publish a partial tree (see visit()), the
        // reading waits until the builder has caught up with it: a partial
        // tree shows at least every entry visited before the walk reads on,
        // as if both ran on one thread.
        void awaitPublicationWhenDue() {
            ++steps_;
            if (!isHeard_ || steps_ % publishCheckSteps != 0) {
                return;
            }
            auto now = Clock::now();
            if (std::chrono::duration<double>(now - lastPublication_).count() < walker_.walk_.limits.publishInterval) {
                return;
            }
            handOver();
            if (isHeard_) {
                queue_.awaitTakenIn();
            }
            lastPublication_ = Clock::now();
        }

        const DiskMapWalker& walker_;
        WalkEventQueue& queue_;
        std::unique_ptr<WalkEvents> batch_;
        // The devices of the folders being listed, the root's first.
        std::vector<std::uint64_t> devices_;
        std::optional<std::uint64_t> enteredDevice_;
        std::int64_t steps_ = 0;
        Clock::time_point lastPublication_ = Clock::now();
        bool isRootPending_ = true;
        // Cleared once the map is no longer built: the walk then only ends.
        bool isHeard_ = true;
    };

    // Reads the tree on a thread of its own while this thread builds the map
    // from what it reports, in the same order. The stop token is tested here
    // too, before every entry and before every folder is closed. Answers
    // whether the walk ran to its end.
    bool readAndBuild(const EntryReader& reader, const std::stop_token& stop) {
        WalkEventQueue queue;
        std::stop_source halt;
        std::stop_callback forward(stop, [&halt] { halt.request_stop(); });
        auto outcome = DirectoryWalk::Outcome::finished;
        std::exception_ptr failure;
        Relay relay(*this, queue, rootFacts_.device);
        std::thread reading([&] {
            try {
                DirectoryWalk directoryWalk(reader, halt.get_token());
                outcome = directoryWalk.walk(walk_.root.native(), rootSpellings_,
                                             DirectoryWalk::Identity{rootFacts_.device, rootFacts_.inode}, relay);
                relay.handOver();
            } catch (...) {
                failure = std::current_exception();
            }
            queue.end();
        });
        // However building ends, the reading thread is stopped and waited for.
        struct Ending {
            WalkEventQueue& queue;
            std::stop_source& halt;
            std::thread& reading;
            ~Ending() {
                halt.request_stop();
                queue.close();
                reading.join();
            }
        };
        bool isFinished = true;
        {
            Ending ending{queue, halt, reading};
            isFinished = build(queue, stop);
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        return isFinished && outcome == DirectoryWalk::Outcome::finished;
    }

    // Takes in the reported events; false when stopped first.
    bool build(WalkEventQueue& queue, const std::stop_token& stop) {
        while (auto batch = queue.next()) {
            for (const auto& event : batch->events) {
                bool isTested = event.type == WalkEvents::Type::entry || event.type == WalkEvents::Type::folderFinished;
                if (isTested && stop.stop_requested()) {
                    return false;
                }
                take(*batch, event);
            }
            queue.giveBack(std::move(batch));
        }
        return true;
    }

    void take(const WalkEvents& batch, const WalkEvents::Event& event) {
        switch (event.type) {
        case WalkEvents::Type::entry: {
            DirectoryWalk::Entry entry{batch.name(event), event.entryType,
                                       PathSpellingsView(batch.path(event), batch.resolved(event)),
                                       event.isExamined ? &event.examination : nullptr};
            visit(entry, event.entersFolder);
            break;
        }
        case WalkEvents::Type::folderEntered:
            folderEntered(batch.path(event));
            break;
        case WalkEvents::Type::folderFinished:
            folderFinished(batch.path(event));
            break;
        case WalkEvents::Type::listingFailed:
            listingFailed(batch.path(event), event.errnoValue);
            break;
        }
    }

    void publishPartial() {
        if (!publish_ || frames_.empty()) {
            return;
        }
        publish_(assemble(provisionalRoot(), false, std::filesystem::path(frames_.back().url)));
    }

    const DiskMapWalk& walk_;
    const DiskMapWalk::Publisher& publish_;
    PrivacyGate gate_;
    DeduplicatingSizer sizer_;
    PathSpellings rootSpellings_;
    bool rootIsGated_;
    ClosedMounts closedMounts_;
    FileFacts rootFacts_{};
    std::int64_t rootChangeTime_ = 0;
    std::optional<std::int64_t> rootBirthTime_;
    std::vector<Frame> frames_;
    std::optional<Pending> pending_;
    std::optional<DiskMapNode> finishedRoot_;
    std::optional<int> rootRefusal_;
    std::int64_t refusedDirectories_ = 0;
    std::int64_t steps_ = 0;
    Clock::time_point lastPublication_;
};

} // namespace

DiskMapWalk::DiskMapWalk(std::filesystem::path rootURL, bool entersProtected, Limits walkLimits,
                         std::filesystem::path homeDirectory, Parts walkParts)
    : root(std::move(rootURL)), entersProtectedFolders(entersProtected), limits(walkLimits),
      home(std::move(homeDirectory)), parts(std::move(walkParts)) {}

const std::set<std::string, std::less<>>& DiskMapWalk::packageExtensions() {
    static const std::set<std::string, std::less<>> extensions{"framework", "xcframework", "dsym",  "kext",
                                                               "bundle",    "appex",       "plugin"};
    return extensions;
}

bool DiskMapWalk::isPackageName(std::string_view name) {
    // The file manager's package types include every extension above.
    return FilePackage::isPackageName(name);
}

DiskMapTree DiskMapWalk::run(std::stop_token stop, const Publisher& publish) const {
    DiskMapWalker walker(*this, publish, PathSpellings::of(root));
    return walker.run(std::move(stop));
}

} // namespace duruzivoza

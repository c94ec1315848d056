#include "Modules/DiskMap/DiskMapWalk.h"

#include "Measurement/DeduplicatingSizer.h"
#include "Measurement/DirectoryWalk.h"
#include "Measurement/FileMeasurement.h"
#include "Measurement/PathSpellings.h"
#include "Measurement/PrivacyGate.h"
#include "Measurement/ScanIdentityProbe.h"
#include "Modules/LargeAndDuplicate/FilePackage.h"
#include "Platform/FileAttributes.h"
#include "Platform/LiveCloneProbe.h"
#include "Platform/MountInfo.h"
#include "Platform/VolumeSource.h"
#include "Support/CleanerLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <system_error>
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

// The state of one run.
class DiskMapWalker final : public DirectoryWalk::Visitor {
public:
    // A child of an open folder. Most files of a large folder end up in its
    // rest node, so a file is kept as its figures alone and becomes a node
    // only once it is known to stay in the tree; folders come with their node.
    struct Child {
        std::int64_t bytes = 0;
        std::optional<DiskMapNode> node;
        // A file without its node yet: its name, and the entry as examined
        // when it could be.
        std::string name;
        bool hasIdentity = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        ScanIdentity::Kind identityKind = ScanIdentity::Kind::other;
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
        const auto& reader = walk_.parts.reader ? *walk_.parts.reader : EntryReader::live();
        struct stat status {};
        if (int error = -reader.statAt(AT_FDCWD, walk_.root.c_str(), status); error != 0) {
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
        DirectoryWalk directoryWalk(reader, std::move(stop));
        auto outcome = directoryWalk.walk(walk_.root.native(), rootSpellings_,
                                          DirectoryWalk::Identity{facts.device, facts.inode}, *this);
        if (rootRefusal_) {
            return refusedTree(*rootRefusal_);
        }
        if (outcome == DirectoryWalk::Outcome::stopped || !finishedRoot_) {
            return assemble(provisionalRoot(), false, std::nullopt);
        }
        return assemble(*finishedRoot_, true, std::nullopt);
    }

    bool admits(const DirectoryWalk::Entry& entry) const override {
        if (gate_.mayDescend(entry.spellings, PathSpellingsView(rootSpellings_), rootIsGated_)) {
            return true;
        }
        return walk_.entersProtectedFolders && gate_.protectedFolders().contains(entry.spellings);
    }

    // A mount the walk does not enter is not opened ahead either. Asked on the
    // walk's helpers too, only for folders on their parent's device: it reads
    // nothing that the walk changes.
    bool readsAhead(const DirectoryWalk::Entry& folder) const override {
        if (!closedMounts_.points.empty() && closedMounts_.points.contains(folder.spellings.resolved)) {
            return false;
        }
        auto device = static_cast<std::uint64_t>(folder.examination->status.st_dev);
        return !(closedMounts_.automountDevices.contains(device) && walk_.parts.isAutomountPoint &&
                 walk_.parts.isAutomountPoint(std::filesystem::path(std::string(folder.spellings.standardized))));
    }

    bool visit(const DirectoryWalk::Entry& entry) override {
        pending_.reset();
        bool entersFolder = step(entry);
        ++steps_;
        if (steps_ % publishCheckSteps == 0) {
            auto now = Clock::now();
            if (walk_.limits.publishInterval <= std::chrono::duration<double>(now - lastPublication_).count()) {
                publishPartial();
                lastPublication_ = now;
            }
        }
        return entersFolder;
    }

    void folderEntered(std::string_view path) override {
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

    void folderFinished(std::string_view path) override {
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

    void listingFailed(std::string_view path, int errnoValue) override {
        CleanerLog::measurement().error("map listing failed at %{private}s: %{private}s",
                                        {path, errorText(errnoValue)});
        if (frames_.empty()) {
            rootRefusal_ = errnoValue;
            return;
        }
        ++refusedDirectories_;
        DiskMapOmission omission{std::filesystem::path(std::string(path)), DiskMapOmission::Reason::denied(errnoValue)};
        if (pending_ && pending_->frame.key == path) {
            // The folder could not be opened: no bytes, no node.
            pending_.reset();
            hoist({omission}, frames_.back());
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
    static DiskMapNode::Identity identityOf(const struct stat& status, const Frame& parent) {
        return DiskMapNode::Identity{static_cast<std::uint64_t>(status.st_dev),
                                     static_cast<std::uint64_t>(status.st_ino),
                                     ScanIdentityProbe::kindOf(status.st_mode), parent.resolved};
    }

    // The root's identity: its parent folder is that of its resolved spelling.
    std::optional<DiskMapNode::Identity> rootIdentity(std::uint64_t device, std::uint64_t inode,
                                                      ScanIdentity::Kind kind) const {
        auto parent = std::filesystem::path(rootSpellings_.resolved).parent_path();
        if (parent.empty() || rootSpellings_.resolved == "/") {
            return std::nullopt;
        }
        return DiskMapNode::Identity{device, inode, kind, std::make_shared<const std::string>(parent.string())};
    }

    struct Pending {
        Frame frame;
        FileFacts facts;
    };

    // Measures one entry of the innermost open folder; answers whether it is
    // a folder to enter.
    bool step(const DirectoryWalk::Entry& entry) {
        Frame& parent = frames_.back();
        if (entry.examination == nullptr) {
            hoist({DiskMapOmission{std::string(entry.spellings.standardized), DiskMapOmission::Reason::privacyChoice()}},
                  parent);
            return false;
        }
        std::int64_t before = sizer_.totalAllocatedBytes();
        const auto& examination = *entry.examination;
        bool isDirectory = examination.error == 0 && S_ISDIR(examination.status.st_mode);
        if (isDirectory && !isClosedMount(entry)) {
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
            pending.frame.identity = identityOf(examination.status, parent);
            pending.frame.resolved = std::make_shared<const std::string>(entry.spellings.resolved);
            pending.facts = FileMeasurement::facts(examination.status);
            pending_ = std::move(pending);
            return true;
        }
        if (examination.error != 0) {
            // Measured again by the sizer, which records the failure.
            sizer_.add(std::filesystem::path(std::string(entry.spellings.standardized)));
        } else {
            sizer_.add(FileMeasurement::facts(examination.status), entry.spellings);
        }
        std::int64_t growth = sizer_.totalAllocatedBytes() - before;
        if (growth == 0) {
            if (parent.keepsChildren) {
                parent.restCount += 1;
            }
            return false;
        }
        if (!parent.keepsChildren) {
            // A file has nothing to hoist: only its bytes count, in the folder's total.
            return false;
        }
        Child file;
        file.bytes = growth;
        file.name = entry.name;
        if (examination.error == 0) {
            file.hasIdentity = true;
            file.device = static_cast<std::uint64_t>(examination.status.st_dev);
            file.inode = static_cast<std::uint64_t>(examination.status.st_ino);
            file.identityKind = ScanIdentityProbe::kindOf(examination.status.st_mode);
        }
        add(std::move(file), parent);
        return false;
    }

    bool isClosedMount(const DirectoryWalk::Entry& entry) const {
        if (!closedMounts_.points.empty() && closedMounts_.points.contains(entry.spellings.resolved)) {
            return true;
        }
        // An automount point not yet mounted lies on an automount file system,
        // or on another device than its folder: only then is it asked about.
        auto device = entry.examination != nullptr ? static_cast<std::uint64_t>(entry.examination->status.st_dev) : 0;
        bool mayBeAutomount =
            frames_.empty() || device != frames_.back().device || closedMounts_.automountDevices.contains(device);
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
            identity = DiskMapNode::Identity{child.device, child.inode, child.identityKind, frame.resolved};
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
    std::vector<Frame> frames_;
    std::optional<Pending> pending_;
    std::optional<DiskMapNode> finishedRoot_;
    std::optional<int> rootRefusal_;
    std::int64_t refusedDirectories_ = 0;
    std::int64_t steps_ = 0;
    Clock::time_point lastPublication_;
};

} // namespace

DiskMapWalk::Parts DiskMapWalk::Parts::live() {
    return Parts{LiveCloneProbe::shared(), EntryReader::shared(), VolumeSource::live().mountInfo,
                 [](const std::filesystem::path& path) { return FileAttributes::isAutomountPoint(path); }};
}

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

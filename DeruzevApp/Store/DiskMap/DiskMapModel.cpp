#include "Store/DiskMap/DiskMapModel.h"

#include "Measurement/PathSpellings.h"
#include "Platform/UserFolders.h"
#include "Removal/Trash.h"
#include "Store/Threads/EventWake.h"
#include "Store/Threads/WorkerThreads.h"
#include "Support/CleanerLog.h"
#include "Support/PathIdentity.h"

#include <QMetaObject>
#include <algorithm>

namespace deruzev {

namespace fs = std::filesystem;
using duruzivoza::DiskMapNode;
using duruzivoza::DiskMapRoot;
using duruzivoza::DiskMapTree;

namespace {

class EngineSurvey final : public DiskMapModel::Survey {
public:
    explicit EngineSurvey(std::shared_ptr<duruzivoza::DiskMapSurvey> survey) : survey_(std::move(survey)) {}

    std::optional<fs::path> walkingRoot() const override { return survey_->walkingRoot(); }
    std::optional<DiskMapTree> map(const fs::path& root) const override { return survey_->map(root); }
    bool start(duruzivoza::DiskMapWalk walk) override { return survey_->start(std::move(walk)); }
    void stop() override { survey_->stop(); }
    void stopAndWait() override { survey_->stopAndWait(); }

private:
    std::shared_ptr<duruzivoza::DiskMapSurvey> survey_;
};

std::string canonicalPath(const fs::path& url) { return duruzivoza::PathIdentity::canonical(url); }

} // namespace

std::shared_ptr<DiskMapModel::Survey> DiskMapModel::surveyOver(std::shared_ptr<duruzivoza::DiskMapSurvey> survey) {
    return std::make_shared<EngineSurvey>(std::move(survey));
}

DiskMapModel::Parts::Parts() : survey(surveyOver(duruzivoza::DiskMapSurvey::shared())) {}

duruzivoza::DiskMapWalk::Limits DiskMapModel::walkLimits() { return duruzivoza::DiskMapWalk::Limits{8, 24, 192, 0.4}; }

DiskMapModel::DiskMapModel(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {
    // A worker hands its outcome back through an event counter, never
    // through Qt's queue from another thread.
    EventWake::attach(wake_, mailbox_, this);
    mover_ = std::make_unique<WorkerThreads>(1);
    if (parts_.trashFolders.empty()) {
        parts_.trashFolders.push_back(duruzivoza::Trash::homeTrashFolder(duruzivoza::UserFolders::dataHome()));
    }
    for (const auto& folder : parts_.trashFolders) {
        trashFolderIDs_.push_back(canonicalPath(folder));
    }
    programFolders_ = duruzivoza::ProgramFolders(parts_.programFolders);

    if (parts_.roots) {
        roots_ = *parts_.roots;
    } else {
        roots_ = duruzivoza::DiskMapRoots::offered(
            parts_.home, parts_.volumes ? parts_.volumes() : std::vector<duruzivoza::ListedVolume>{});
    }
    rootID_ = roots_.empty() ? canonicalPath(parts_.home) : idOf(roots_.front().url);
    read();
}

DiskMapModel::~DiskMapModel() {
    mailbox_->close();
    // A move under way is never cut off: the worker is waited for.
    mover_.reset();
}

const std::string& DiskMapModel::idOf(const fs::path& url) const {
    auto found = rootIDs_.find(url);
    if (found == rootIDs_.end()) {
        found = rootIDs_.emplace(url, canonicalPath(url)).first;
    }
    return found->second;
}

std::optional<DiskMapRoot> DiskMapModel::root() const {
    for (const auto& candidate : roots_) {
        if (idOf(candidate.url) == rootID_) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<DiskMapModel::Focused> DiskMapModel::focused() const {
    if (!tree_) {
        return std::nullopt;
    }
    auto resolution = tree_->resolving(focus_);
    return Focused{std::move(resolution.node), std::move(resolution.names)};
}

std::optional<DiskMapNode> DiskMapModel::selectedNode() const {
    if (!selectedID_) {
        return std::nullopt;
    }
    auto folder = focused();
    if (!folder) {
        return std::nullopt;
    }
    for (const auto& child : folder->node.children()) {
        if (child.id() == *selectedID_) {
            return child;
        }
    }
    return std::nullopt;
}

bool DiskMapModel::canStart() const { return !isWalking_ && root().has_value(); }

void DiskMapModel::setTree(std::optional<DiskMapTree> fresh) {
    // Another publication has another date (or is of another root); the
    // whole trees are never compared.
    const bool same = fresh.has_value() == tree_.has_value() &&
                      (!fresh || (fresh->measuredAt == tree_->measuredAt && fresh->rootURL == tree_->rootURL));
    if (same) {
        return;
    }
    tree_ = std::move(fresh);
    emit treeChanged();
}

void DiskMapModel::read() {
    assign(isWalking_, parts_.survey->walkingRoot().has_value(), &DiskMapModel::isWalkingChanged);
    auto current = root();
    if (!current) {
        setTree(std::nullopt);
        return;
    }
    setTree(parts_.survey->map(current->url));
}

bool DiskMapModel::startsOnAppearing(bool entersProtectedFolders) const {
    auto current = root();
    if (!current || tree_ || isWalking_) {
        return false;
    }
    return entersProtectedFolders || !current->isGated(parts_.home);
}

void DiskMapModel::start(bool entersProtectedFolders) {
    auto current = root();
    if (!current || isWalking_) {
        return;
    }
    assign(trashed_, std::set<std::string>{}, &DiskMapModel::trashedChanged);
    assign(trashNote_, std::optional<TrashNote>{}, &DiskMapModel::trashNoteChanged);
    parts_.survey->start(
        duruzivoza::DiskMapWalk(current->url, entersProtectedFolders, walkLimits(), parts_.home, parts_.walkParts));
    read();
}

void DiskMapModel::select(const DiskMapRoot& candidate) {
    auto id = idOf(candidate.url);
    if (id == rootID_) {
        return;
    }
    assign(rootID_, std::move(id), &DiskMapModel::rootIDChanged);
    assign(focus_, std::vector<std::string>{}, &DiskMapModel::focusChanged);
    assign(selectedID_, std::optional<std::string>{}, &DiskMapModel::selectedIDChanged);
    read();
}

void DiskMapModel::adopt(const fs::path& chosen) {
    auto id = canonicalPath(chosen);
    const bool offered =
        std::any_of(roots_.begin(), roots_.end(), [&](const DiskMapRoot& root) { return idOf(root.url) == id; });
    if (!offered) {
        // A chosen folder is named by its file name ("/" has none).
        auto text = duruzivoza::PathText::standardized(chosen);
        auto name = fs::path(text).filename().string();
        auto roots = roots_;
        roots.push_back(DiskMapRoot{chosen, name.empty() ? text : name, DiskMapRoot::Kind::chosen});
        assign(roots_, std::move(roots), &DiskMapModel::rootsChanged);
    }
    assign(rootID_, std::move(id), &DiskMapModel::rootIDChanged);
    assign(focus_, std::vector<std::string>{}, &DiskMapModel::focusChanged);
    assign(selectedID_, std::optional<std::string>{}, &DiskMapModel::selectedIDChanged);
    read();
}

void DiskMapModel::refreshOfferedRoots() {
    auto roots = duruzivoza::DiskMapRoots::offered(
        parts_.home, parts_.volumes ? parts_.volumes() : std::vector<duruzivoza::ListedVolume>{});
    std::set<std::string> ids;
    for (const auto& root : roots) {
        ids.insert(idOf(root.url));
    }
    // Folders the user picked, and the current root even when it is offered
    // no longer (a volume taken away), stay in their order.
    for (const auto& root : roots_) {
        const auto& id = idOf(root.url);
        if ((root.kind == DiskMapRoot::Kind::chosen || id == rootID_) && ids.insert(id).second) {
            roots.push_back(root);
        }
    }
    assign(roots_, std::move(roots), &DiskMapModel::rootsChanged);
}

void DiskMapModel::enter(const DiskMapNode& node) {
    auto folder = focused();
    if (!node.isEnterable() || !folder) {
        return;
    }
    auto path = std::move(folder->names);
    path.push_back(node.name());
    assign(focus_, std::move(path), &DiskMapModel::focusChanged);
    assign(selectedID_, std::optional<std::string>{}, &DiskMapModel::selectedIDChanged);
}

void DiskMapModel::jump(int depth) {
    if (depth < 0 || static_cast<std::size_t>(depth) >= focus_.size()) {
        return;
    }
    std::vector<std::string> path(focus_.begin(), focus_.begin() + depth);
    assign(focus_, std::move(path), &DiskMapModel::focusChanged);
    assign(selectedID_, std::optional<std::string>{}, &DiskMapModel::selectedIDChanged);
}

void DiskMapModel::select(const DiskMapNode& node) {
    if (selectedID_ == node.id()) {
        assign(selectedID_, std::optional<std::string>{}, &DiskMapModel::selectedIDChanged);
    } else {
        assign(selectedID_, std::optional<std::string>(node.id()), &DiskMapModel::selectedIDChanged);
    }
}

bool DiskMapModel::liesInTrash(const std::string& path) const {
    for (const auto& folder : trashFolderIDs_) {
        if (duruzivoza::PathText::liesIn(path, folder)) {
            return true;
        }
    }
    for (const auto& component : fs::path(path)) {
        if (duruzivoza::Trash::isVolumeTrashName(component.native())) {
            return true;
        }
    }
    return false;
}

std::string DiskMapModel::trashKey(const DiskMapNode& node) {
    // The place itself: a link is the link, not what it points to (resolving
    // it would dim the target and offer the moved link again).
    return node.hasURL() ? duruzivoza::PathIdentity::location(*node.url()) : std::string();
}

bool DiskMapModel::canTrash(const DiskMapNode& node) const {
    if (trashingID_ || !parts_.mover || !node.hasURL()) {
        return false;
    }
    auto current = root();
    if (!current) {
        return false;
    }
    const auto path = trashKey(node);
    const auto& rootPath = idOf(current->url);
    if (trashed_.contains(path) || path == rootPath) {
        return false;
    }
    // Strictly inside the root: "/a/bc" does not lie in "/a/b".
    const auto prefix = rootPath == "/" ? rootPath : rootPath + "/";
    if (!path.starts_with(prefix) || path.size() == prefix.size()) {
        return false;
    }
    // The program's own folders (its history among them) are never offered.
    if (programFolders_.touches(fs::path(path))) {
        return false;
    }
    // A second move would lose where the item came from.
    return !liesInTrash(path);
}

void DiskMapModel::trash(const DiskMapNode& node, std::function<void()> done) {
    if (!canTrash(node)) {
        if (done) {
            done();
        }
        return;
    }
    const auto path = trashKey(node);
    trashingID_ = node.id();
    emit isTrashingChanged();
    std::weak_ptr<MainThreadMailbox> mailbox = mailbox_;
    mover_->run([this, mover = parts_.mover, node, path, mailbox, done = std::move(done)]() mutable {
        auto outcome = mover(node);
        if (auto box = mailbox.lock()) {
            box->post([this, node, path, outcome = std::move(outcome), done = std::move(done)]() mutable {
                moveLanded(node, path, std::move(outcome), std::move(done));
            });
        }
    });
}

void DiskMapModel::moveLanded(const DiskMapNode& node, const std::string& path, DiskMapTrashMove::Outcome outcome,
                              std::function<void()> done) {
    trashingID_.reset();
    if (outcome.kind == DiskMapTrashMove::Outcome::Kind::trashed) {
        auto trashed = trashed_;
        trashed.insert(path);
        assign(trashed_, std::move(trashed), &DiskMapModel::trashedChanged);
        assign(trashNote_, std::optional<TrashNote>(TrashNote::gone(node.name(), outcome.logFailure)),
               &DiskMapModel::trashNoteChanged);
        // The selection is cleared only while it still names the node.
        if (selectedID_ == node.id()) {
            assign(selectedID_, std::optional<std::string>{}, &DiskMapModel::selectedIDChanged);
        }
    } else {
        assign(trashNote_, std::optional<TrashNote>(TrashNote::refused(outcome.reason)),
               &DiskMapModel::trashNoteChanged);
    }
    emit isTrashingChanged();
    if (outcome.kind == DiskMapTrashMove::Outcome::Kind::trashed && parts_.afterMove) {
        parts_.afterMove(outcome.result);
    }
    if (done) {
        done();
    }
}

} // namespace deruzev

#include "moc_DiskMapModel.cpp"

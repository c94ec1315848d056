#pragma once

#include "Measurement/MountedVolumes.h"
#include "Modules/DiskMap/DiskMapNode.h"
#include "Modules/DiskMap/DiskMapRoot.h"
#include "Modules/DiskMap/DiskMapSurvey.h"
#include "Modules/DiskMap/DiskMapTree.h"
#include "Modules/DiskMap/DiskMapWalk.h"
#include "Platform/ProgramFolders.h"
#include "Removal/RemovalRunResult.h"
#include "Store/DiskMap/DiskMapTrashMove.h"

#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace deruzev {

class EventWake;
class MainThreadMailbox;
class WorkerThreads;

// The state behind the disk-map page: the offered roots and the current one,
// the tree of that root as the shared survey last reported it, the place the
// user has walked into, the selected tile, and the nodes moved to the Trash
// since the last walk was started.
//
// The model walks nothing itself: it starts walks in the survey and pulls
// trees from it when the page calls read(). It is made once for the life of
// the application, so a page rebuilt on a tab change finds the root, the
// place, the selection and the trashed set as the user left them.
//
// Lives on the thread that made it (the main thread); every member is called
// there. Every observed field announces a change with its own signal, and
// only when the new value differs. A move to the Trash runs on a worker of
// the model's, one at a time; its outcome lands on the model's thread.
class DiskMapModel : public QObject {
    Q_OBJECT

public:
    // The survey as the model uses it; the live one is the process's
    // DiskMapSurvey, tests bring trees of their own.
    class Survey {
    public:
        virtual ~Survey() = default;
        // The root of the walk in progress, as its request gave it.
        virtual std::optional<std::filesystem::path> walkingRoot() const = 0;
        // The running walk's partial tree of this root, else the root's kept tree.
        virtual std::optional<duruzivoza::DiskMapTree> map(const std::filesystem::path& root) const = 0;
        // False (and nothing changes) while a walk runs.
        virtual bool start(duruzivoza::DiskMapWalk walk) = 0;
        // Asks the running walk to stop; returns at once.
        virtual void stop() = 0;
        // Stops the running walk and waits for it to end.
        virtual void stopAndWait() = 0;
    };
    // The model's survey over an engine survey.
    static std::shared_ptr<Survey> surveyOver(std::shared_ptr<duruzivoza::DiskMapSurvey> survey);

    // The outcome of the last move to the Trash.
    struct TrashNote {
        enum class Kind { gone, refused };
        Kind kind = Kind::gone;
        // gone: the trashed node's name.
        std::string name;
        // refused: why nothing was moved.
        std::string reason;
        // gone: the node went, but its removal record could not be written.
        std::optional<std::string> logFailure;

        static TrashNote gone(std::string name, std::optional<std::string> logFailure = std::nullopt) {
            return TrashNote{Kind::gone, std::move(name), {}, std::move(logFailure)};
        }
        static TrashNote refused(std::string reason) { return TrashNote{Kind::refused, {}, std::move(reason), {}}; }

        friend bool operator==(const TrashNote&, const TrashNote&) = default;
    };

    // The focused folder and the names that led to it.
    struct Focused {
        duruzivoza::DiskMapNode node;
        std::vector<std::string> names;
    };

    // What the model is built from.
    struct Parts {
        std::shared_ptr<Survey> survey;
        // The user's home folder, handed to every walk.
        std::filesystem::path home;
        // The offered roots; absent: the home folder, its personal folders
        // and the mounted volumes (`volumes`).
        std::optional<std::vector<duruzivoza::DiskMapRoot>> roots;
        // The mounted volumes the offered roots are made of (the composition
        // gives the running system's); absent: none.
        std::function<std::vector<duruzivoza::ListedVolume>()> volumes;
        // Moves a node to the Trash, on the model's worker (DiskMapTrashMove
        // for real); without one nothing is offered a move.
        std::function<DiskMapTrashMove::Outcome(const duruzivoza::DiskMapNode&)> mover;
        // Called on the model's thread after a node went to the Trash, with the
        // move as a one-step run: the store follows it up as after a cleanup.
        std::function<void(const duruzivoza::RemovalRunResult&)> afterMove;
        // The Trash folders whose content is never offered (the home Trash;
        // volume Trash folders are told by their names).
        std::vector<std::filesystem::path> trashFolders;
        // The program's own folders, never offered with anything in or
        // above them (the composition gives the current user's).
        std::vector<std::filesystem::path> programFolders;
        // What each walk reads through (Live::diskMapWalkParts() for real).
        duruzivoza::DiskMapWalk::Parts walkParts;

        // The process's survey, no roots given, no volumes, no mover.
        Parts();
    };

    // The limits of every walk the model starts.
    static duruzivoza::DiskMapWalk::Limits walkLimits();

    explicit DiskMapModel(Parts parts, QObject* parent = nullptr);
    ~DiskMapModel() override;
    DiskMapModel(const DiskMapModel&) = delete;
    DiskMapModel& operator=(const DiskMapModel&) = delete;

    // Observed fields.
    const std::vector<duruzivoza::DiskMapRoot>& roots() const { return roots_; }
    // The canonical path of the current root.
    const std::string& rootID() const { return rootID_; }
    const std::optional<duruzivoza::DiskMapTree>& tree() const { return tree_; }
    // The survey had a walk in progress, of any root, at the last read().
    bool isWalking() const { return isWalking_; }
    // Child names from the tree's root down to the focused folder.
    const std::vector<std::string>& focus() const { return focus_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    // The trashKey() of each node moved to the Trash since the last start().
    const std::set<std::string>& trashed() const { return trashed_; }
    const std::optional<TrashNote>& trashNote() const { return trashNote_; }
    // A move to the Trash is under way (the button stays disabled meanwhile).
    bool isTrashing() const { return trashingID_.has_value(); }

    Survey& survey() const { return *parts_.survey; }
    // For quitting: stops a running walk and waits for it.
    void stopWalkAndWait() { parts_.survey->stopAndWait(); }
    const std::filesystem::path& home() const { return parts_.home; }

    // Derived, computed on every call.
    std::optional<duruzivoza::DiskMapRoot> root() const;
    std::optional<Focused> focused() const;
    std::optional<duruzivoza::DiskMapNode> selectedNode() const;
    bool canStart() const;

    // Pulls the walk state and the current root's tree from the survey; a
    // tree is taken only when it is another publication (its date or root
    // differs). Never touches the place, the selection or the trashed set.
    void read();
    // Whether the page starts a walk on coming into view: a root, no tree of
    // it, no walk running, and the root not gated unless protected folders
    // may be entered.
    bool startsOnAppearing(bool entersProtectedFolders) const;
    // Starts a walk of the current root; nothing without a root or while a
    // walk runs. Forgets the trashed set and the note; keeps the place.
    void start(bool entersProtectedFolders);
    // Makes another offered root current (nothing for the current one).
    void select(const duruzivoza::DiskMapRoot& root);
    // Makes a folder the user picked a root (appended once) and current.
    void adopt(const std::filesystem::path& chosen);
    // Offers the home folder, personal folders and volumes afresh; folders
    // the user picked and the current root stay.
    void refreshOfferedRoots();

    // Walks into a child folder of the focused one.
    void enter(const duruzivoza::DiskMapNode& node);
    // Back up to `depth` names (0: the root); nothing outside 0..depth-1.
    void jump(int depth);
    // Selects a tile, or clears the selection when it is already selected.
    void select(const duruzivoza::DiskMapNode& node);

    // Whether the node is offered a move to the Trash: it has a place, lies
    // strictly inside the current root, is not trashed yet, lies in no Trash
    // folder, and no move is under way (and a mover is at hand).
    bool canTrash(const duruzivoza::DiskMapNode& node) const;
    // Starts moving the node to the Trash on the worker; nothing unless
    // canTrash. `done` is called on the model's thread once the outcome has
    // landed (at once when nothing started).
    void trash(const duruzivoza::DiskMapNode& node, std::function<void()> done = {});

    // The key a node is known by in trashed(): its path with the parent
    // folder's links resolved (for anything but a link, its canonical path).
    static std::string trashKey(const duruzivoza::DiskMapNode& node);

    // Whether a canonical path lies in one of the Trash folders.
    bool liesInTrash(const std::string& path) const;

signals:
    void rootsChanged();
    void rootIDChanged();
    void treeChanged();
    void isWalkingChanged();
    void focusChanged();
    void selectedIDChanged();
    void trashedChanged();
    void trashNoteChanged();
    void isTrashingChanged();

private:
    template <typename T>
    void assign(T& field, T value, void (DiskMapModel::*changed)()) {
        if (field == value) {
            return;
        }
        field = std::move(value);
        emit(this->*changed)();
    }
    void setTree(std::optional<duruzivoza::DiskMapTree> fresh);
    // A root's canonical path, resolved once per place: resolving touches the
    // file system (a dead network mount can hang it), and the page asks on
    // every poll and paint.
    const std::string& idOf(const std::filesystem::path& url) const;
    void moveLanded(const duruzivoza::DiskMapNode& node, const std::string& path, DiskMapTrashMove::Outcome outcome,
                    std::function<void()> done);

    Parts parts_;
    std::vector<duruzivoza::DiskMapRoot> roots_;
    std::string rootID_;
    mutable std::map<std::filesystem::path, std::string> rootIDs_;
    // The Trash folders' canonical paths, resolved once.
    std::vector<std::string> trashFolderIDs_;
    duruzivoza::ProgramFolders programFolders_{std::vector<std::filesystem::path>{}};
    std::optional<duruzivoza::DiskMapTree> tree_;
    bool isWalking_ = false;
    std::vector<std::string> focus_;
    std::optional<std::string> selectedID_;
    std::set<std::string> trashed_;
    std::optional<TrashNote> trashNote_;
    // The id of the node being moved.
    std::optional<std::string> trashingID_;

    std::unique_ptr<EventWake> wake_;
    std::shared_ptr<MainThreadMailbox> mailbox_;
    // Declared last: destroyed first, waiting for a move under way.
    std::unique_ptr<WorkerThreads> mover_;
};

} // namespace deruzev

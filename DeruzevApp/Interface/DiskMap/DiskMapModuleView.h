#pragma once

#include "Interface/DiskMap/TreemapTiles.h"
#include "Store/DiskMap/DiskMapHandover.h"
#include "Store/DiskMap/DiskMapModel.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ModuleRow.h"
#include "Store/Threads/Timers.h"

#include <QWidget>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;

namespace deruzev {

class CapsuleButton;
class Preferences;

namespace DiskMapPage {
class HeaderCard;
class Trail;
class EmptyMap;
class SelectionCard;
class TrashNoteLine;
class Footnotes;
class ActionBar;
} // namespace DiskMapPage

// The disk map's page in the Space tab: the header card (root picker, walk
// state, total and free space), the trail of the focused folder, the treemap
// or an empty state, the selected tile's card with its actions, the note of
// the last move to the Trash, the footnotes of the walk and, pinned under
// it all, the bar with the item count and the walk button.
//
// The page borrows the application's one disk-map model, so a page rebuilt on
// a tab change finds the root, the place, the selection and the trashed set
// as the user left them. While the page is shown in a window that is not
// minimised, it reads the model from the survey every half second (starting
// a walk first when the model says so); a root change restarts that. Hiding
// the page stops the reading, never the walk.
class DiskMapModuleView : public QWidget {
    Q_OBJECT

public:
    using OpenGroup = std::function<void(const std::string& moduleID, const std::optional<std::string>& groupID)>;
    // Shows a place in the file manager.
    using Reveal = std::function<void(const std::filesystem::path&)>;
    // Asks the user for one folder; none when the user cancels.
    using ChooseFolder = std::function<std::optional<std::filesystem::path>(QWidget* parent)>;

    static constexpr std::chrono::milliseconds pollInterval{500};

    struct Parts {
        DiskMapModel* model = nullptr;
        CleanerStore* store = nullptr;
        Preferences* preferences = nullptr;
        OpenGroup onOpenGroup{};
        std::function<void()> onOpenAccess{};
        // Without one, no Reveal button shows.
        Reveal reveal{};
        // Without one, a directory-only file dialog.
        ChooseFolder chooseFolder{};
        // The clock of its polls and motion.
        std::reference_wrapper<Timers> timers;
        // Without one, layouts run on the layout worker.
        TreemapTiles::LayoutRunner layoutRunner{};
    };

    DiskMapModuleView(CleanerStore::Module module, Parts parts, QWidget* parent = nullptr);
    ~DiskMapModuleView() override;

    // The folder dialog used when no other is given.
    static std::optional<std::filesystem::path> chooseFolderInDialog(QWidget* parent);

    // The module as the store now holds it (the one given until the store lists it).
    const CleanerStore::Module& module() const { return module_; }
    DiskMapModel& model() const { return *parts_.model; }
    const std::optional<DiskMapHandover>& handover() const { return handover_; }
    bool isPolling() const { return pollTimer_ != 0; }

    // Texts, as the page shows them.
    std::string detail(const duruzivoza::DiskMapNode& node) const;
    std::optional<std::string> share(const duruzivoza::DiskMapNode& node) const;

    // The parts, for tests and the screens program.
    DiskMapPage::HeaderCard* header() const { return header_; }
    DiskMapPage::Trail* trail() const { return trail_; }
    TreemapTiles* tiles() const { return tiles_; }
    DiskMapPage::EmptyMap* emptyMap() const { return emptyMap_; }
    DiskMapPage::SelectionCard* selection() const { return selection_; }
    DiskMapPage::TrashNoteLine* trashNote() const { return trashNote_; }
    DiskMapPage::Footnotes* footnotes() const { return footnotes_; }
    DiskMapPage::ActionBar* actionBar() const { return actionBar_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Whether the map region shows the tiles (else an empty state).
    bool showsTiles() const;

    // What the buttons do.
    void startWalk();
    void chooseRoot();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void poll();
    void stopFollowing();
    bool shouldPoll() const;
    void readHandover();
    void storeModulesChanged();
    // Hands the store what a finished walk could not read.
    void reportUnreadablePlaces();

    void refreshHeader();
    void refreshTrail();
    void refreshMap();
    void refreshSelection();
    void refreshNote();
    void refreshFootnotes();
    void refreshActionBar();
    void refreshAll();

    CleanerStore::Module module_;
    Parts parts_;
    Timers& timers_;
    Timers::Handle pollTimer_ = 0;
    QWidget* watchedWindow_ = nullptr;

    std::optional<DiskMapHandover> handover_;
    std::vector<ModuleState> moduleStates_;
    std::unique_ptr<DiskMapHandoverSearch> handoverSearch_;

    QScrollArea* scroll_;
    DiskMapPage::HeaderCard* header_;
    DiskMapPage::Trail* trail_;
    QWidget* mapRegion_;
    TreemapTiles* tiles_;
    DiskMapPage::EmptyMap* emptyMap_;
    DiskMapPage::SelectionCard* selection_;
    DiskMapPage::TrashNoteLine* trashNote_;
    DiskMapPage::Footnotes* footnotes_;
    DiskMapPage::ActionBar* actionBar_;
};

} // namespace deruzev

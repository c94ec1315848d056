#pragma once

#include "Store/Applications/ChosenApplication.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Applications/RunningApplicationsPoll.h"
#include "Store/Applications/UninstallerChoice.h"
#include "Store/Threads/Timers.h"

#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileDialog;
class QVBoxLayout;

namespace deruzev {

class ApplicationPicker;
class CleanerStore;
class FileReveal;
class InstalledApplicationIndex;
class Preferences;
class UninstallDropTarget;
class UserDefaults;
class WindowState;

// The uninstaller: the application picker on the leading side and, beside
// it, the detail of what is chosen (one application, the leftovers of those
// already gone, or a batch). The whole pane takes a dropped desktop entry,
// AppImage or application folder; the picker's choose button opens a dialog
// for one from anywhere. Either becomes the installed application it is, or
// the pane says why it cannot be uninstalled.
// While the pane is on screen the running processes are read every 2
// seconds on a worker, so that the first chosen application starting or
// quitting reads the uninstaller module again.
class UninstallerPane : public QWidget {
    Q_OBJECT

public:
    // Runs the dialog that chooses a bundle; answers the chosen URL, if any.
    using OpenDialog = std::function<std::optional<QUrl>(QFileDialog& dialog)>;

    struct Parts {
        CleanerStore* store = nullptr;
        WindowState* windowState = nullptr;
        Preferences* preferences = nullptr;
        InstalledApplicationIndex* index = nullptr;
        // Where the picker keeps its order; none keeps it in memory.
        UserDefaults* defaults = nullptr;
        std::function<void()> onOpenAccess{};
        // The clock of its polls and drops.
        std::reference_wrapper<Timers> timers;
        // Empty: the live ones (the store's process
        // table and own process, the modal dialog, the desktop's file manager).
        RunningApplicationsPoll::Reader runningProcesses{};
        std::int32_t ownPID = 0;
        OpenDialog openDialog{};
        std::shared_ptr<FileReveal> reveal{};
        // The home folder, where the dialog opens when no application folder exists.
        std::filesystem::path homeDirectory{};
        // This program's own application, never a target.
        InstalledApplicationIndex::OwnApplication ownApplication{};
    };

    explicit UninstallerPane(Parts parts, QWidget* parent = nullptr);
    ~UninstallerPane() override;

    UninstallerChoice& choice() const { return *choice_; }
    ApplicationPicker* picker() const { return picker_; }
    UninstallDropTarget* dropTarget() const { return dropTarget_.get(); }
    RunningApplicationsPoll& poll() const { return *poll_; }
    // The detail now shown.
    QWidget* detailView() const { return detail_; }

    // The dialog as it opens: Qt's own, one existing file (or an
    // application's folder) at a time, in the first existing application
    // folder (the user's ~/.local/share/applications first), else the home
    // folder.
    std::unique_ptr<QFileDialog> makeOpenDialog() const;
    // The picker's choose action: what is chosen in the dialog becomes the
    // selection when it is an installed application; otherwise the pane's
    // banner says why not and nothing changes.
    void chooseElsewhere();
    // What a chosen or dropped file stands for among the index's applications.
    ChosenApplication resolve(const std::filesystem::path& chosen) const;
    // The record of an installed application of this system (or, once gone,
    // what was remembered of it); absent for a bundle.
    std::optional<duruzivoza::LinuxApplication> linuxApplication(const std::filesystem::path& url) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Shown {
        UninstallerChoice::Detail detail = UninstallerChoice::Detail::pick;
        std::string path;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    void showDetail();
    QWidget* makeDetail();
    void followChoice();

    Parts parts_;
    UninstallerChoice* choice_;
    ApplicationPicker* picker_;
    QVBoxLayout* detailColumn_;
    QWidget* detail_ = nullptr;
    std::optional<Shown> shown_;
    std::unique_ptr<UninstallDropTarget> dropTarget_;
    std::unique_ptr<RunningApplicationsPoll> poll_;
};

} // namespace deruzev

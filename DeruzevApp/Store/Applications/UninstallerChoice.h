#pragma once

#include "Model/RunningProcess.h"
#include "Services/LinuxApplications/LinuxApplicationProcesses.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/Applications/UninstallerRow.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Settings/Preferences.h"

#include <QObject>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {

// What the uninstaller pane holds and how it reacts: the selected picker row,
// the batch in marking order and whether the first stored target was running
// when last looked at. Every change of the choice becomes stored uninstall
// targets (which re-read the uninstaller module when its result no longer
// fits). Reactions run from the event loop after the change that caused them,
// compare the value they see with the one they saw before and never run
// inside one another, so a target is chosen once per real change.
class UninstallerChoice : public QObject {
    Q_OBJECT

public:
    enum class Detail { pick, application, leftovers, batch };

    // `own` is this program's own application, never chosen.
    UninstallerChoice(CleanerStore& store, Preferences& preferences, InstalledApplicationIndex& index,
                      InstalledApplicationIndex::OwnApplication own, QObject* parent = nullptr);

    const std::optional<UninstallerRow>& selection() const { return selection_; }
    const std::vector<std::filesystem::path>& batch() const { return batch_; }
    std::optional<bool> chosenIsRunning() const { return chosenIsRunning_; }
    // Whether a reaction waits for the event loop.
    bool hasPendingReaction() const { return scheduled_; }

    // The picker's writes (and a drop, and the open panel).
    void setSelection(std::optional<UninstallerRow> row);
    void setBatch(std::vector<std::filesystem::path> batch);
    // A bundle dropped onto the pane or chosen in the open panel.
    void chooseBundle(const std::filesystem::path& bundle);

    // The pane came on screen: the first stored target is selected when
    // nothing is.
    void appeared();
    // The running processes: when the first stored target started or quit
    // since the last look, the uninstaller module is read again. A bundle
    // runs while its main executable does; an installed application of this
    // system while a process is its own as the memory holders count them
    // (its program, folder, AppImage or sandbox, or one of its package's own
    // files, the index's PackageExecutables).
    void rereadIfRunningChanged(const std::vector<duruzivoza::RunningProcess>& processes, std::int32_t ownPID);
    // Whether the application at `target` runs among the processes.
    bool isRunning(const std::filesystem::path& target, const std::vector<duruzivoza::RunningProcess>& processes,
                   std::int32_t ownPID) const;
    // How the sandbox of a process is read (by default /proc).
    void setSandboxReader(duruzivoza::LinuxApplicationProcesses::SandboxReader reader) { sandbox_ = std::move(reader); }
    // This program's own application, never chosen.
    void setOwnApplication(InstalledApplicationIndex::OwnApplication own) { own_ = std::move(own); }
    // Whether a path is this program's own desktop entry.
    bool isOwnEntry(const std::filesystem::path& path) const;
    // What is known of a desktop entry's application: from the index, else
    // from the copy of it the removal log says is in the Trash.
    Preferences::Identify identify() const;

    // The first stored uninstall target.
    std::optional<std::filesystem::path> firstTarget() const;
    // The store's uninstaller row.
    const CleanerStore::Module* module() const;
    // The module's leftovers and notes groups, while it is ready.
    std::vector<CleanerStore::Group> leftoverGroups() const;
    // The leftovers and notes groups of an uninstaller module's reading, in
    // the module's order.
    static std::vector<CleanerStore::Group> leftoversAndNotes(const CleanerStore& store,
                                                              const CleanerStore::Module& module);
    // Bytes and item count of the leftovers group, when there is one.
    std::optional<std::string> leftoverCaption() const;
    // Which detail the pane shows.
    Detail detail() const;
    // The module handed to the application detail: only while the first
    // stored target is the selected application.
    const CleanerStore::Module* moduleForSelection() const;

signals:
    void selectionChanged();
    void batchChanged();
    void chosenIsRunningChanged();

private:
    void schedule();
    void react();
    void forgetRunningIfTargetChanged();
    void selectionReaction();
    void batchReaction();
    void choose(const std::filesystem::path& application);
    void chooseBatch();
    void remeasureLater();
    std::vector<std::string> installedPaths() const;

    CleanerStore& store_;
    Preferences& preferences_;
    InstalledApplicationIndex& index_;
    std::optional<UninstallerRow> selection_;
    std::vector<std::filesystem::path> batch_;
    std::optional<bool> chosenIsRunning_;
    // What the reactions saw last.
    std::optional<UninstallerRow> seenSelection_;
    std::vector<std::filesystem::path> seenBatch_;
    std::vector<std::string> seenInstalled_;
    std::optional<std::filesystem::path> seenFirstTarget_;
    bool scheduled_ = false;
    duruzivoza::LinuxApplicationProcesses::SandboxReader sandbox_;
    InstalledApplicationIndex::OwnApplication own_;
};

} // namespace deruzev

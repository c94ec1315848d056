#pragma once

#include "Access/AccessFileSystem.h"
#include "Access/PermissionEntry.h"
#include "Store/Onboarding/OnboardingReaders.h"
#include "Store/Onboarding/PersonalFolderAnswer.h"

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace deruzev {

class CleanerStore;
class Preferences;

// What the permission list needs of the store: whether a full scan has
// ended, and a fresh full scan after the running one. Called on the main
// thread; `done` runs there too.
class PermissionRescanTarget {
public:
    virtual ~PermissionRescanTarget() = default;

    virtual bool hasScanned() const = 0;
    // `done` once no scan is left.
    virtual void waitForScanToFinish(std::function<void()> done) = 0;
    // A full scan, or the running one joined; `done` when it has ended.
    virtual void refresh(std::function<void()> done) = 0;
    virtual bool isCleanupRunning() const = 0;
    // `then` once, when the running cleanup has ended.
    virtual void afterCleanup(std::function<void()> then) = 0;

    // The store itself.
    static std::unique_ptr<PermissionRescanTarget> of(CleanerStore& store);
};

// The permissions the access page lists and their states, read afresh on
// reload(): Full Disk Access first, then the six personal folders. Has the
// store scan again when Full Disk Access has just turned to granted after a
// scan, and after every grant of the personal folders; such a rescan waits
// for the running scan and for a running cleanup. Lives on the main thread.
class PermissionListModel : public QObject {
    Q_OBJECT

public:
    struct Parts {
        std::filesystem::path home;
        // How the folders are read (the composition gives the real file system).
        duruzivoza::AccessFileSystem fileSystem;
        // Full Disk Access, the personal folders, the settings pane, and
        // what this system lacks.
        OnboardingReaders readers;
        // Where the folders' consent reads run.
        PersonalFolderAnswer::Background background = PersonalFolderAnswer::threadPool();
    };

    // What a row offers.
    enum class Action { none, grant, settings };

    PermissionListModel(Preferences& preferences, PermissionRescanTarget& store, Parts parts,
                        QObject* parent = nullptr);

    // Empty until the first reload().
    const std::vector<duruzivoza::PermissionEntry>& entries() const { return entries_; }

    // Reads the permissions again; may start a rescan (see above). Returns at once.
    void reload();
    // The grant buttons' action: the folder question answered yes, each
    // folder read once in the background, then the list read again and a
    // full scan after the running one. Ignored while an earlier grant is
    // still reading.
    void grantPersonalFolders();
    bool isGranting() const { return granting_; }
    // The settings buttons' action: one Full Disk Access probe (its answer
    // unused), then the Full Disk Access pane.
    void openFullDiskAccessSettings();

    // Whether this system has no Full Disk Access to ask for: its row reads
    // "not on this system", and no row opens the settings pane.
    bool lacksFullDiskAccess() const;

    Action action(const duruzivoza::PermissionEntry& entry) const;
    // The key of the row's state word.
    std::string wordKey(const duruzivoza::PermissionEntry& entry) const;
    // Whether the state word is a warning (the attention colour): a
    // permission that could be given and is not. Granted ones, folders that
    // are not there and what this system lacks read neutral.
    bool warns(const duruzivoza::PermissionEntry& entry) const;
    // Whether the row carries the quit-prompt hint: the Full Disk Access
    // row while not granted, unless the system lacks it.
    bool showsQuitPromptHint(const duruzivoza::PermissionEntry& entry) const;

    // The status of the first Full Disk Access entry; none without one.
    static std::optional<duruzivoza::PermissionStatus>
    fullDiskAccess(const std::vector<duruzivoza::PermissionEntry>& entries);
    static std::string wordKey(duruzivoza::PermissionStatus status);

signals:
    void entriesChanged();
    void isGrantingChanged();

private:
    void rescan();
    void refreshAfterCleanup();
    void finishGrant();

    Preferences* preferences_;
    PermissionRescanTarget* store_;
    Parts parts_;
    std::vector<duruzivoza::PermissionEntry> entries_;
    bool granting_ = false;
};

} // namespace deruzev

#include "Store/Access/PermissionListModel.h"

#include "Access/PermissionInventory.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Threads/LockedHandover.h"

#include <QCoreApplication>
#include <QPointer>
#include <variant>

namespace deruzev {
namespace {

using duruzivoza::PermissionEntry;
using duruzivoza::PermissionStatus;

bool isFullDiskAccess(const PermissionEntry& entry) {
    return std::holds_alternative<PermissionEntry::FullDiskAccess>(entry.gate);
}

class StoreRescans final : public PermissionRescanTarget {
public:
    // The store outlives every screen that asks it.
    explicit StoreRescans(CleanerStore& store) : store_(store) {}

    bool hasScanned() const override { return store_.scan().hasScanned(); }
    void waitForScanToFinish(std::function<void()> done) override {
        store_.scan().waitForScanToFinish(std::move(done));
    }
    void refresh(std::function<void()> done) override { store_.scan().refresh(std::move(done)); }
    bool isCleanupRunning() const override { return store_.cleanup().cleanupPhase().isRunning(); }
    void afterCleanup(std::function<void()> then) override {
        auto connection = std::make_shared<QMetaObject::Connection>();
        CleanerStore* store = &store_;
        *connection =
            QObject::connect(&store->cleanup(), &CleanupSession::cleanupPhaseChanged, store, [store, connection, then] {
                if (!store->cleanup().cleanupPhase().isRunning()) {
                    QObject::disconnect(*connection);
                    then();
                }
            });
    }

private:
    CleanerStore& store_;
};

} // namespace

std::unique_ptr<PermissionRescanTarget> PermissionRescanTarget::of(CleanerStore& store) {
    return std::make_unique<StoreRescans>(store);
}

PermissionListModel::PermissionListModel(Preferences& preferences, PermissionRescanTarget& store, Parts parts,
                                         QObject* parent)
    : QObject(parent), preferences_(&preferences), store_(&store), parts_(std::move(parts)) {
    // The switch changes when the folders are granted too: the list is read
    // at once, before the consent reads have returned.
    connect(preferences_, &Preferences::scansProtectedFoldersChanged, this, &PermissionListModel::reload);
}

std::optional<PermissionStatus> PermissionListModel::fullDiskAccess(const std::vector<PermissionEntry>& entries) {
    for (const auto& entry : entries) {
        if (isFullDiskAccess(entry)) {
            return entry.status;
        }
    }
    return std::nullopt;
}

void PermissionListModel::reload() {
    const auto previous = fullDiskAccess(entries_);
    auto reader = parts_.readers.fullDiskAccess;
    if (!reader || lacksFullDiskAccess()) {
        reader = [] { return duruzivoza::FullDiskAccessStatus::undetermined; };
    }
    const duruzivoza::PermissionInventory inventory(parts_.home, parts_.fileSystem, reader);
    entries_ = inventory.entries(preferences_->scansProtectedFolders());
    // A system without Full Disk Access shows no row for it: nothing is read.
    if (lacksFullDiskAccess()) {
        std::erase_if(entries_, isFullDiskAccess);
    }
    emit entriesChanged();
    // Only the turn of a known refusal to granted, after a scan, rescans: the
    // first reading (nothing before) never does.
    if (previous && *previous != PermissionStatus::granted && fullDiskAccess(entries_) == PermissionStatus::granted &&
        store_->hasScanned()) {
        rescan();
    }
}

void PermissionListModel::rescan() {
    QPointer<PermissionListModel> self = this;
    store_->waitForScanToFinish([self] {
        if (PermissionListModel* model = self.data()) {
            model->refreshAfterCleanup();
        }
    });
}

void PermissionListModel::refreshAfterCleanup() {
    if (!store_->isCleanupRunning()) {
        store_->refresh({});
        return;
    }
    // The store does not scan during a cleanup: the scan is asked for once it has ended.
    QPointer<PermissionListModel> self = this;
    store_->afterCleanup([self] {
        if (PermissionListModel* model = self.data()) {
            model->store_->refresh({});
        }
    });
}

void PermissionListModel::grantPersonalFolders() {
    if (granting_) {
        return;
    }
    granting_ = true;
    emit isGrantingChanged();
    auto access = parts_.readers.personalFolders ? parts_.readers.personalFolders()
                                                 : duruzivoza::PersonalFolderAccess(parts_.home);
    QPointer<PermissionListModel> self = this;
    const bool started =
        PersonalFolderAnswer::record(true, *preferences_, std::move(access), parts_.background, [self] {
            // Back on the main thread, unless the list is gone by then.
            postToReceiver<PermissionListModel>(self, [](PermissionListModel& model) { model.finishGrant(); });
        });
    if (!started) {
        finishGrant();
    }
}

void PermissionListModel::finishGrant() {
    granting_ = false;
    emit isGrantingChanged();
    reload();
    rescan();
}

void PermissionListModel::openFullDiskAccessSettings() {
    if (parts_.readers.fullDiskAccess) {
        (void)parts_.readers.fullDiskAccess();
    }
    if (parts_.readers.openFullDiskAccessSettings) {
        (void)parts_.readers.openFullDiskAccessSettings();
    }
}

bool PermissionListModel::lacksFullDiskAccess() const {
    return parts_.readers.lacking.contains(OnboardingPermission::fullDiskAccess);
}

PermissionListModel::Action PermissionListModel::action(const PermissionEntry& entry) const {
    switch (entry.status) {
    case PermissionStatus::granted:
    case PermissionStatus::absent: // nothing there to grant
        return Action::none;
    case PermissionStatus::notAsked:
        if (!isFullDiskAccess(entry)) {
            return Action::grant;
        }
        break;
    case PermissionStatus::denied:
    case PermissionStatus::undetermined:
        break;
    }
    // Every other button opens the Full Disk Access pane, which a system
    // without Full Disk Access does not have.
    return lacksFullDiskAccess() ? Action::none : Action::settings;
}

std::string PermissionListModel::wordKey(PermissionStatus status) {
    switch (status) {
    case PermissionStatus::granted:
        return "permission.status.granted";
    case PermissionStatus::denied:
        return "permission.status.denied";
    case PermissionStatus::notAsked:
        return "permission.status.not_asked";
    case PermissionStatus::absent:
        return "permission.status.absent";
    case PermissionStatus::undetermined:
        break;
    }
    return "permission.status.undetermined";
}

std::string PermissionListModel::wordKey(const PermissionEntry& entry) const {
    if (isFullDiskAccess(entry) && lacksFullDiskAccess()) {
        return "permission.status.not_on_system";
    }
    return wordKey(entry.status);
}

bool PermissionListModel::warns(const PermissionEntry& entry) const {
    if (entry.status == PermissionStatus::granted || entry.status == PermissionStatus::absent) {
        return false;
    }
    return !(isFullDiskAccess(entry) && lacksFullDiskAccess());
}

bool PermissionListModel::showsQuitPromptHint(const PermissionEntry& entry) const {
    return isFullDiskAccess(entry) && entry.status != PermissionStatus::granted && !lacksFullDiskAccess();
}

} // namespace deruzev

#include "moc_PermissionListModel.cpp"

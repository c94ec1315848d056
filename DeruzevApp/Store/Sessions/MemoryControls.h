#pragma once

#include "Modules/Memory/PrivilegedHelperControlling.h"
#include "Modules/Memory/PrivilegedHelperState.h"
#include "Store/Memory/MemoryPurgeStatus.h"

#include <QObject>
#include <functional>
#include <memory>

namespace deruzev {

struct StoreContext;

// Purging memory through the privileged helper: installing it when needed,
// waiting for the user's approval, and the purge itself, on the store's
// memory workers. A store given no helper client reports purging and the
// helper's state unavailable; one given no memory reading still installs and
// asks for approval, but reports the purge itself unavailable.
class MemoryControls : public QObject {
    Q_OBJECT

public:
    explicit MemoryControls(StoreContext& context, QObject* parent = nullptr);
    ~MemoryControls() override;

    const MemoryPurgeStatus& purgeStatus() const { return purgeStatus_; }
    duruzivoza::PrivilegedHelperState helperState() const { return helperState_; }
    bool isAwaitingApproval() const { return isAwaitingApproval_; }
    // Installs the helper when needed, waits for the user's approval, and
    // purges on a worker; `done` is called when this call's part is over.
    void purgeMemory(std::function<void()> done = {});
    void refreshHelperState();
    void openHelperApproval();

signals:
    void purgeStatusChanged();
    void helperStateChanged();

private:
    void setPurgeStatus(MemoryPurgeStatus status);
    void setHelperState(duruzivoza::PrivilegedHelperState state);
    // The store's helper client; none when the store was given none.
    std::shared_ptr<const duruzivoza::PrivilegedHelperControlling> helper() const;
    void runPurge(std::function<void()> done);

    StoreContext& context_;
    MemoryPurgeStatus purgeStatus_ = MemoryPurgeStatus::idle();
    duruzivoza::PrivilegedHelperState helperState_ = duruzivoza::PrivilegedHelperState::notInstalled;
    bool isAwaitingApproval_ = false;
};

} // namespace deruzev

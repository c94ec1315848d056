#pragma once

#include "Model/CleanupItem.h"
#include "Store/Sessions/ModuleRow.h"
#include "Store/Startup/StartupControl.h"
#include "Store/Startup/StartupSummary.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace deruzev {

struct StoreContext;
class WorkerThreads;

// Switching startup jobs on and off from their rows. Each switch blocks on
// a worker while the job settles; the state it reached, or why it failed,
// lands on the store's thread and holds until the next full scan.
class StartupSwitches : public QObject {
    Q_OBJECT
    Q_PROPERTY(deruzev::StartupSwitches::States startupStates READ startupStates NOTIFY startupStatesChanged)
    Q_PROPERTY(deruzev::StartupSwitches::Errors startupErrors READ startupErrors NOTIFY startupErrorsChanged)
    Q_PROPERTY(std::set<std::string> busyStartupIDs READ busyStartupIDs NOTIFY busyStartupIDsChanged)

public:
    // Switch key ("gui/<label>" or "system/<label>") to the state a switch reached.
    using States = std::map<std::string, bool>;
    // Switch key to the failure text of the job's last switch.
    using Errors = std::map<std::string, std::string>;

    explicit StartupSwitches(StoreContext& context, QObject* parent = nullptr);
    ~StartupSwitches() override;

    // Startup switches since the last full-scan start, keyed by switch key.
    const States& startupStates() const { return startupStates_; }
    const Errors& startupErrors() const { return startupErrors_; }
    // Switch keys whose switch is under way.
    const std::set<std::string>& busyStartupIDs() const { return busyStartupIDs_; }

    // The switch of a row whose method is a startup switch; none otherwise.
    std::optional<StartupControl> startupControl(const duruzivoza::CleanupItem& item) const;
    // The failure text of the row's last switch, if it failed.
    std::optional<std::string> startupError(const duruzivoza::CleanupItem& item) const;
    // Switches the row's job on or off and returns; the outcome lands later.
    // Ignored for a row without a switch, while the job's switch is under
    // way, and for switching off a job that cannot be switched off. `done` is
    // called once the outcome is recorded (at once when ignored).
    void setStartupOn(bool isOn, const duruzivoza::CleanupItem& item, std::function<void()> done = {});
    StartupSummary startupSummary(const ModuleRow& module) const;

    // Forgets every switch result; a full scan reads the jobs' states afresh.
    void clearResults();
    // Waits for the switches under way; nothing lands afterwards.
    void stopThreads();

signals:
    void startupStatesChanged();
    void startupErrorsChanged();
    void busyStartupIDsChanged();

private:
    void switched(const std::string& key, std::variant<bool, std::string> outcome, std::function<void()> done);

    StoreContext& context_;
    States startupStates_;
    Errors startupErrors_;
    std::set<std::string> busyStartupIDs_;
    // Each switch runs on its own thread of this pool, so switches of
    // different jobs do not wait on each other.
    std::unique_ptr<WorkerThreads> switches_;
};

} // namespace deruzev

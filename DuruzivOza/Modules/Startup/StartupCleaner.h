#pragma once

#include "Cleaner.h"
#include "Model/CleanupItem.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Services/StartupReaders/ScheduledJobInventory.h"
#include "Services/StartupReaders/StartupInventory.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace duruzivoza {

// The five groups of the startup module.
namespace StartupGroup {
inline constexpr const char* session = "startup.group.session";
inline constexpr const char* machine = "startup.group.machine";
inline constexpr const char* scheduled = "startup.group.scheduled";
inline constexpr const char* leftovers = "startup.group.leftovers";
inline constexpr const char* notes = "startup.group.notes";
} // namespace StartupGroup

// The scan module "startup": launchd jobs of the user's and the machine's job
// folders with their kind, signature, registration and on/off state, the
// labels switched off with no job file, and the cron and at jobs. It removes
// nothing: a switchable row carries a startupSwitch method, which the store
// carries out; every other row says why it stays. Command lines and crontab
// lines are never logged.
class StartupCleaner final : public Cleaner {
public:
    static constexpr const char* moduleID = "startup";

    using DisabledListReader = std::function<DisabledJobList::Reading()>;
    using InventoryMaker = std::function<StartupInventory(const DisabledJobList&)>;

    // The live module of a Linux session: the autostart entries, systemd
    // units and timers of `linuxSources`, and the cron jobs (the user's
    // crontab through `runner` when crontab is installed under `systemRoot`).
    // launchd's job folders and disabled lists do not exist here and are
    // not read.
    StartupCleaner(std::filesystem::path homeDirectory, std::filesystem::path systemRoot, std::uint32_t userID,
                   const LinuxStartupSources& linuxSources, std::shared_ptr<const CommandRunning> runner);
    // Any part replaced (tests).
    StartupCleaner(std::filesystem::path homeDirectory, std::filesystem::path systemRoot, std::uint32_t userID,
                   DisabledListReader readDisabledList, InventoryMaker makeInventory, ScheduledJobInventory scheduled);

    std::string id() const override { return moduleID; }
    std::string title() const override;
    ResourceDimension dimension() const override { return ResourceDimension::startup; }
    Availability probe(std::stop_token stopToken) const override;
    using Cleaner::scan;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;

    std::uint32_t userID() const { return userID_; }

    // The rows, public for the screens and tests.
    static RiskTier tier(const StartupItem& item);
    static std::string immovableReason(const StartupItem& item);
    static std::optional<std::string> warning(const StartupItem& item, RiskTier tier,
                                              const std::filesystem::path& homeDirectory);
    static std::vector<CleanupDetail> details(const StartupItem& item);
    static std::string group(const StartupItem& item);
    CleanupItem row(const StartupItem& item) const;
    static CleanupItem unreadableRow(const StartupInventory::Unreadable& unreadable);
    // `own`: the labels of the jobs the system ships itself (its critical
    // ones stay switched off).
    static std::vector<CleanupItem> switchedOffElsewhereRows(const DisabledJobList& disabled,
                                                             const std::vector<StartupItem>& found,
                                                             const StartupCatalogue::OwnJobs& own = {});
    static CleanupItem scheduledRow(const ScheduledJob& job);
    static CleanupItem noScheduledJobsRow();
    static std::vector<CleanupItem> notes(const std::vector<StartupItem>& found);
    // The note that the user's crontab was not read: crontab is not installed.
    static CleanupItem noCrontabNote();
    // The note that the at queue was not read: only the administrator may.
    static CleanupItem atQueueDeniedNote();

private:
    std::uint32_t userID_;
    std::filesystem::path homeDirectory_;
    std::filesystem::path systemRoot_;
    DisabledListReader readDisabledList_;
    InventoryMaker makeInventory_;
    ScheduledJobInventory scheduled_;
};

} // namespace duruzivoza

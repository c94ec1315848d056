#pragma once

#include "Cleaner.h"
#include "Model/CleanupItem.h"
#include "Modules/Security/ApplicationInventory.h"
#include "Modules/Security/BehaviourAssessor.h"
#include "Modules/Security/ClamAV.h"
#include "Modules/Security/PersistenceAudit.h"
#include "Modules/Security/SecurityCatalogue.h"
#include "Modules/Security/SystemProtectionInventory.h"
#include "Services/LinuxApplications/XdgLocations.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace duruzivoza {

// The scan module "security". It only reports: the system's own protections
// and the malware signature scanner, installed applications with something to
// say about their signature, notarisation or origin, launchd jobs worth
// attention as persistence, and whatever of those appeared within the recent
// window. Every row is not removable and carries a finding. Command lines and
// download addresses are shown, never logged.
class SecurityCleaner final : public Cleaner {
public:
    static constexpr const char* moduleID = "security";

    using ProtectionReader = std::function<SystemProtectionReport(std::stop_token)>;
    using ApplicationScan = std::function<ApplicationInventory::Result(
        std::stop_token, const std::function<void(const std::filesystem::path&)>&)>;
    using PersistenceScan =
        std::function<PersistenceAudit::Result(const std::function<void(const std::filesystem::path&)>&)>;
    using ScannerReader = std::function<ClamAVAvailability(std::stop_token)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // The live module of a Linux session: the protections of this system
    // (LinuxProtectionInventory under `systemRoot`), the applications of the
    // desktop entries of `applications` (the installed applications every
    // module reads), persistence read from the autostart entries and systemd
    // units of `linuxSources`, and the malware scanner found on the
    // session's PATH (`linuxSources`' program folders) and in its usual
    // places (ClamAV::candidates), asked through `runner` (required). Nothing of launchd or of the other system's
    // protections is read or run. This system checks no program's
    // signature: the empty groups say so, whatever was found.
    SecurityCleaner(std::filesystem::path homeDirectory, std::filesystem::path systemRoot, std::uint32_t userID,
                    const LinuxStartupSources& linuxSources, const XdgLocations& applications,
                    std::shared_ptr<const CommandRunning> runner);
    // Any reader replaced (tests). `checksSignatures`: whether the system the
    // readers stand for can check a program's signature at all; when it
    // cannot, an empty group vouches only for what was checked.
    SecurityCleaner(ProtectionReader readProtection, ApplicationScan scanApplications, PersistenceScan auditPersistence,
                    ScannerReader readSignatureScanner, Clock now, bool checksSignatures = true);

    std::string id() const override { return moduleID; }
    std::string title() const override;
    ResourceDimension dimension() const override { return ResourceDimension::security; }
    Availability probe(std::stop_token stopToken) const override;
    using Cleaner::scan;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;

    // Rows, public for the screens and tests.
    static std::vector<CleanupItem> protectionRows(const SystemProtectionReport& report);
    static CleanupItem signatureScannerRow(const ClamAVAvailability& availability);
    static CleanupItem row(const ApplicationRecord& record, const std::string& groupID);
    static CleanupItem row(const AssessedPersistence& assessed, const std::string& groupID);
    static std::optional<std::string> warning(const ApplicationFinding& finding);
    // The finding's sentence, then the one on a program others could change.
    static std::optional<std::string> warning(const ApplicationRecord& record);
    // Something to say: a finding, or a program another user could change.
    static bool needsAttention(const ApplicationRecord& record);
    static std::string othersWritabilityText(ProgramWritability writability);
    static std::vector<CleanupDetail> details(const ApplicationRecord& record);
    static std::string originText(const DownloadProvenance& provenance);
    static std::optional<std::string> warning(const AssessedPersistence& assessed);
    static std::vector<CleanupDetail> details(const AssessedPersistence& assessed);
    static std::vector<CleanupItem> notes();
    // Counted over every record, recent or older, flagged or not; in the
    // order examined, unvouched, flagged, recent.
    static std::vector<ScanCount> counts(const std::vector<ApplicationRecord>& applications,
                                         const PersistenceAudit::Result& persistence,
                                         const std::vector<AssessedPersistence>& assessed,
                                         std::int64_t recentApplications, std::int64_t recentJobs);

private:
    ProtectionReader readProtection_;
    ApplicationScan scanApplications_;
    PersistenceScan auditPersistence_;
    ScannerReader readSignatureScanner_;
    Clock now_;
    bool checksSignatures_ = true;
};

} // namespace duruzivoza

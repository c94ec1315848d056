#pragma once

#include "Measurement/ProtectedFolders.h"
#include "Model/SecurityReadings.h"
#include "Modules/Security/ProgramWritability.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Services/StartupReaders/StartupInventory.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// One launchd job that names a program, with that program's writability.
struct PersistenceRecord {
    StartupItem item{};
    // The program the job runs (the item's signed path).
    std::optional<std::string> programPath{};
    ProgramWritability writability = ProgramWritability::notChecked;

    // Nothing vouches for the program, or the user could change it.
    bool isReportable() const;
    // A job of the machine's domain (run as root) whose program the user could change.
    bool runsAsRootFromAWritablePlace() const;

    friend bool operator==(const PersistenceRecord&, const PersistenceRecord&) = default;
};

struct AssessedPersistence {
    PersistenceRecord record{};
    BehaviourAssessment assessment{};

    friend bool operator==(const AssessedPersistence&, const AssessedPersistence&) = default;
};

// The launchd jobs of the user's and the machine's job folders, audited as
// persistence: which program each runs and whether the user could rewrite it.
struct PersistenceAudit {
    using Reporting = std::function<void(const std::filesystem::path&)>;
    using ItemSource = std::function<std::vector<StartupItem>(const Reporting&)>;
    using WritabilityTest = std::function<ProgramWritability(const std::string&)>;

    struct Result {
        std::vector<PersistenceRecord> records;
        // The reportable records, in order.
        std::vector<PersistenceRecord> reportable() const;
    };

    ItemSource items;
    WritabilityTest writabilityOf;

    PersistenceAudit(ItemSource items, WritabilityTest writabilityOf);
    // The Linux session's autostart entries and systemd units (launchd's job
    // folders and disabled lists do not exist here and are not read).
    PersistenceAudit(const std::filesystem::path& homeDirectory, const std::filesystem::path& systemRoot,
                     std::uint32_t userID, const LinuxStartupSources& linuxSources);

    // Jobs without a label or a command give no record. `reporting` hears
    // each job file before it is read, on the calling thread.
    Result scan(const Reporting& reporting = {}) const;

    // Whether the program could be changed: by anyone when the file or its
    // folder is world-writable (a temporary folder such as /tmp), else the
    // access check for writing made for the user this process runs as: the
    // file, else the folder holding it. A gated place or a path where nothing
    // exists is `notChecked`, and is not touched.
    static ProgramWritability writability(const std::string& path, const ProtectedFolders& gated);
};

} // namespace duruzivoza

#pragma once

#include "Cleaner.h"
#include "Modules/AIPermissions/PermissionStoreReading.h"
#include "Modules/AIPermissions/TCCGrant.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace duruzivoza {

// The scan module "ai-permissions": a report of the privacy grants AI tools
// hold, grouped into stale (allowed, but the granted program is gone),
// granted and denied. Every row is a note; nothing is ever removed and the
// database is never written.
class AIPermissionCleaner final : public Cleaner {
public:
    // Reads every grant; throws when the database cannot be read, and
    // PermissionStoreAbsent when no permission store answers.
    using GrantReader = std::function<std::vector<TCCGrant>()>;
    // Whether something exists at a path client's path.
    using ClientTest = std::function<bool(const std::string&)>;

    static constexpr const char* moduleID = "ai-permissions";

    // The module of this system: the grants of the desktop portal's permission
    // store (PermissionStoreGrants), read through `store`; without a store
    // answering, the scan shows that the grants were not checked.
    explicit AIPermissionCleaner(std::shared_ptr<const PermissionStoreReading> store);
    AIPermissionCleaner(GrantReader readGrants, ClientTest clientExists);

    std::string id() const override { return moduleID; }
    std::string title() const override;
    ResourceDimension dimension() const override { return ResourceDimension::security; }
    std::vector<std::string> plannedGroupIDs() const override;

    // Always available: an unreadable database, or no permission store,
    // becomes a note of the scan.
    Availability probe(std::stop_token stopToken) const override;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;

    // The unreadable-database line is written once per run; this makes it
    // news again (tests only).
    static void forgetLoggedFailures();
    using Cleaner::scan;

    // The row of one grant of the named tool.
    CleanupItem row(const TCCGrant& grant, const std::string& toolName) const;

private:
    GrantReader readGrants_;
    ClientTest clientExists_;
};

} // namespace duruzivoza

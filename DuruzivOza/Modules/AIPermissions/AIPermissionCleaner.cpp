#include "Modules/AIPermissions/AIPermissionCleaner.h"

#include "Model/InformingRow.h"
#include "Modules/AIPermissions/AIToolIdentity.h"
#include "Modules/AIPermissions/PermissionGroup.h"
#include "Modules/AIPermissions/PermissionStoreGrants.h"
#include "Support/CleanerLog.h"
#include "Support/Localization.h"

#include <sys/stat.h>

#include <exception>
#include <mutex>
#include <set>

namespace duruzivoza {
namespace {

// Every row of this module, a grant or a note: shown, never removed here.
CleanupItem permissionRow(std::string id, std::string_view group, std::string title) {
    return InformingRow{.id = std::move(id),
                        .groupID = std::string(group),
                        .title = std::move(title),
                        .reason = L("permission.not_removable"),
                        .dimension = ResourceDimension::security,
                        .reversibility = Reversibility::full}
        .item();
}

std::string answerText(int authValue) {
    if (authValue == 0) {
        return L("permission.answer.refused");
    }
    if (authValue >= 2) {
        return L("permission.answer.allowed");
    }
    return L("permission.answer.unknown", authValue);
}

} // namespace

AIPermissionCleaner::AIPermissionCleaner(std::shared_ptr<const PermissionStoreReading> store)
    : AIPermissionCleaner(
          [store = std::move(store)] {
              auto grants = store ? PermissionStoreGrants::read(*store) : std::nullopt;
              if (!grants) {
                  throw PermissionStoreAbsent();
              }
              return std::move(*grants);
          },
          // Application ids are never paths.
          [](const std::string&) { return true; }) {}

AIPermissionCleaner::AIPermissionCleaner(GrantReader readGrants, ClientTest clientExists)
    : readGrants_(std::move(readGrants)), clientExists_(std::move(clientExists)) {}

std::string AIPermissionCleaner::title() const { return L("permission.module.title"); }

std::vector<std::string> AIPermissionCleaner::plannedGroupIDs() const {
    return {std::string(PermissionGroup::stale), std::string(PermissionGroup::granted),
            std::string(PermissionGroup::denied)};
}

Availability AIPermissionCleaner::probe(std::stop_token) const { return Availability::available(); }

CleanupItem AIPermissionCleaner::row(const TCCGrant& grant, const std::string& toolName) const {
    const bool clientExists = !grant.clientIsPath || clientExists_(grant.client);
    const bool isStale = grant.isAllowed() && !clientExists;

    std::string_view group = PermissionGroup::stale;
    if (!isStale) {
        group = grant.isRefused() ? PermissionGroup::denied : PermissionGroup::granted;
    }
    auto item = permissionRow("permission." + grant.client + "." + grant.service, group,
                              L("permission.row.title", toolName, AIToolIdentity::serviceName(grant.service)));
    if (isStale) {
        item.warning = AIToolIdentity::isInsideAgentScratch(grant.client) ? L("permission.stale.scratch.warning")
                                                                          : L("permission.stale.warning");
    }
    if (grant.clientIsPath) {
        item.path = std::filesystem::path(grant.client);
    }
    item.details = {CleanupDetail{"client", L("permission.detail.client"), grant.client},
                    CleanupDetail{"answer", L("permission.detail.answer"), answerText(grant.authValue)}};
    return item;
}

namespace {

// The texts of the unreadable-database lines already written in this run. A
// system without the database (every Linux system) fails the same way at every
// scan; the line is written once per run, in English like every log line.
struct LoggedFailures {
    std::mutex mutex;
    std::set<std::string> texts;

    static LoggedFailures& shared() {
        static LoggedFailures logged;
        return logged;
    }
};

void logUnreadable(const std::string& text) {
    auto& logged = LoggedFailures::shared();
    {
        std::lock_guard lock(logged.mutex);
        if (!logged.texts.insert(text).second) {
            return;
        }
    }
    CleanerLog::measurement().error("privacy grants unreadable: %{public}s", {text});
}

} // namespace

void AIPermissionCleaner::forgetLoggedFailures() {
    auto& logged = LoggedFailures::shared();
    std::lock_guard lock(logged.mutex);
    logged.texts.clear();
}

ScanResult AIPermissionCleaner::scan(std::stop_token, const ScanProgressHandler& progress) const {
    std::vector<TCCGrant> grants;
    try {
        grants = readGrants_();
    } catch (const PermissionStoreAbsent&) {
        return ScanResult(
            {permissionRow("permission.no-store", PermissionGroup::notes, L("permission.no_store.title"))}, {});
    } catch (const std::exception& error) {
        logUnreadable(error.what());
        return ScanResult(
            {permissionRow("permission.unreadable", PermissionGroup::notes, L("permission.unreadable.title"))}, {});
    }
    std::vector<CleanupItem> items;
    for (const auto& grant : grants) {
        auto tool = AIToolIdentity::name(grant.client);
        if (!tool) {
            continue;
        }
        if (progress) {
            progress(ScanProgress{*tool, static_cast<std::int64_t>(items.size())});
        }
        items.push_back(row(grant, *tool));
    }
    if (items.empty()) {
        items.push_back(permissionRow("permission.none", PermissionGroup::notes, L("permission.none.title")));
    }
    return ScanResult(std::move(items), {});
}

} // namespace duruzivoza
